// Constant texts shared by the subsystems, and the null-word test.
#pragma once
#include <array>
#include <string_view>

#include "common/bytes.hpp"

namespace morvane {

inline constexpr std::string_view newline_char{"\n", 1};
inline constexpr std::string_view line_break_chars{"\r\n", 2};
// Column separator candidates, in the order they are tried: comma, semicolon,
// tab, vertical bar, backspace.
inline constexpr std::string_view separator_chars{",;\t|\b", 5};
// The separators followed by the characters that keep a cell from being a
// header name (the comma appears twice).
inline constexpr std::string_view special_chars{",;\t|\b!@#$%^&*()+?=,<>/\\ ", 24};
inline constexpr std::string_view section_open{"[", 1};
inline constexpr std::string_view section_close{"]", 1};
inline constexpr std::string_view section_break{"\n[", 2};

inline constexpr std::string_view null_tokens[] = {"NA", "NONE", "NULL", "UNDEFINED"};

// The comparison behind is_null_token, for a text of any length.
bool equals_null_token(std::string_view text) noexcept;

// One bit per length of a null token: most texts are refused by their length alone.
inline constexpr unsigned long long null_token_lengths = [] {
    unsigned long long lengths = 0;
    for (const std::string_view token : null_tokens) lengths |= 1ull << token.size();
    return lengths;
}();
static_assert(
    [] {
        for (const std::string_view token : null_tokens)
            if (token.size() >= 64) return false;
        return true;
    }(),
    "one bit per length needs null tokens shorter than 64 bytes");

// One bit per byte that begins a null token, in either case: most texts of
// a token's length are refused by their first byte.
inline constexpr std::array<unsigned long long, 4> null_token_first_bytes = [] {
    std::array<unsigned long long, 4> bits{};
    for (const std::string_view token : null_tokens) {
        const auto lead = static_cast<unsigned char>(token[0]);
        for (const unsigned char first : {ascii_upper(lead), ascii_lower(lead)})
            bits[first >> 6] |= 1ull << (first & 63);
    }
    return bits;
}();

// True when the text, with a to z upper-cased, is one of the null tokens
// ("none", "Null", "na", "undefined", ...).
inline bool is_null_token(std::string_view text) noexcept {
    if (text.size() >= 64 || ((null_token_lengths >> text.size()) & 1) == 0) return false;
    const auto first = static_cast<unsigned char>(text[0]);
    if (((null_token_first_bytes[first >> 6] >> (first & 63)) & 1) == 0) return false;
    return equals_null_token(text);
}

}  // namespace morvane
