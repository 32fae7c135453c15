// SHA-1 compression (FIPS 180-4, section 6.1.2): the portable code and the
// choice between it and the SHA-extension code.
#include "hashing/byte_order.hpp"
#include "hashing/compress.hpp"

namespace morvane {
namespace {

// One round of the given stage (0 to 3, twenty rounds each). The new value of
// a is written into e and b is rotated; the caller then shifts the roles, so
// that the five variables never move.
template <int stage>
inline void sha1_round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t w) noexcept {
    uint32_t f, k;
    if constexpr (stage == 0) {
        f = (b & c) | (~b & d);
        k = 0x5a827999;
    } else if constexpr (stage == 1) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
    } else if constexpr (stage == 2) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8f1bbcdc;
    } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6;
    }
    e += rotl32(a, 5) + f + k + w;
    b = rotl32(b, 30);
}

template <int stage>
inline void sha1_stage(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, const uint32_t* w) noexcept {
    for (int t = 20 * stage; t < 20 * stage + 20; t += 5) {
        sha1_round<stage>(a, b, c, d, e, w[t]);
        sha1_round<stage>(e, a, b, c, d, w[t + 1]);
        sha1_round<stage>(d, e, a, b, c, w[t + 2]);
        sha1_round<stage>(c, d, e, a, b, w[t + 3]);
        sha1_round<stage>(b, c, d, e, a, w[t + 4]);
    }
}

}  // namespace

void sha1_compress_portable(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    for (size_t block = 0; block < count; ++block, blocks += 64) {
        uint32_t w[80];
        for (int t = 0; t < 16; ++t) w[t] = load_be32(blocks + 4 * t);
        for (int t = 16; t < 80; ++t) w[t] = rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        sha1_stage<0>(a, b, c, d, e, w);
        sha1_stage<1>(a, b, c, d, e, w);
        sha1_stage<2>(a, b, c, d, e, w);
        sha1_stage<3>(a, b, c, d, e, w);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

void sha1_compress(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    static const CompressFunction chosen =
        cpu_has_sha_extensions() ? sha1_compress_shani : sha1_compress_portable;
    chosen(state, blocks, count);
}

}  // namespace morvane
