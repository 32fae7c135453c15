// Strict UTF-8 validity, as the interpreter's strict decoder judges it.
#pragma once
#include <string_view>

namespace morvane {

// False for truncated or overlong sequences, stray continuation bytes,
// encoded surrogates (U+D800 to U+DFFF) and code points above U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace morvane
