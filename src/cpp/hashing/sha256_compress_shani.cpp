// SHA-256 compression with the x86 SHA extensions. Only this file's functions
// are compiled for those instructions (through the target attribute), so the
// rest of the library runs on any x86-64; the caller checks
// cpu_has_sha_extensions() first.
#include "hashing/compress.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "hashing/sha256_constants.hpp"

#define MORVANE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace morvane {
namespace {

// Four rounds: the two halves of the state go through two sha256rnds2 each,
// with the message words plus round constants of the four rounds.
MORVANE_SHA_TARGET inline void four_rounds(__m128i& abef, __m128i& cdgh, __m128i message, int group) noexcept {
    __m128i kw = _mm_add_epi32(
        message, _mm_load_si128(reinterpret_cast<const __m128i*>(sha256_round_constants + 4 * group)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(kw, 0x0e));
}

// W[4g .. 4g+3] from the four groups before it:
// W[t] = sigma1(W[t-2]) + W[t-7] + sigma0(W[t-15]) + W[t-16].
MORVANE_SHA_TARGET inline __m128i next_message(__m128i w_minus16, __m128i w_minus12, __m128i w_minus8,
                                               __m128i w_minus4) noexcept {
    __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w_minus16, w_minus12),
                                    _mm_alignr_epi8(w_minus4, w_minus8, 4));
    return _mm_sha256msg2_epu32(partial, w_minus4);
}

}  // namespace

MORVANE_SHA_TARGET void sha256_compress_shani(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

    // The instructions keep the state as (A, B, E, F) and (C, D, G, H).
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (size_t block = 0; block < count; ++block, blocks += 64) {
        const __m128i abef_saved = abef;
        const __m128i cdgh_saved = cdgh;
        const __m128i* words = reinterpret_cast<const __m128i*>(blocks);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(words), byte_swap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(words + 1), byte_swap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(words + 2), byte_swap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(words + 3), byte_swap);
        four_rounds(abef, cdgh, w0, 0);
        four_rounds(abef, cdgh, w1, 1);
        four_rounds(abef, cdgh, w2, 2);
        four_rounds(abef, cdgh, w3, 3);
        for (int group = 4; group < 16; group += 4) {
            w0 = next_message(w0, w1, w2, w3);
            four_rounds(abef, cdgh, w0, group);
            w1 = next_message(w1, w2, w3, w0);
            four_rounds(abef, cdgh, w1, group + 1);
            w2 = next_message(w2, w3, w0, w1);
            four_rounds(abef, cdgh, w2, group + 2);
            w3 = next_message(w3, w0, w1, w2);
            four_rounds(abef, cdgh, w3, group + 3);
        }
        abef = _mm_add_epi32(abef, abef_saved);
        cdgh = _mm_add_epi32(cdgh, cdgh_saved);
    }

    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    dcba = _mm_blend_epi16(feba, dchg, 0xf0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace morvane

#else

namespace morvane {
// No SHA extensions off x86: cpu_has_sha_extensions() is false and this is
// never chosen; it stays callable so that the tests link everywhere.
void sha256_compress_shani(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    sha256_compress_portable(state, blocks, count);
}
}  // namespace morvane

#endif
