// Byte tests and searches shared by the scanners: ASCII digits and letter case
// (never the locale's), and the first occurrence of a byte in a range.
#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

namespace morvane {

constexpr bool is_digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

constexpr unsigned char ascii_upper(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr unsigned char ascii_lower(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The offset of the first `byte` in [from, to) of the text (`to` is clipped
// to its end), or std::string_view::npos.
inline size_t find_byte(std::string_view text, char byte, size_t from, size_t to = std::string_view::npos) noexcept {
    if (to > text.size()) to = text.size();
    if (from >= to) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + from, static_cast<unsigned char>(byte), to - from);
    return hit == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace morvane
