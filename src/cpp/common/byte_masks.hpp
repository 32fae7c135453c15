// Blocks of 16 or 64 bytes tested at once (SSE2): one bit per byte that
// equals a given byte, is an ASCII digit or hexadecimal digit, or has its
// high bit set, and two tests of particular readers (bytes equal under a
// mask, three-byte windows above a bound). The scanners' only vector code is
// here; each of them keeps a byte loop for a build without it (see
// vector_config.hpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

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
    static ByteBlock load(const void* at) noexcept { return load_lanes(static_cast<const __m128i*>(at), lanes{}); }

    // The 8 bytes from `at`, then 8 zero bytes (no digit, no high bit).
    static ByteBlock load_8(const void* at) noexcept {
        static_assert(Size == 16, "an 8-byte load fills a 16-byte block");
        return ByteBlock(_mm_loadl_epi64(static_cast<const __m128i*>(at)));
    }

    Mask equals(char byte) const noexcept {
        const __m128i wanted = _mm_set1_epi8(byte);
        return mask_of([wanted](__m128i bytes) { return _mm_cmpeq_epi8(bytes, wanted); });
    }

    // Either of two bytes, in one mask (the line walk's two separators).
    __attribute__((always_inline)) Mask equals_either(char first, char second) const noexcept {
        const __m128i a = _mm_set1_epi8(first), b = _mm_set1_epi8(second);
        return mask_of([a, b](__m128i bytes) { return _mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)); });
    }

    // Bit i: the three bytes from byte i are above `bound`, compared as
    // texts are (the first byte that differs decides; bytes past the block
    // are zero), so a window of three digits is above a three-digit number.
    // Signed compares: a byte of 0x80 or more is below any ASCII bound.
    Mask windows_above(const char (&bound)[4]) const noexcept {
        static_assert(Size == 16, "windows of a 16-byte block");
        const __m128i first = lanes_[0], second = _mm_srli_si128(first, 1), third = _mm_srli_si128(first, 2);
        const __m128i a = _mm_set1_epi8(bound[0]), b = _mm_set1_epi8(bound[1]), c = _mm_set1_epi8(bound[2]);
        const __m128i rest_above = _mm_or_si128(_mm_cmpgt_epi8(second, b),
                                                _mm_and_si128(_mm_cmpeq_epi8(second, b), _mm_cmpgt_epi8(third, c)));
        const __m128i above = _mm_or_si128(_mm_cmpgt_epi8(first, a), _mm_and_si128(_mm_cmpeq_epi8(first, a), rest_above));
        return static_cast<Mask>(static_cast<uint32_t>(_mm_movemask_epi8(above)));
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
        return matches(expected, care, lanes{});
    }

  private:
    // The lanes are named by constant indices only, never walked by a loop:
    // so the compiler keeps a block in registers rather than on the stack.
    using lanes = std::make_index_sequence<lane_count>;

    template <typename... Lanes>
    explicit ByteBlock(Lanes... lanes_in) noexcept : lanes_{lanes_in...} {}

    template <size_t... K>
    static ByteBlock load_lanes(const __m128i* at, std::index_sequence<K...>) noexcept {
        return ByteBlock(_mm_loadu_si128(at + K)...);
    }

    static __m128i digit_lanes(__m128i bytes) noexcept {
        const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));  // a digit becomes 0..9
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(9)), shifted);
    }

    static Mask lane_mask(__m128i flags, size_t k) noexcept {
        return static_cast<Mask>(static_cast<uint32_t>(_mm_movemask_epi8(flags))) << (16 * k);
    }

    // Always inlined: a block's mask is a few instructions, which a call
    // would outweigh (the module's link-time optimiser made the line walk's
    // a call).
    template <typename Test, size_t... K>
    __attribute__((always_inline)) Mask mask_of(Test test, std::index_sequence<K...>) const noexcept {
        return (lane_mask(test(lanes_[K]), K) | ...);
    }

    template <typename Test>
    __attribute__((always_inline)) Mask mask_of(Test test) const noexcept {
        return mask_of(test, lanes{});
    }

    template <size_t... K>
    Mask matches(const ByteBlock& expected, const ByteBlock& care, std::index_sequence<K...>) const noexcept {
        return (lane_mask(_mm_cmpeq_epi8(_mm_and_si128(lanes_[K], care.lanes_[K]), expected.lanes_[K]), K) | ...);
    }

    __m128i lanes_[lane_count];
};

using Block16 = ByteBlock<16>;
using Block64 = ByteBlock<64>;

}  // namespace morvane
#endif
