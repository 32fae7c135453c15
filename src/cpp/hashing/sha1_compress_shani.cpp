// SHA-1 compression with the x86 SHA extensions. Only this file's functions
// are compiled for those instructions (through the target attribute); the
// caller checks cpu_has_sha_extensions() first.
#include "hashing/compress.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define MORVANE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace morvane {
namespace {

// W[4g .. 4g+3] from the four groups before it:
// W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
MORVANE_SHA_TARGET inline __m128i next_message(__m128i w_minus16, __m128i w_minus12, __m128i w_minus8,
                                               __m128i w_minus4) noexcept {
    __m128i partial = _mm_xor_si128(_mm_sha1msg1_epu32(w_minus16, w_minus12), w_minus8);
    return _mm_sha1msg2_epu32(partial, w_minus4);
}

// Four rounds of the given stage. `previous_abcd` is the state before the last
// four rounds, from which sha1nexte derives this group's e.
template <int stage>
MORVANE_SHA_TARGET inline void four_rounds(__m128i& abcd, __m128i& previous_abcd, __m128i message) noexcept {
    __m128i e_plus_w = _mm_sha1nexte_epu32(previous_abcd, message);
    previous_abcd = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e_plus_w, stage);
}

// Twenty rounds (five groups of four) of one stage, with the message schedule
// of those groups; w0..w3 hold the last four groups of message words.
template <int stage>
MORVANE_SHA_TARGET inline void stage_rounds(__m128i& abcd, __m128i& previous_abcd, __m128i& w0, __m128i& w1,
                                            __m128i& w2, __m128i& w3) noexcept {
    for (int i = 0; i < 5; ++i) {
        __m128i next = next_message(w0, w1, w2, w3);
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = next;
        four_rounds<stage>(abcd, previous_abcd, next);
    }
}

}  // namespace

MORVANE_SHA_TARGET void sha1_compress_shani(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);

    // The instructions keep A in the highest lane and e in the highest lane of
    // a second register.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (size_t block = 0; block < count; ++block, blocks += 64) {
        const __m128i abcd_saved = abcd;
        const __m128i e_saved = e0;
        const __m128i* words = reinterpret_cast<const __m128i*>(blocks);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(words), byte_swap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(words + 1), byte_swap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(words + 2), byte_swap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(words + 3), byte_swap);

        // Rounds 0 to 15 use the block's own words; the first e is plain.
        __m128i previous_abcd = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w0), 0);
        four_rounds<0>(abcd, previous_abcd, w1);
        four_rounds<0>(abcd, previous_abcd, w2);
        four_rounds<0>(abcd, previous_abcd, w3);
        // Rounds 16 to 19 close stage 0, then three whole stages follow.
        __m128i w4 = next_message(w0, w1, w2, w3);
        four_rounds<0>(abcd, previous_abcd, w4);
        w0 = w1;
        w1 = w2;
        w2 = w3;
        w3 = w4;
        stage_rounds<1>(abcd, previous_abcd, w0, w1, w2, w3);
        stage_rounds<2>(abcd, previous_abcd, w0, w1, w2, w3);
        stage_rounds<3>(abcd, previous_abcd, w0, w1, w2, w3);

        e0 = _mm_sha1nexte_epu32(previous_abcd, e_saved);
        abcd = _mm_add_epi32(abcd, abcd_saved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace morvane

#else

namespace morvane {
// No SHA extensions off x86: never chosen, but callable so the tests link.
void sha1_compress_shani(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    sha1_compress_portable(state, blocks, count);
}
}  // namespace morvane

#endif
