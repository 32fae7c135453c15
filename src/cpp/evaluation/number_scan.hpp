// Reading the number texts that the number recogniser accepts, without Python.
#pragma once
#include <cstdint>
#include <string_view>

namespace morvane {

// Integer texts up to this magnitude are built directly; larger ones go
// through the interpreter's int().
inline constexpr uint64_t direct_integer_limit = 4294967294u;

// An integer text: an optional sign and digits, leading zeros allowed.
struct IntegerText {
    bool negative = false;
    bool direct = false;     // magnitude <= direct_integer_limit
    uint64_t magnitude = 0;  // valid when direct
};

// Chosen by value, not by length: "0000000000001" is direct.
IntegerText scan_integer(std::string_view text) noexcept;

// clang-format off
enum class FloatStatus : uint8_t { ok, no_number, out_of_range };
// clang-format on

struct FloatConversion {
    FloatStatus status = FloatStatus::no_number;
    double value = 0.0;
};

// The decimal-to-double conversion of the C library ("C" locale), applied to
// the longest prefix of the text that forms a decimal floating-point number.
// no_number when no prefix does; out_of_range when the result overflows or
// falls below the smallest normal double while the digits are not all zero.
FloatConversion convert_float(std::string_view text) noexcept;

// True for the texts "[+-]?digits*.digits*" (a Decimal literal without exponent).
bool is_plain_decimal(std::string_view text) noexcept;

}  // namespace morvane
