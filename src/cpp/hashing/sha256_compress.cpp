// SHA-256 compression (FIPS 180-4, section 6.2.2): the portable code and the
// choice between it and the SHA-extension code.
#include "hashing/byte_order.hpp"
#include "hashing/compress.hpp"
#include "hashing/sha256_constants.hpp"

namespace morvane {
namespace {

inline uint32_t big_sigma0(uint32_t x) noexcept { return rotr32(x, 2) ^ rotr32(x, 13) ^ rotr32(x, 22); }
inline uint32_t big_sigma1(uint32_t x) noexcept { return rotr32(x, 6) ^ rotr32(x, 11) ^ rotr32(x, 25); }
// The last term is a shift, not a rotation, so the low three bits of x drop out there; a rotr32 in
// its place would change the digests.
inline uint32_t small_sigma0(uint32_t x) noexcept { return rotr32(x, 7) ^ rotr32(x, 18) ^ (x >> 3); }
inline uint32_t small_sigma1(uint32_t x) noexcept { return rotr32(x, 17) ^ rotr32(x, 19) ^ (x >> 10); }

// One round: d and h take their new values; the caller shifts the roles of
// the eight variables instead of moving them.
inline void sha256_round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f,
                         uint32_t g, uint32_t& h, uint32_t kw) noexcept {
    // The middle term picks, bit by bit, f where e is 1 and g where it is 0. Both sums are taken
    // before d and h are written, since t1 needs the old h; they wrap modulo 2^32.
    uint32_t t1 = h + big_sigma1(e) + ((e & f) ^ (~e & g)) + kw;
    uint32_t t2 = big_sigma0(a) + ((a & b) ^ (a & c) ^ (b & c));
    d += t1;
    h = t1 + t2;
}

}  // namespace

// Reads count * 64 bytes and updates the eight words of state in place; a count of 0 leaves them
// unchanged. Padding is up to the caller.
void sha256_compress_portable(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    for (size_t block = 0; block < count; ++block, blocks += 64) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t) w[t] = load_be32(blocks + 4 * t);
        // Each word needs only earlier ones: w[16] comes from w[14], w[9], w[1] and w[0].
        for (int t = 16; t < 64; ++t)
            w[t] = small_sigma1(w[t - 2]) + w[t - 7] + small_sigma0(w[t - 15]) + w[t - 16];

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; t += 8) {
            sha256_round(a, b, c, d, e, f, g, h, sha256_round_constants[t] + w[t]);
            // The round before left the new a in h and the new e in d, so the arguments move one
            // place; after eight rounds the names fit their roles again.
            sha256_round(h, a, b, c, d, e, f, g, sha256_round_constants[t + 1] + w[t + 1]);
            sha256_round(g, h, a, b, c, d, e, f, sha256_round_constants[t + 2] + w[t + 2]);
            sha256_round(f, g, h, a, b, c, d, e, sha256_round_constants[t + 3] + w[t + 3]);
            sha256_round(e, f, g, h, a, b, c, d, sha256_round_constants[t + 4] + w[t + 4]);
            sha256_round(d, e, f, g, h, a, b, c, sha256_round_constants[t + 5] + w[t + 5]);
            sha256_round(c, d, e, f, g, h, a, b, sha256_round_constants[t + 6] + w[t + 6]);
            sha256_round(b, c, d, e, f, g, h, a, sha256_round_constants[t + 7] + w[t + 7]);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

void sha256_compress(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    // Initialised on the first call only, so the processor is tested once and later calls go
    // straight through the pointer.
    static const CompressFunction chosen =
        cpu_has_sha_extensions() ? sha256_compress_shani : sha256_compress_portable;
    chosen(state, blocks, count);
}

}  // namespace morvane
