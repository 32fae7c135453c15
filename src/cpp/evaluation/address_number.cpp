/*
 * Reads address and UUID texts in one pass without validating them. The IPv4 reader shifts fields
 * into an integer; the other two overwrite a buffer preset to '0', so digits the text lacks stay
 * zero.
 */
#include "evaluation/address_number.hpp"

namespace morvane {
namespace {

constexpr bool is_hex_digit(unsigned char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

HexDigits128 zero_digits() noexcept {
    HexDigits128 digits;
    digits.fill('0');
    // The fill covered all 33 places, the terminator's too.
    digits[32] = '\0';
    return digits;
}

}  // namespace

uint32_t ipv4_number(std::string_view text) noexcept {
    uint32_t number = 0;
    uint32_t field = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '.') {
            number = (number << 8) | (field & 0xFFu);
            field = 0;
        } else if (c >= '0' && c <= '9') {
            // Keeping 16 bits prevents overflow on long fields and leaves the low eight bits
            // exact: 300 still ends as 44.
            field = (field * 10 + (c - '0')) & 0xFFFFu;
        }
    }
    return (number << 8) | (field & 0xFFu);
}

HexDigits128 ipv6_hex_digits(std::string_view text) noexcept {
    HexDigits128 digits = zero_digits();
    char group[4];
    size_t group_size = 0;
    size_t groups = 0;
    auto close_group = [&]() noexcept {
        // Bounds the last write to index 7 * 4 + 3 = 31, before the NUL; an empty group writes
        // nothing but still counts.
        if (groups < 8) {
            // Right-aligned: "1" fills the group's last digit.
            for (size_t k = 0; k < group_size; ++k) digits[groups * 4 + (4 - group_size) + k] = group[k];
        }
        ++groups;
        group_size = 0;
    };
    for (const char ch : text) {
        if (ch == ':') {
            close_group();
        } else if (is_hex_digit(static_cast<unsigned char>(ch)) && group_size < 4) {
            group[group_size++] = ch;
        }
    }
    // No colon follows the last group, so it is written here.
    close_group();
    return digits;
}

HexDigits128 uuid_hex_digits(std::string_view text) noexcept {
    HexDigits128 digits = zero_digits();
    size_t count = 0;
    for (const char ch : text) {
        // A 33rd digit would overwrite the NUL.
        if (count == 32) break;
        if (is_hex_digit(static_cast<unsigned char>(ch))) digits[count++] = ch;
    }
    return digits;
}

}  // namespace morvane
