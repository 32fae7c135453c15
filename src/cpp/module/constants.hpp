// Constant texts shared by the subsystems, and the null-word test.
#pragma once
#include <string_view>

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

// True when the text, with a to z upper-cased, is one of the null tokens
// ("none", "Null", "na", "undefined", ...).
bool is_null_token(std::string_view text) noexcept;

}  // namespace morvane
