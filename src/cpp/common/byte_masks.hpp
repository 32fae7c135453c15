// Sixteen bytes tested at once (SSE2): one bit per byte that is an ASCII
// digit, a given byte, or a hexadecimal digit. Shared by the scanners that
// read whole vectors; without SSE2 they take their byte loops instead.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace morvane {

inline uint32_t digit_bits(__m128i bytes) noexcept {
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));  // a digit becomes 0..9
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(9)), shifted);
    return static_cast<uint32_t>(_mm_movemask_epi8(is_digit));
}

inline uint32_t byte_bits(__m128i bytes, char byte) noexcept {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
}

// A digit, or a byte that with bit 0x20 set is 'a' to 'f' (only 'A' to 'F'
// and 'a' to 'f' are).
inline uint32_t hex_bits(__m128i bytes) noexcept {
    const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i shifted = _mm_sub_epi8(lower, _mm_set1_epi8(static_cast<char>('a' - 128)));
    const auto letters = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 6))));
    return digit_bits(bytes) | letters;
}

}  // namespace morvane
#endif
