// Blocks of 16 or 64 bytes tested at once (SSE2): one bit per byte that
// equals a given byte, is an ASCII digit or hexadecimal digit, or has its
// high bit set. The scanners' only vector code is here; each of them keeps a
// byte loop for a build without it (see vector_config.hpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/vector_config.hpp"

#if MORVANE_SSE2
#include <emmintrin.h>

namespace morvane {

template <size_t Size>
class ByteBlock {
    static_assert(Size == 16 || Size == 64, "a block of 16 or 64 bytes");
    static constexpr size_t lane_count = Size / 16;

  public:
    // Bit i of a mask stands for byte i of the block.
    using Mask = std::conditional_t<Size == 16, uint32_t, uint64_t>;

    // The Size bytes from `at`, which must all be readable (any alignment).
    static ByteBlock load(const void* at) noexcept {
        ByteBlock block;
        for (size_t k = 0; k < lane_count; ++k)
            block.lanes_[k] = _mm_loadu_si128(static_cast<const __m128i*>(at) + k);
        return block;
    }

    // The 8 bytes from `at`, then 8 zero bytes (no digit, no high bit).
    static ByteBlock load_8(const void* at) noexcept {
        static_assert(Size == 16, "an 8-byte load fills a 16-byte block");
        ByteBlock block;
        block.lanes_[0] = _mm_loadl_epi64(static_cast<const __m128i*>(at));
        return block;
    }

    Mask equals(char byte) const noexcept {
        const __m128i wanted = _mm_set1_epi8(byte);
        return mask_of([wanted](__m128i bytes) { return _mm_cmpeq_epi8(bytes, wanted); });
    }

    // Either of two bytes, in one mask (the line walk's two separators).
    Mask equals_either(char first, char second) const noexcept {
        const __m128i a = _mm_set1_epi8(first), b = _mm_set1_epi8(second);
        return mask_of([a, b](__m128i bytes) { return _mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)); });
    }

    // Above an ASCII byte: a byte of 0x80 or more never is (signed compare).
    Mask above(char ascii) const noexcept {
        const __m128i bound = _mm_set1_epi8(ascii);
        return mask_of([bound](__m128i bytes) { return _mm_cmpgt_epi8(bytes, bound); });
    }

    Mask digits() const noexcept { return mask_of(digit_lanes); }

    // A digit, or a byte that with bit 0x20 set is 'a' to 'f' (only 'A' to
    // 'F' and 'a' to 'f' are).
    Mask hex_digits() const noexcept {
        return mask_of([](__m128i bytes) {
            const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
            const __m128i shifted = _mm_sub_epi8(lower, _mm_set1_epi8(static_cast<char>('a' - 128)));
            return _mm_or_si128(digit_lanes(bytes), _mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 6)));
        });
    }

    // Bytes of 0x80 or more: those of multi-byte UTF-8 characters.
    Mask high_bits() const noexcept {
        return mask_of([](__m128i bytes) { return bytes; });
    }

    // Bytes that equal `expected`'s in the bits that `care` keeps (`expected`
    // has none outside them).
    Mask matches(const ByteBlock& expected, const ByteBlock& care) const noexcept {
        Mask mask = 0;
        for (size_t k = 0; k < lane_count; ++k) {
            const __m128i kept = _mm_and_si128(lanes_[k], care.lanes_[k]);
            mask |= lane_mask(_mm_cmpeq_epi8(kept, expected.lanes_[k]), k);
        }
        return mask;
    }

  private:
    static __m128i digit_lanes(__m128i bytes) noexcept {
        const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));  // a digit becomes 0..9
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(9)), shifted);
    }

    static Mask lane_mask(__m128i flags, size_t k) noexcept {
        return static_cast<Mask>(static_cast<uint32_t>(_mm_movemask_epi8(flags))) << (16 * k);
    }

    template <typename Test>
    Mask mask_of(Test test) const noexcept {
        Mask mask = 0;
        for (size_t k = 0; k < lane_count; ++k) mask |= lane_mask(test(lanes_[k]), k);
        return mask;
    }

    __m128i lanes_[lane_count];
};

using Block16 = ByteBlock<16>;
using Block64 = ByteBlock<64>;

}  // namespace morvane
#endif
