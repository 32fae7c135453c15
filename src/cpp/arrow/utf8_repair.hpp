// Bytes made into valid UTF-8 as bytes.decode("utf-8", "replace") makes them:
// each maximal ill-formed part (a byte that starts no sequence, or the start
// of a sequence cut short by a byte out of its range or by the end) becomes
// one U+FFFD.
#pragma once
#include <cstddef>
#include <string_view>

namespace morvane {

// The size of the repaired text (at most three times the size of `text`).
size_t repaired_utf8_size(std::string_view text) noexcept;

// Writes the repaired text to `out`, which holds repaired_utf8_size(text)
// bytes; returns that size.
size_t write_repaired_utf8(std::string_view text, char* out) noexcept;

}  // namespace morvane
