// The strict UTF-8 check on any bytes, against a decoder that reads one code
// point at a time and refuses what the interpreter's strict decoder refuses:
// truncated and overlong sequences, stray continuation bytes, surrogates and
// code points above U+10FFFF. The suffixes after the first 15 bytes are
// checked too, so that the eight-byte ASCII steps meet every alignment.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "evaluation/utf8.hpp"

using namespace morvane;

namespace {

bool reference_valid(const unsigned char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;  // a continuation byte or 0xF8 to 0xFF
        }
        if (n - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length]) return false;                // overlong
        if (code >= 0xD800 && code <= 0xDFFF) return false;       // surrogate
        if (code > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (is_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size)) != reference_valid(data, size))
        std::abort();
    // Every suffix, so that the word-at-a-time ASCII steps meet every alignment.
    for (size_t skip = 1; skip < size && skip < 16; ++skip) {
        const std::string_view tail(reinterpret_cast<const char*>(data) + skip, size - skip);
        if (is_valid_utf8(tail) != reference_valid(data + skip, size - skip)) std::abort();
    }
    return 0;
}
