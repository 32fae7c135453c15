/*
 * Measures and writes the repaired text through one shared walk, so that the size counted first is
 * the size written later.
 */
#include "arrow/utf8_repair.hpp"

#include <cstring>

#include "evaluation/utf8.hpp"

namespace morvane {
namespace {

constexpr char replacement[3] = {'\xEF', '\xBF', '\xBD'};

// Hands emit the pieces of the output in order: valid sequences from the text itself, the
// replacement for each ill-formed part. "a", the byte FF and "b" give 1 + 3 + 1 = 5 bytes.
template <class Emit>
void walk(std::string_view text, Emit emit) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t bad = 0;
        const size_t length = utf8_sequence_at(p, n, i, bad);
        if (length != 0) {
            emit(text.data() + i, length);
            i += length;
        } else {
            emit(replacement, sizeof replacement);
            // The walk advances here only by bad, so it must be at least 1.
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
