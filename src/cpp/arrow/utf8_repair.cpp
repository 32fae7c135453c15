#include "arrow/utf8_repair.hpp"

#include <cstdint>
#include <cstring>

namespace morvane {
namespace {

constexpr char replacement[3] = {'\xEF', '\xBF', '\xBD'};

// The length of the well-formed sequence at `i`, or 0 with `bad` set to the
// number of bytes that one replacement character stands for.
size_t sequence_at(const unsigned char* p, size_t n, size_t i, size_t& bad) noexcept {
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

template <class Emit>
void walk(std::string_view text, Emit emit) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t bad = 0;
        const size_t length = sequence_at(p, n, i, bad);
        if (length != 0) {
            emit(text.data() + i, length);
            i += length;
        } else {
            emit(replacement, sizeof replacement);
            i += bad;
        }
    }
}

}  // namespace

size_t repaired_utf8_size(std::string_view text) noexcept {
    size_t size = 0;
    walk(text, [&](const char*, size_t length) noexcept { size += length; });
    return size;
}

size_t write_repaired_utf8(std::string_view text, char* out) noexcept {
    size_t size = 0;
    walk(text, [&](const char* bytes, size_t length) noexcept {
        std::memcpy(out + size, bytes, length);
        size += length;
    });
    return size;
}

}  // namespace morvane
