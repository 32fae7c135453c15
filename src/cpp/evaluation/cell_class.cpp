#include "evaluation/cell_class.hpp"

#include "evaluation/iso_moments.hpp"
#include "evaluation/type_decision.hpp"
#include "evaluation/utf8.hpp"

namespace morvane {
namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_ascii(std::string_view text) noexcept {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// int() of the text without its sign: the interpreter counts every digit,
// leading zeros included, against its limit.
CellClass classify_big_integer(std::string_view text, const CellRules& rules) noexcept {
    size_t digits = text.size();
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) --digits;
    return within_digit_limit(digits, rules) ? CellClass::int_value : CellClass::value_error;
}

// The class of a date-time kind whose fields were checked as the
// constructors check them.
CellClass datetime_class(ValueKind kind) noexcept {
    switch (kind) {
        case ValueKind::date: return CellClass::date_value;
        case ValueKind::time: return CellClass::time_value;
        case ValueKind::datetime: return CellClass::datetime_value;
        case ValueKind::datetime_ms: return CellClass::datetime_ms_value;
        default: return CellClass::str_value;
    }
}

}  // namespace

bool classify_by_layout(std::string_view cell, uint8_t layout, CellClass& cls) noexcept {
    // The ISO layouts decide alone; a valid text of theirs is a date or a
    // datetime without fraction.
    IsoMoment moment;
    if (read_iso_moment(cell, layout, moment)) {
        cls = layout == iso_date_layout ? CellClass::date_value : CellClass::datetime_value;
        return true;
    }
    if (!layout_decides_alone(layout)) return false;
    const DateTimeScan scan = scan_datetime_layout(cell, layout);
    if (scan.kind == DateTimeKind::none) return false;
    // A matched layout with fields out of range leaves the text as it is.
    if (datetime_fields_valid(scan))
        cls = datetime_class(datetime_kind(scan));
    else
        cls = is_valid_utf8(cell) ? CellClass::str_value : CellClass::unicode_error;
    return true;
}

// An optional sign followed by at least one digit (the number pattern wants a
// digit after a sign), then either nothing more (an integer, whatever its
// size, unless int() refuses its digit count) or one point and digits. A
// point text of up to 18 bytes has no exponent and at most 17 digits, so its
// double is never out of range; a longer one is a Decimal of plain digits.
// Anything else takes the whole decision.
bool classify_plain_number(std::string_view text, const CellRules& rules, CellClass& cls) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p == end) return false;
    const bool sign = *p == '+' || *p == '-';
    p += sign;
    const char* const digits_start = p;
    while (p != end && is_digit(*p)) ++p;
    const auto integer_digits = static_cast<size_t>(p - digits_start);
    if (sign && integer_digits == 0) return false;
    if (p == end) {
        if (integer_digits == 0 || !within_digit_limit(integer_digits, rules)) return false;
        cls = CellClass::int_value;
        return true;
    }
    if (*p != '.') return false;
    ++p;
    const char* const fraction_start = p;
    while (p != end && is_digit(*p)) ++p;
    if (p != end || integer_digits + static_cast<size_t>(p - fraction_start) == 0) return false;
    cls = text.size() > 18 ? CellClass::decimal_value : CellClass::float_value;
    return true;
}

CellClass classify_decimal_text(std::string_view text) noexcept {
    if (!is_ascii(text)) return is_valid_utf8(text) ? CellClass::deferred : CellClass::unicode_error;
    // The decimal module drops every underscore before it reads the text; the
    // texts here begin with a sign, digit or point and end with a digit or
    // "-", so no surrounding blank is left to strip.
    size_t i = 0;
    const size_t n = text.size();
    auto skip_underscores = [&]() noexcept {
        while (i < n && text[i] == '_') ++i;
    };
    auto read_digits = [&]() noexcept {
        size_t count = 0;
        for (skip_underscores(); i < n && is_digit(text[i]); skip_underscores()) {
            ++i;
            ++count;
        }
        return count;
    };
    skip_underscores();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissa_digits = read_digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa_digits += read_digits();
    }
    if (mantissa_digits == 0) return CellClass::invalid_operation;
    if (i == n) return CellClass::decimal_value;
    if (text[i] != 'e' && text[i] != 'E') return CellClass::invalid_operation;
    ++i;
    skip_underscores();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t significant = 0;
    bool leading = true;
    size_t exponent_digits = 0;
    for (skip_underscores(); i < n && is_digit(text[i]); skip_underscores()) {
        if (text[i] != '0') leading = false;
        if (!leading) ++significant;
        ++exponent_digits;
        ++i;
    }
    if (i != n || exponent_digits == 0) return CellClass::invalid_operation;
    // Exponents near the 64-bit limit are refused or not depending on the
    // adjusted exponent: the interpreter decides those.
    if (significant >= 18) return CellClass::deferred;
    return CellClass::decimal_value;
}

CellClass classify_cell(std::string_view cell, const CellRules& rules) noexcept {
    CellClass cls;
    if (classify_plain_number(cell, rules, cls)) return cls;
    return classify_by_decision(cell, rules);
}

CellClass classify_by_decision(std::string_view cell, const CellRules& rules) noexcept {
    uint8_t layout;
    return classify_by_decision(cell, rules, layout);
}

CellClass classify_by_decision(std::string_view cell, const CellRules& rules, uint8_t& layout) noexcept {
    const TypeDecision decision = decide_type(cell);
    layout = no_layout;
    switch (decision.kind) {
        case ValueKind::date:
        case ValueKind::time:
        case ValueKind::datetime:
        case ValueKind::datetime_ms: layout = decision.scan.layout; break;
        default: break;
    }
    switch (decision.kind) {
        case ValueKind::none: return CellClass::none_value;
        case ValueKind::single_char: return CellClass::str_value;
        case ValueKind::small_integer: return CellClass::int_value;
        case ValueKind::big_integer: return classify_big_integer(decision.text, rules);
        case ValueKind::decimal:
            return decision.plain_decimal ? CellClass::decimal_value : classify_decimal_text(decision.text);
        case ValueKind::real: return CellClass::float_value;
        case ValueKind::no_float: return CellClass::value_error;
        case ValueKind::float_range: return CellClass::index_error;
        case ValueKind::boolean: return CellClass::bool_value;
        // The patterns admit only texts that these constructors accept.
        case ValueKind::uuid: return CellClass::uuid_value;
        case ValueKind::ipv4: return CellClass::ipv4_value;
        case ValueKind::ipv6: return CellClass::ipv6_value;
        case ValueKind::date:
        case ValueKind::time:
        case ValueKind::datetime:
        case ValueKind::datetime_ms: return datetime_class(decision.kind);
        case ValueKind::text: break;
    }
    return is_valid_utf8(decision.text) ? CellClass::str_value : CellClass::unicode_error;
}

}  // namespace morvane
