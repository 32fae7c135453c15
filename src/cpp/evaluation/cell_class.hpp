// The class of the value eval_type gives for a text, or the exception it
// raises, decided without Python and without building the value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace morvane {

// Value classes first, then the exceptions; the order is the order of the
// names below and of the profile's counters.
enum class CellClass : uint8_t {
    int_value,
    float_value,
    decimal_value,
    bool_value,
    none_value,
    str_value,
    uuid_value,
    ipv4_value,
    ipv6_value,
    date_value,
    time_value,
    datetime_value,
    datetime_ms_value,
    value_error,         // int() above the digit limit, "stod" without a number
    index_error,         // "stod" out of the double range
    invalid_operation,   // Decimal() refuses the text
    unicode_error,       // the text is not UTF-8 where eval_type decodes it
    deferred,            // only the interpreter can tell (see classify_cell)
};

inline constexpr size_t cell_class_count = 18;
inline constexpr size_t value_class_count = 13;  // int_value .. datetime_ms_value

// The names the profile reports: qualified class names, exception names.
inline constexpr std::string_view cell_class_names[cell_class_count] = {
    "int",
    "float",
    "decimal.Decimal",
    "bool",
    "NoneType",
    "str",
    "uuid.UUID",
    "ipaddress.IPv4Address",
    "ipaddress.IPv6Address",
    "datetime.date",
    "datetime.time",
    "datetime.datetime",
    "morvane._types.datetime_ms",
    "ValueError",
    "IndexError",
    "InvalidOperation",
    "UnicodeDecodeError",
    "deferred",
};

struct CellRules {
    // The interpreter's limit on the digits int() converts (0: no limit).
    size_t int_max_str_digits = 4300;
};

// Decimal() of a text that the number pattern accepted (a point text longer
// than 18 bytes): accepted, refused, or deferred for the texts whose answer
// depends on the interpreter's Unicode tables or on exponents near the
// decimal module's limits.
CellClass classify_decimal_text(std::string_view text) noexcept;

namespace cell_class_detail {

// How many of the n bytes at p are digits before the first other byte. Eight
// bytes at a time while they can be read before readable_end (bytes past n
// are read but do not count): a byte b is no digit when b ^ '0' is above 9,
// that is when adding 0x76 or b ^ '0' itself sets its top bit. A carry out of
// a byte comes only from one that is no digit, so the lowest flagged byte is
// the first byte that is no digit.
inline size_t digit_run(const char* p, size_t n, const char* readable_end) noexcept {
    size_t run = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (run < n && readable_end - (p + run) >= 8) {
        uint64_t word;
        std::memcpy(&word, p + run, sizeof word);
        const uint64_t x = word ^ 0x3030303030303030u;
        const uint64_t flags = ((x + 0x7676767676767676u) | x) & 0x8080808080808080u;
        if (flags != 0) {
            const size_t found = run + static_cast<size_t>(__builtin_ctzll(flags) >> 3);
            return found < n ? found : n;
        }
        run += 8;
    }
    if (run >= n) return n;
#else
    (void)readable_end;
#endif
    while (run < n && p[run] >= '0' && p[run] <= '9') ++run;
    return run;
}

}  // namespace cell_class_detail

// The commonest cells, plain integers of up to nine digits and plain point
// numbers (floats up to 18 bytes, Decimals beyond), decided in one pass: true
// with their class, or false for every other text (which then takes the whole
// decision). An optional sign followed by at least one digit (the number
// pattern wants a digit after a sign), then either nothing more (an integer:
// up to nine digits are always small) or one point and digits. A point text
// of up to 18 bytes has no exponent and at most 17 digits, so its double is
// never out of range; a longer one is a Decimal of plain digits.
// readable_end, when given, lets whole words be read up to it (at or past
// the text's end): the bytes after the text change nothing.
inline bool classify_plain_number(std::string_view text, CellClass& cls,
                                  const char* readable_end = nullptr) noexcept {
    const char* const p = text.data();
    const size_t n = text.size();
    if (n == 0) return false;
    if (readable_end == nullptr || readable_end < p + n) readable_end = p + n;
    const size_t sign = (p[0] == '+' || p[0] == '-') ? 1 : 0;
    const size_t integer_digits = cell_class_detail::digit_run(p + sign, n - sign, readable_end);
    if (sign != 0 && integer_digits == 0) return false;
    size_t i = sign + integer_digits;
    if (i == n) {
        if (integer_digits == 0 || integer_digits > 9) return false;
        cls = CellClass::int_value;
        return true;
    }
    if (p[i] != '.') return false;
    ++i;
    const size_t fraction_digits = cell_class_detail::digit_run(p + i, n - i, readable_end);
    if (i + fraction_digits != n || integer_digits + fraction_digits == 0) return false;
    cls = n > 18 ? CellClass::decimal_value : CellClass::float_value;
    return true;
}

// The class eval_type's value would have, or the exception it would raise.
// `deferred` is returned only for rare Decimal texts (non-ASCII characters,
// exponents of 18 or more significant digits).
CellClass classify_cell(std::string_view cell, const CellRules& rules) noexcept;

// The same answer from eval_type's whole decision procedure, without the
// shortcut classify_cell takes for plain numbers: the reference it is
// checked against.
CellClass classify_by_decision(std::string_view cell, const CellRules& rules) noexcept;

}  // namespace morvane
