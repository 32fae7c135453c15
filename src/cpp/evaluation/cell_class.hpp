// The class of the value eval_type gives for a text, or the exception it
// raises, decided without Python and without building the value.
#pragma once
#include <cstddef>
#include <cstdint>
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

// The interpreter takes no limit below this one (other than 0): int()
// converts every text of up to this many digits under any limit in force.
inline constexpr size_t least_int_max_str_digits = 640;

// Whether int() converts a text of this many digits (leading zeros count).
inline bool within_digit_limit(size_t digits, const CellRules& rules) noexcept {
    return rules.int_max_str_digits == 0 || digits <= rules.int_max_str_digits;
}

// Decimal() of a text that the number pattern accepted (a point text longer
// than 18 bytes): accepted, refused, or deferred for the texts whose answer
// depends on the interpreter's Unicode tables or on exponents near the
// decimal module's limits.
CellClass classify_decimal_text(std::string_view text) noexcept;

// The commonest cells, plain integers within the rules' digit limit and plain
// point numbers (floats up to 18 bytes, Decimals beyond), decided in one
// pass: true with their class, or false for every other text (which then
// takes the whole decision).
bool classify_plain_number(std::string_view text, const CellRules& rules, CellClass& cls) noexcept;

// The class eval_type's value would have, or the exception it would raise.
// `deferred` is returned only for rare Decimal texts (non-ASCII characters,
// exponents of 18 or more significant digits).
CellClass classify_cell(std::string_view cell, const CellRules& rules) noexcept;

// The same answer from eval_type's whole decision procedure, without the
// shortcut classify_cell takes for plain numbers: the reference it is
// checked against.
CellClass classify_by_decision(std::string_view cell, const CellRules& rules) noexcept;

// The same, also giving the index of the date-time layout that decided a
// date, time or datetime class (no_layout for every other class).
CellClass classify_by_decision(std::string_view cell, const CellRules& rules, uint8_t& layout) noexcept;

// Columns of dates repeat one layout: when the layout of this index decides
// its texts alone (see layout_decides_alone) and matches the cell, true with
// the class the whole decision gives; false when it cannot tell (the caller
// then takes the whole decision).
bool classify_by_layout(std::string_view cell, uint8_t layout, CellClass& cls) noexcept;

}  // namespace morvane
