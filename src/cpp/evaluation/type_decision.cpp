/*
 * Decides which kind of value a text denotes by trying recognisers in a fixed order and returning
 * at the first match. decide_type settles empty and one-byte texts, removes one pair of quotes,
 * then tries numbers, words, UUIDs, addresses and date-times; what is left is text. The parts
 * parsed on the way are stored in the TypeDecision, whose text is a view into the caller's bytes.
 */
#include "evaluation/type_decision.hpp"

#include "evaluation/number_scan.hpp"
#include "evaluation/patterns.hpp"
#include "common/bytes.hpp"
#include "common/constants.hpp"

namespace morvane {
namespace {

// Needs a text of exactly one byte. The byte 7 gives the integer 7; any other byte, even a sign or
// the letter t, is kept raw in magnitude.
TypeDecision single_byte(std::string_view text) noexcept {
    TypeDecision decision;
    decision.text = text;
    const auto c = static_cast<unsigned char>(text[0]);
    if (is_digit(c)) {
        decision.kind = ValueKind::small_integer;
        decision.magnitude = c - '0';
    } else {
        decision.kind = ValueKind::single_char;
        decision.magnitude = c;
    }
    return decision;
}

// A plain loop: number texts are short, and a library call costs more than
// the search.
bool has_point(std::string_view text) noexcept {
    for (const char c : text)
        if (c == '.') return true;
    return false;
}

// Expects a text that match_number accepted. The size limit counts sign and point:
// 3.1415926535897932 has 18 bytes and becomes a float, and one more digit makes it a decimal.
void decide_number(TypeDecision& decision) noexcept {
    const std::string_view t = decision.text;
    if (!has_point(t)) {
        const IntegerText integer = scan_integer(t);
        decision.negative = integer.negative;
        decision.magnitude = integer.magnitude;
        decision.kind = integer.direct ? ValueKind::small_integer : ValueKind::big_integer;
    } else if (t.size() > 18) {
        decision.kind = ValueKind::decimal;
        decision.plain_decimal = is_plain_decimal(t);
    } else {
        const FloatConversion conversion = convert_float(t);
        decision.number = conversion.value;
        decision.kind = conversion.status == FloatStatus::ok          ? ValueKind::real
                        : conversion.status == FloatStatus::no_number ? ValueKind::no_float
                                                                      : ValueKind::float_range;
    }
}

}  // namespace

ValueKind datetime_kind(const DateTimeScan& scan) noexcept {
    switch (scan.kind) {
        case DateTimeKind::date: return ValueKind::date;
        case DateTimeKind::time: return ValueKind::time;
        case DateTimeKind::datetime:
            // A fraction of .000 leaves millisecond at 0 and so counts as a plain datetime.
            return scan.parts.millisecond != 0 ? ValueKind::datetime_ms : ValueKind::datetime;
        case DateTimeKind::none: break;
    }
    return ValueKind::text;
}

TypeDecision decide_type(std::string_view text) noexcept {
    TypeDecision decision;
    decision.text = text;
    size_t n = text.size();
    if (n == 0) return decision;  // none
    if (n == 1) return single_byte(text);

    const char first = text[0];
    // At least two bytes are left here, so the first and last are distinct. Only the outer pair
    // goes; quotes inside it stay part of the text.
    if ((first == '"' || first == '\'') && text[n - 1] == first) {
        text = text.substr(1, n - 2);
        n -= 2;
        decision.text = text;
        if (n == 0) return decision;  // none
        if (n == 1) return single_byte(text);
    }

    // Numbers come before the layouts below, so a text that match_number accepts is never tried as
    // a date.
    if (match_number(text)) {
        decide_number(decision);
        return decision;
    }

    const auto lead = static_cast<unsigned char>(text[0]);
    // The longest word, false, has five bytes, so the length and first letter spare other texts
    // both matchers.
    if (n <= 5 && (lead == 't' || lead == 'T' || lead == 'f' || lead == 'F')) {
        if (match_true(text)) {
            decision.kind = ValueKind::boolean;
            decision.truth = true;
            return decision;
        }
        if (match_false(text)) {
            decision.kind = ValueKind::boolean;
            return decision;
        }
    }

    if (is_null_token(text)) return decision;  // none

    // 36 bytes is 32 hexadecimal digits and four hyphens.
    if (n == 36 && match_uuid(text)) {
        decision.kind = ValueKind::uuid;
        return decision;
    }

    if (n >= 7 && n <= 38) {
        // An address has exactly three points (IPv4) or seven colons (IPv6);
        // the matchers check that themselves and refuse most other texts at
        // their first bytes, sooner than counting the marks would.
        if (match_ipv4(text)) {
            decision.kind = ValueKind::ipv4;
            return decision;
        }
        if (match_ipv6(text)) {
            decision.kind = ValueKind::ipv6;
            return decision;
        }
        if (n >= 8) {
            const DateTimeScan scan = scan_datetime(text);
            // A layout with impossible fields, such as 2024-02-30, is no error: it falls through
            // to text.
            if (scan.kind != DateTimeKind::none && datetime_fields_valid(scan)) {
                decision.kind = datetime_kind(scan);
                decision.scan = scan;
                return decision;
            }
        }
    }

    // Has to be set, because a fresh decision means none.
    decision.kind = ValueKind::text;
    return decision;
}

}  // namespace morvane
