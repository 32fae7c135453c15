// The block masks against a byte-by-byte restatement: every byte value at
// every position of 16- and 64-byte blocks, with the other bytes random.
#include <cstdint>
#include <cstdio>

#include "check.hpp"
#include "common/byte_masks.hpp"

#if MORVANE_SSE2
using namespace morvane;

namespace {

bool is_digit_byte(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex_byte(unsigned char c) {
    return is_digit_byte(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bit i set where test(byte i) holds.
template <typename Mask, typename Test>
Mask expected_mask(const unsigned char* bytes, size_t size, Test test) {
    Mask mask = 0;
    for (size_t i = 0; i < size; ++i)
        if (test(bytes[i])) mask |= Mask{1} << i;
    return mask;
}

template <size_t Size>
void check_block(const unsigned char* bytes, const unsigned char* care, const unsigned char* expected) {
    using Mask = typename ByteBlock<Size>::Mask;
    const ByteBlock<Size> block = ByteBlock<Size>::load(bytes);
    CHECK_EQ(block.digits(), expected_mask<Mask>(bytes, Size, is_digit_byte));
    CHECK_EQ(block.hex_digits(), expected_mask<Mask>(bytes, Size, is_hex_byte));
    CHECK_EQ(block.high_bits(), expected_mask<Mask>(bytes, Size, [](unsigned char c) { return c >= 0x80; }));
    for (const char byte : {'\0', '.', '-', ',', '\n', '5', '\x80', '\xff'}) {
        const auto wanted = static_cast<unsigned char>(byte);
        CHECK_EQ(block.equals(byte), expected_mask<Mask>(bytes, Size, [wanted](unsigned char c) { return c == wanted; }));
        CHECK_EQ(block.equals_either(byte, '\n'),
                 expected_mask<Mask>(bytes, Size, [wanted](unsigned char c) { return c == wanted || c == '\n'; }));
    }
    Mask matching = 0;
    for (size_t i = 0; i < Size; ++i)
        if ((bytes[i] & care[i]) == expected[i]) matching |= Mask{1} << i;
    CHECK_EQ(block.matches(ByteBlock<Size>::load(expected), ByteBlock<Size>::load(care)), matching);
}

// Three bytes from each position against a bound, compared as texts are
// (bytes past the block are zero; bytes of 0x80 or more below ASCII).
void check_windows(const unsigned char* bytes) {
    const auto rank = [](unsigned char c) { return c >= 0x80 ? static_cast<int>(c) - 256 : static_cast<int>(c); };
    const Block16 block = Block16::load(bytes);
    for (const char* bound : {"255", "000", "999", "1.9", "\x7f\x7f\x7f"}) {
        uint32_t expected = 0;
        for (size_t i = 0; i < 16; ++i) {
            for (size_t k = 0; k < 3; ++k) {
                const int byte = i + k < 16 ? rank(bytes[i + k]) : 0;
                const int wanted = rank(static_cast<unsigned char>(bound[k]));
                if (byte != wanted) {
                    if (byte > wanted) expected |= uint32_t{1} << i;
                    break;
                }
            }
        }
        char bound_array[4] = {bound[0], bound[1], bound[2], '\0'};
        CHECK_EQ(block.windows_above(bound_array), expected);
    }
}

void blocks_agree_with_their_bytes() {
    uint64_t state = 17;
    const auto next_byte = [&state] {
        state = check::next_state(state);
        return static_cast<unsigned char>(state >> 56);
    };
    unsigned char bytes[64], care[64], expected[64];
    for (size_t position = 0; position < 64; ++position) {
        for (unsigned value = 0; value < 256; ++value) {
            for (size_t i = 0; i < 64; ++i) {
                bytes[i] = next_byte();
                care[i] = i % 3 == 0 ? 0xFF : next_byte();
                // Mostly the byte itself under the mask, so that both answers are met.
                expected[i] = static_cast<unsigned char>((i % 4 == 0 ? next_byte() : bytes[i]) & care[i]);
            }
            bytes[position] = static_cast<unsigned char>(value);
            check_block<64>(bytes, care, expected);
            if (position < 16) {
                check_block<16>(bytes, care, expected);
                check_windows(bytes);
            }
            // Eight bytes, then zeros.
            if (position < 8) {
                const uint32_t digits = Block16::load_8(bytes).digits();
                CHECK_EQ(digits, expected_mask<uint32_t>(bytes, 8, is_digit_byte));
                CHECK_EQ(Block16::load_8(bytes).equals('\0') >> 8, uint32_t{0xFF});
            }
        }
    }
}

// Mostly digits, with the bound's own digits often, so that every byte of a
// window decides now and then.
void windows_of_digits_agree() {
    uint64_t state = 23;
    unsigned char bytes[16];
    for (size_t round = 0; round < 20000; ++round) {
        for (unsigned char& byte : bytes) {
            state = check::next_state(state);
            byte = static_cast<unsigned char>("0123456789.22556"[(state >> 40) % 16]);
        }
        check_windows(bytes);
    }
}

}  // namespace

int main() {
    blocks_agree_with_their_bytes();
    windows_of_digits_agree();
    return check::report("byte_masks");
}
#else
int main() {
    std::printf("byte_masks: a build without SSE2 has no block masks\n");
    return 0;
}
#endif
