// Strict UTF-8 validity, as the interpreter's strict decoder judges it.
#pragma once
#include <cstddef>
#include <string_view>

namespace morvane {

// False for truncated or overlong sequences, stray continuation bytes,
// encoded surrogates (U+D800 to U+DFFF) and code points above U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept;

// The length of the well-formed sequence at p[i] (i < n), or 0 with `bad`
// set to the length of the maximal ill-formed part there: the bytes that one
// U+FFFD stands for when the text is decoded with replacement.
inline size_t utf8_sequence_at(const unsigned char* p, size_t n, size_t i, size_t& bad) noexcept {
    const unsigned char c = p[i];
    if (c < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;        // no overlong forms
        else if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;        // no overlong forms
        else if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const size_t at = i + k;
        const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (at >= n || p[at] < lo || p[at] > hi) {
            bad = k;
            return 0;
        }
    }
    return length;
}

}  // namespace morvane
