// The order of Decimal values given by their texts, as the decimal module
// compares them: by value, whatever the exponent, leading and trailing zeros,
// underscores or the sign of a zero ("1.50" equals "1.5", "-0.0" equals
// "0"). Texts are read as Decimal() reads ASCII texts: underscores dropped
// anywhere, then [+-] digits [. digits] [(e|E) [+-] digits].
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane {

struct DecimalReading {
    bool negative = false;
    bool zero = true;
    size_t first_digit = 0;  // offset of the first significant digit in the text
    size_t mantissa_end = 0;  // offset just past the mantissa (its digits, points, underscores)
    size_t point = 0;         // offset of the point, mantissa_end when there is none
    bool underscores = false;  // the mantissa holds some
    // The power of ten of the first significant digit; exponents are kept
    // within +-2 * 10^18 (Decimal() refuses those beyond 10^18).
    int64_t adjusted = 0;
};

// False for a text that is not such a literal.
bool read_decimal(std::string_view text, DecimalReading& reading) noexcept;

// -1, 0 or 1 as the value of a (read as ra) is below, equal to or above that of b.
int compare_decimal(std::string_view a, const DecimalReading& ra, std::string_view b,
                    const DecimalReading& rb) noexcept;

// The integers next to the value times 10^scale: floor (the greatest at or
// below it) and ceiling (the least at or above it). False when they pass 17
// digits.
bool integer_bracket(std::string_view text, const DecimalReading& reading, int64_t& floor, int64_t& ceiling,
                     int scale = 0) noexcept;

}  // namespace morvane
