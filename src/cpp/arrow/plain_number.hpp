// The plainest number texts, [+-] digits [. digits], read in one short
// pass: the common cells of number columns, which the fast paths of the
// converters and the facts of a one-pass load both take from this reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane {

// A number text of the plainest form: [+-] digits [. digits], all of it,
// with a digit after a sign and at least one digit (the number pattern's
// texts without exponent, which classify_plain_number also reads).
struct PlainNumber {
    bool negative = false;
    bool point = false;
    uint32_t integer_digits = 0;   // before the point, leading zeros included
    uint32_t fraction_digits = 0;  // after it
    uint32_t significant = 0;      // digits from the first non-zero one (0 for zero)
    uint64_t low = 0;              // the digits as one number, when significant <= 19
};

// Inlined into each number fast path: as a call from the three of them, the
// record it fills went through memory (6% of a conversion).
__attribute__((always_inline)) inline bool read_plain_number(std::string_view cell, PlainNumber& number) noexcept {
    const size_t n = cell.size();
    if (n == 0 || n > 64) return false;
    const size_t sign = cell[0] == '+' || cell[0] == '-' ? 1 : 0;
    number.negative = cell[0] == '-';
    constexpr size_t no_point = SIZE_MAX;
    size_t point_at = no_point;
    // Leading zeros, and a point among them, add nothing to the value.
    size_t i = sign;
    for (; i < n; ++i) {
        if (cell[i] == '0') continue;
        if (cell[i] != '.' || point_at != no_point) break;
        point_at = i;
    }
    const size_t first_significant = i;
    uint64_t value = 0;
    for (; i < n; ++i) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(cell[i])) - '0';
        if (digit <= 9) {
            value = value * 10 + digit;  // wraps past 19 digits, never read then
            continue;
        }
        if (cell[i] != '.' || point_at != no_point) return false;
        point_at = i;
    }
    number.point = point_at != no_point;
    number.integer_digits = static_cast<uint32_t>((number.point ? point_at : n) - sign);
    number.fraction_digits = number.point ? static_cast<uint32_t>(n - point_at - 1) : 0;
    if ((sign != 0 && number.integer_digits == 0) || number.integer_digits + number.fraction_digits == 0) return false;
    const bool point_among_significant = number.point && point_at >= first_significant;
    number.significant = static_cast<uint32_t>(n - first_significant - (point_among_significant ? 1 : 0));
    number.low = value;
    return true;
}

}  // namespace morvane
