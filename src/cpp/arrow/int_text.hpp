// An integer text ([+-] digits, leading zeros allowed, as the number
// pattern accepts it) read by value, without Python.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/bytes.hpp"

namespace morvane {

struct IntText {
    bool negative = false;
    uint64_t digits = 0;        // after the sign, leading zeros included (int()'s digit limit counts them)
    uint64_t significant = 0;   // without the leading zeros (0 for zero)
    bool fits_u64 = false;      // magnitude is the value's magnitude
    uint64_t magnitude = 0;
};

inline IntText read_int_text(std::string_view text) noexcept {
    IntText number;
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        number.negative = text[0] == '-';
        i = 1;
    }
    number.digits = text.size() - i;
    while (i < text.size() && text[i] == '0') ++i;
    number.significant = text.size() - i;
    if (number.significant > 20) return number;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const auto digit = static_cast<uint64_t>(static_cast<unsigned char>(text[i]) - '0');
        if (value > (UINT64_MAX - digit) / 10) return number;
        value = value * 10 + digit;
    }
    number.fits_u64 = true;
    number.magnitude = value;
    return number;
}

inline constexpr uint64_t int64_negative_limit = uint64_t{1} << 63;  // |INT64_MIN|
inline constexpr uint64_t double_exact_limit = uint64_t{1} << 53;

inline bool int_fits_int64(const IntText& number) noexcept {
    return number.fits_u64 && number.magnitude <= (number.negative ? int64_negative_limit : int64_negative_limit - 1);
}

// The value of a number that int_fits_int64 accepts.
inline int64_t int_value(const IntText& number) noexcept {
    if (!number.negative) return static_cast<int64_t>(number.magnitude);
    if (number.magnitude == int64_negative_limit) return INT64_MIN;
    return -static_cast<int64_t>(number.magnitude);
}

}  // namespace morvane
