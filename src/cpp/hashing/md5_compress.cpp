// MD5 compression (RFC 1321, section 3.4).
#include "hashing/byte_order.hpp"
#include "hashing/compress.hpp"

namespace morvane {
namespace {

// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr uint32_t sine_table[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Shift amounts: four per round, repeated four times within it.
constexpr int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Bitwise choice: where a bit of x is set the result takes y's bit, elsewhere z's. With x=1100,
// y=1010, z=0110 it gives 1010.
inline uint32_t f_round1(uint32_t x, uint32_t y, uint32_t z) noexcept { return (x & y) | (~x & z); }
// The same kind of choice with z as the selector: x's bit where z is set, else y's.
inline uint32_t f_round2(uint32_t x, uint32_t y, uint32_t z) noexcept { return (x & z) | (y & ~z); }
inline uint32_t f_round3(uint32_t x, uint32_t y, uint32_t z) noexcept { return x ^ y ^ z; }
inline uint32_t f_round4(uint32_t x, uint32_t y, uint32_t z) noexcept { return y ^ (x | ~z); }

// Which message word step i of each round reads.
inline int word_index(int round, int i) noexcept {
    switch (round) {
        case 0: return i;
        // The mask wraps the index into the 16 words: step 3 gives 1 + 15 = 16, so word 0. The odd
        // multipliers make each round read every word exactly once.
        case 1: return (1 + 5 * i) & 15;
        case 2: return (5 + 3 * i) & 15;
        default: return (7 * i) & 15;
    }
}

// Updates the four variables in place. The roles shift one place per step, and 16 is a multiple of
// 4, so they line up again when the next round starts.
template <int round>
inline void md5_round(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x) noexcept {
    for (int i = 0; i < 16; ++i) {
        uint32_t f = round == 0   ? f_round1(b, c, d)
                     : round == 1 ? f_round2(b, c, d)
                     : round == 2 ? f_round3(b, c, d)
                                  : f_round4(b, c, d);
        // Additions wrap modulo 2^32, as MD5 requires. Round 2, step 5 uses sine_table[37].
        uint32_t sum = a + f + x[word_index(round, i)] + sine_table[16 * round + i];
        // Kept aside because the old b is still needed for c below.
        uint32_t next_b = b + rotl32(sum, shifts[round][i & 3]);
        // (a, b, c, d) <- (d, new b, b, c)
        a = d;
        d = c;
        c = b;
        b = next_b;
    }
}

}  // namespace

void md5_compress(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    for (size_t block = 0; block < count; ++block, blocks += 64) {
        uint32_t x[16];
        // MD5 words are little-endian; reading byte by byte also allows unaligned blocks on any
        // processor.
        for (int i = 0; i < 16; ++i) x[i] = load_le32(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        md5_round<0>(a, b, c, d, x);
        md5_round<1>(a, b, c, d, x);
        md5_round<2>(a, b, c, d, x);
        md5_round<3>(a, b, c, d, x);
        // Adding the block's result to the state it started from makes the chaining value for the
        // next block; a zero count leaves the state unchanged.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
}

}  // namespace morvane
