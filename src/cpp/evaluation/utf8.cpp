#include "evaluation/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace morvane {

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // ASCII runs are checked eight bytes at a time.
        if (n - i >= 8) {
            uint64_t block;
            std::memcpy(&block, p + i, 8);
            if ((block & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        // Short texts and the ends of long ones are mostly ASCII too.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t bad = 0;
        const size_t length = utf8_sequence_at(p, n, i, bad);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace morvane
