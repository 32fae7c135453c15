// A number text read as decimal.Decimal(text) reads it: the coefficient's
// digits and the exponent, without Python. Used for the int, float and
// Decimal cells of a decimal128 column, whose values are taken from their
// texts (never from a double).
#pragma once
#include <cstdint>
#include <string_view>

namespace morvane {

using Int128 = __int128;

// The decimal module drops every underscore, then reads
// [+-] digits [. digits] [(e|E) [+-] digits] with at least one mantissa
// digit. Texts with other bytes (non-ASCII digits included, which the module
// would take) and exponents of 2**40 or more are not readable here.
struct DecimalText {
    bool readable = false;
    bool negative = false;
    uint64_t digits = 0;     // the coefficient's digits without leading zeros (0 for a zero)
    int64_t exponent = 0;    // value = coefficient * 10**exponent
    std::string_view mantissa;  // from the first digit or point to the last mantissa digit
};

DecimalText read_decimal_text(std::string_view text) noexcept;

// Digits left of the point (0 when the value is below 1) and the scale
// (digits right of it, trailing zeros included), as the Decimal shows them:
// 0012.50 has 2 and 2, 1.5e-3 has 0 and 4. Saturated at 2**32 - 1.
uint32_t decimal_integer_digits(const DecimalText& number) noexcept;
uint32_t decimal_scale(const DecimalText& number) noexcept;

// The value as an unscaled decimal128(precision, scale) integer: false when a
// non-zero digit would be dropped (more decimals than the scale) or the
// value needs more than `precision` digits.
bool decimal_unscaled(const DecimalText& number, uint8_t precision, uint8_t scale, Int128& value) noexcept;

}  // namespace morvane
