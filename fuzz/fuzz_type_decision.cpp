// The ordered decision of eval_type on any bytes, against the steps spelled
// out one by one (empty, single byte, one pair of quotes, number, booleans,
// null words, UUID, addresses, date-time layouts of 8 to 38 bytes, text): the
// same kind, the same inner text and the same parts; and the class that a
// date-time layout, the IPv4 or UUID pattern or a text's first two bytes
// give alone is the whole decision's; the number shortcuts agree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "require.hpp"
#include "evaluation/cell_class.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/datetime_layouts.hpp"
#include "evaluation/datetime_scan.hpp"
#include "evaluation/patterns.hpp"
#include "evaluation/type_decision.hpp"
#include "common/constants.hpp"

using namespace morvane;

namespace {

// Which fields count depends on kind: the fuzz entry compares magnitude and negative for single
// characters and small integers, negative for big integers, number for reals and truth for
// booleans.
struct Expected {
    ValueKind kind = ValueKind::none;
    std::string_view text;
    bool negative = false;
    bool truth = false;
    uint64_t magnitude = 0;
    double number = 0.0;
};

// Needs at least one byte. A digit gives its value, so 7 becomes small_integer 7; another byte
// gives its code, so A becomes single_char 65. Reading it as unsigned keeps bytes from 0x80 up
// positive.
Expected single(std::string_view text) {
    Expected e;
    e.text = text;
    const auto c = static_cast<unsigned char>(text[0]);
    e.kind = c >= '0' && c <= '9' ? ValueKind::small_integer : ValueKind::single_char;
    e.magnitude = c >= '0' && c <= '9' ? c - '0' : c;
    return e;
}

// Expects a text that match_number took. Without a point it is an integer, split by size; with
// one, the length and then std::stod choose the kind.
Expected number(std::string_view t) {
    Expected e;
    e.text = t;
    if (t.find('.') == std::string_view::npos) {
        std::string digits(t);
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            e.negative = digits[0] == '-';
            digits.erase(0, 1);
        }
        // For digits that are all zeros the search gives npos, which min turns into the full
        // length, so 000 becomes an empty string.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        // The length test comes first, so std::stoull meets at most ten significant digits and
        // cannot overflow; the added 0 gives it something to read when no digit is left.
        // 0004294967294 is still small, 4294967295 is big.
        if (digits.size() <= 10 && std::stoull("0" + digits) <= 4294967294u) {
            e.kind = ValueKind::small_integer;
            e.magnitude = std::stoull("0" + digits);
        } else {
            e.kind = ValueKind::big_integer;
        }
        return e;
    }
    // Sign and point count too: 18 bytes still go to std::stod, 19 make a decimal.
    if (t.size() > 18) {
        e.kind = ValueKind::decimal;
        return e;
    }
    try {
        e.number = std::stod(std::string(t));
        e.kind = ValueKind::real;
    } catch (const std::invalid_argument&) {
        e.kind = ValueKind::no_float;
    } catch (const std::out_of_range&) {
        e.kind = ValueKind::float_range;
    }
    return e;
}

// The first step that matches wins, so their order is part of the expectation. An empty text or a
// null word returns with the default kind none.
Expected reference_decision(std::string_view t) {
    Expected e;
    e.text = t;
    size_t n = t.size();
    if (n == 0) return e;
    if (n == 1) return single(t);
    // With at least two bytes here, the quotes are two separate bytes. One pair comes off at most,
    // and the short cases are asked again because a quoted 5 is now a single digit.
    if ((t[0] == '"' && t[n - 1] == '"') || (t[0] == '\'' && t[n - 1] == '\'')) {
        t = t.substr(1, n - 2);
        n = t.size();
        e.text = t;
        if (n == 0) return e;
        if (n == 1) return single(t);
    }
    if (match_number(t)) return number(t);
    // Folds ASCII lower case only. A lone t never gets here, having returned as a single
    // character.
    const char upper = static_cast<char>(t[0] >= 'a' && t[0] <= 'z' ? t[0] - 32 : t[0]);
    if (n <= 5 && (upper == 'T' || upper == 'F')) {
        if (match_true(t)) {
            e.kind = ValueKind::boolean;
            e.truth = true;
            return e;
        }
        if (match_false(t)) {
            e.kind = ValueKind::boolean;
            return e;
        }
    }
    if (is_null_token(t)) return e;
    if (n == 36 && match_uuid(t)) {
        e.kind = ValueKind::uuid;
        return e;
    }
    if (n >= 7 && n <= 38) {
        // The separators are counted before the pattern is tried, so fe80::1, with two colons, is
        // not taken as an address.
        if (std::count(t.begin(), t.end(), '.') == 3 && match_ipv4(t)) {
            e.kind = ValueKind::ipv4;
            return e;
        }
        if (std::count(t.begin(), t.end(), ':') == 7 && match_ipv6(t)) {
            e.kind = ValueKind::ipv6;
            return e;
        }
        if (n >= 8) {
            // A scan whose fields are out of range falls through to text. A date-time with a
            // millisecond part of zero is a plain datetime.
            const DateTimeScan scan = scan_datetime(t);
            if (scan.kind != DateTimeKind::none && datetime_fields_valid(scan)) {
                e.kind = scan.kind == DateTimeKind::date   ? ValueKind::date
                         : scan.kind == DateTimeKind::time ? ValueKind::time
                         : scan.parts.millisecond != 0     ? ValueKind::datetime_ms
                                                           : ValueKind::datetime;
                return e;
            }
        }
    }
    e.kind = ValueKind::text;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TypeDecision decision = decide_type(text);
    const Expected expected = reference_decision(text);
    require(decision.kind == expected.kind);
    // The addresses must match too: the decision has to return a view into the input itself, cut
    // at the same place.
    require(decision.text.data() == expected.text.data() && decision.text.size() == expected.text.size());
    switch (expected.kind) {
        case ValueKind::single_char:
        case ValueKind::small_integer:
            require(decision.magnitude == expected.magnitude);
            require(decision.negative == expected.negative);
            break;
        case ValueKind::big_integer: require(decision.negative == expected.negative); break;
        // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal.
        case ValueKind::real: require(std::memcmp(&decision.number, &expected.number, sizeof(double)) == 0); break;
        case ValueKind::boolean: require(decision.truth == expected.truth); break;
        default: break;
    }
    // A layout that decides its texts alone gives the whole decision's class.
    const CellRules rules;
    const CellClass whole = classify_by_decision(text, rules);
    for (size_t layout = 0; layout < datetime_layouts::layout_count; ++layout) {
        CellClass cls = CellClass::deferred;
        // A layout may decline the text, which proves nothing; only a class it claims is held to
        // the whole decision.
        if (classify_by_layout(text, static_cast<uint8_t>(layout), cls)) require(cls == whole);
    }
    if (match_ipv4(text)) require(whole == CellClass::ipv4_value);
    if (match_uuid(text)) require(whole == CellClass::uuid_value);
    // The profile's shortcuts: a first byte that decides alone, and the
    // number masks read past the text (here over digits and points).
    CellClass cls = CellClass::deferred;
    if (classify_text_by_lead(text, cls)) require(cls == whole);
    std::string padded(text);
    padded.append(40, '7');
    // The point lands zero to two bytes past the text, at index 11 for 10 bytes, so a shortcut
    // that counted bytes beyond the end as its own could give another answer.
    padded[size + size % 3] = '.';
    CellClass fast = CellClass::deferred, slow = CellClass::deferred;
    const bool taken =
        classify_plain_number_padded(std::string_view(padded.data(), size), padded.data() + padded.size(), rules, fast);
    // Both must agree on whether they take the text as well as on the class they leave.
    require(taken == classify_plain_number(text, rules, slow) && fast == slow);
    CellClass padded_class = CellClass::deferred;
    if (classify_text_by_lead_padded(std::string_view(padded.data(), size), padded.data() + padded.size(), padded_class))
        require(padded_class == whole);
    return 0;
}
