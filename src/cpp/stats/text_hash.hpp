// A 64-bit hash of a text's bytes, for counting distinct cell texts: a few
// multiplications for a short text, every bit of the result depending on
// every input byte and on the length. Each 128-bit product is folded into 64
// bits (low half xor high half), which spreads the bits of both factors.
// The bytes are read as little-endian words on every machine, so that counts
// made on different machines merge.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace morvane {
namespace text_hash_detail {

constexpr uint64_t k0 = 0x9E3779B97F4A7C15u;
constexpr uint64_t k1 = 0xBF58476D1CE4E5B9u;
constexpr uint64_t k2 = 0x94D049BB133111EBu;
constexpr uint64_t k3 = 0xD6E8FEB86659FD93u;

inline uint64_t fold_product(uint64_t a, uint64_t b) noexcept {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t read8(const unsigned char* p) noexcept {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

inline uint64_t read4(const unsigned char* p) noexcept {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    return word;
}

}  // namespace text_hash_detail

// Never 0: the exact set of distinct texts marks its empty slots with 0.
inline uint64_t text_hash(std::string_view text) noexcept {
    using namespace text_hash_detail;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    uint64_t seed = fold_product(k0 ^ k1, k2);
    uint64_t a = 0, b = 0;
    if (n <= 16) {
        // Two pairs of 4-byte words that overlap as needed cover every byte
        // of 4 to 16; fewer bytes are taken one by one.
        if (n >= 4) {
            const size_t step = (n >> 3) << 2;
            a = (read4(p) << 32) | read4(p + step);
            b = (read4(p + n - 4) << 32) | read4(p + n - 4 - step);
        } else if (n > 0) {
            a = (uint64_t{p[0]} << 16) | (uint64_t{p[n >> 1]} << 8) | p[n - 1];
        }
    } else {
        size_t rest = n;
        // Three independent lanes for long texts, then 16 bytes at a time;
        // the last 16 bytes are read whole (overlapping what went before).
        if (rest > 48) {
            uint64_t lane1 = seed, lane2 = seed;
            do {
                seed = fold_product(read8(p) ^ k1, read8(p + 8) ^ seed);
                lane1 = fold_product(read8(p + 16) ^ k2, read8(p + 24) ^ lane1);
                lane2 = fold_product(read8(p + 32) ^ k3, read8(p + 40) ^ lane2);
                p += 48;
                rest -= 48;
            } while (rest > 48);
            seed ^= lane1 ^ lane2;
        }
        while (rest > 16) {
            seed = fold_product(read8(p) ^ k1, read8(p + 8) ^ seed);
            p += 16;
            rest -= 16;
        }
        a = read8(p + rest - 16);
        b = read8(p + rest - 8);
    }
    const unsigned __int128 product = static_cast<unsigned __int128>(a ^ k1) * (b ^ seed);
    const uint64_t low = static_cast<uint64_t>(product), high = static_cast<uint64_t>(product >> 64);
    const uint64_t hash = fold_product(low ^ k0 ^ static_cast<uint64_t>(n), high ^ k1);
    return hash != 0 ? hash : k0;
}

}  // namespace morvane
