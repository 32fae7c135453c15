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

// The digits that start [at, end): where they end, and their value modulo
// 2**64 (wrapped past 19 digits, never read then).
__attribute__((always_inline)) inline const char* read_digits(const char* at, const char* end, uint64_t& value) noexcept {
    for (; at != end; ++at) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*at)) - '0';
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    return at;
}

// The '0' digits that start [at, end).
inline size_t leading_zeros(const char* at, const char* end) noexcept {
    const char* const start = at;
    while (at != end && *at == '0') ++at;
    return static_cast<size_t>(at - start);
}

// Inlined into each number fast path: as a call from the three of them, the
// record it fills went through memory (6% of a conversion). The integer
// digits, then the fraction's, each in a loop of its own.
__attribute__((always_inline)) inline bool read_plain_number(std::string_view cell, PlainNumber& number) noexcept {
    const size_t n = cell.size();
    if (n == 0 || n > 64) return false;
    const char* const text = cell.data();
    const char* const end = text + n;
    const size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const char* const integer = text + sign;
    uint64_t value = 0;
    const char* at = read_digits(integer, end, value);
    const auto integer_digits = static_cast<size_t>(at - integer);
    const bool point = at != end && *at == '.';
    const char* const fraction = point ? at + 1 : at;
    if (point) at = read_digits(fraction, end, value);
    const auto fraction_digits = static_cast<size_t>(at - fraction);
    if (at != end || (sign != 0 && integer_digits == 0) || integer_digits + fraction_digits == 0) return false;
    number.negative = text[0] == '-';
    number.point = point;
    number.integer_digits = static_cast<uint32_t>(integer_digits);
    number.fraction_digits = static_cast<uint32_t>(fraction_digits);
    // Leading zeros, and a point among them, add nothing to the value.
    const size_t zeros = leading_zeros(integer, integer + integer_digits);
    number.significant = static_cast<uint32_t>(zeros < integer_digits ? integer_digits - zeros + fraction_digits
                                                                      : fraction_digits - leading_zeros(fraction, at));
    number.low = value;
    return true;
}

}  // namespace morvane
