#include "stats/text_length.hpp"

#include <cstring>

namespace morvane {
namespace {

// The length of the valid UTF-8 sequence at p (n bytes readable, n > 0,
// p[0] >= 0x80), or 0 when none starts there.
size_t valid_sequence_length(const unsigned char* p, size_t n) noexcept {
    const unsigned char c = p[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;        // overlong forms
        else if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;        // overlong forms
        else if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (n < length || p[1] < low || p[1] > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return length;
}

// Whether the n bytes at p are all ASCII: words that may overlap, each read
// inside the text, without a byte loop for the short texts most cells are.
bool is_ascii(const unsigned char* p, size_t n) noexcept {
    constexpr uint64_t high_bits = 0x8080808080808080u;
    if (n >= 8) {
        uint64_t any = 0, word;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, sizeof word);
            any |= word;
        }
        std::memcpy(&word, p + n - 8, sizeof word);
        return ((any | word) & high_bits) == 0;
    }
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        return ((head | tail) & 0x80808080u) == 0;
    }
    unsigned any = 0;
    for (size_t i = 0; i < n; ++i) any |= p[i];
    return any < 0x80;
}

}  // namespace

size_t character_count(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (is_ascii(p, n)) return n;
    size_t i = 0, characters = 0;
    while (i < n) {
        // ASCII runs eight bytes at a time.
        if (n - i >= 8) {
            uint64_t block;
            std::memcpy(&block, p + i, sizeof block);
            if ((block & 0x8080808080808080u) == 0) {
                i += 8;
                characters += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
        } else {
            const size_t length = valid_sequence_length(p + i, n - i);
            i += length != 0 ? length : 1;
        }
        ++characters;
    }
    return characters;
}

}  // namespace morvane
