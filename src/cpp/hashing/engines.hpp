// The digest engines (MD5 of RFC 1321, SHA-1 and SHA-256 of FIPS 180-4), the
// HMAC of RFC 2104 over any of them, and lowercase hex rendering.
//
// An engine is a plain value: construct it, feed it with update() any number
// of times, then call finish() (or hex_digest()) once. It holds no heap
// memory; whole blocks are compressed straight from the caller's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "hashing/compress.hpp"

namespace morvane {

// What sets one digest algorithm apart from the others.
struct Md5Algorithm {
    static constexpr size_t state_words = 4;
    static constexpr size_t digest_size = 16;
    static constexpr bool big_endian = false;  // length field and digest words
    static constexpr uint32_t initial_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    static constexpr CompressFunction compress = md5_compress;
};

struct Sha1Algorithm {
    static constexpr size_t state_words = 5;
    static constexpr size_t digest_size = 20;
    static constexpr bool big_endian = true;
    static constexpr uint32_t initial_state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                                  0xc3d2e1f0};
    static constexpr CompressFunction compress = sha1_compress;
};

struct Sha256Algorithm {
    static constexpr size_t state_words = 8;
    static constexpr size_t digest_size = 32;
    static constexpr bool big_endian = true;
    static constexpr uint32_t initial_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    static constexpr CompressFunction compress = sha256_compress;
};

// Writes 2 * length lowercase hex digits for `bytes` to `out`.
inline void render_hex(const uint8_t* bytes, size_t length, char* out) noexcept {
    constexpr char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
}

// The streaming engine shared by the three algorithms. The compression
// function is a parameter so that the tests can pin the portable code or the
// SHA-extension code; the engines below use the one chosen for this processor.
template <class Algorithm, CompressFunction compress = Algorithm::compress>
struct DigestEngine {
    static constexpr size_t block_size = 64;
    static constexpr size_t digest_size = Algorithm::digest_size;

    uint64_t compressed_bytes = 0;  // always a multiple of 64
    uint64_t buffered_bytes = 0;    // 0 to 63 between operations
    uint8_t block_buffer[block_size];
    uint32_t chain_state[Algorithm::state_words];

    DigestEngine() noexcept {
        for (size_t i = 0; i < Algorithm::state_words; ++i) chain_state[i] = Algorithm::initial_state[i];
    }

    void update(const void* data, size_t length) noexcept {
        if (length == 0) return;  // `data` may then be null
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        if (buffered_bytes > 0) {
            size_t room = block_size - buffered_bytes;
            size_t taken = length < room ? length : room;
            std::memcpy(block_buffer + buffered_bytes, bytes, taken);
            buffered_bytes += taken;
            bytes += taken;
            length -= taken;
            if (buffered_bytes < block_size) return;
            compress(chain_state, block_buffer, 1);
            compressed_bytes += block_size;
            buffered_bytes = 0;
        }
        size_t whole_blocks = length / block_size;
        if (whole_blocks > 0) {
            compress(chain_state, bytes, whole_blocks);
            compressed_bytes += whole_blocks * block_size;
            bytes += whole_blocks * block_size;
            length -= whole_blocks * block_size;
        }
        if (length > 0) std::memcpy(block_buffer, bytes, length);
        buffered_bytes = length;
    }

    void update(std::string_view text) noexcept { update(text.data(), text.size()); }

    // Pads, compresses the last block or two and writes the raw digest.
    void finish(uint8_t* out) noexcept {
        const uint64_t bit_length = (compressed_bytes + buffered_bytes) * 8;
        uint8_t length_field[8];
        for (int i = 0; i < 8; ++i) {
            int shift = Algorithm::big_endian ? 56 - 8 * i : 8 * i;
            length_field[i] = static_cast<uint8_t>(bit_length >> shift);
        }
        const size_t used = static_cast<size_t>(buffered_bytes);
        block_buffer[used] = 0x80;
        if (used < 56) {
            std::memset(block_buffer + used + 1, 0, 55 - used);
            std::memcpy(block_buffer + 56, length_field, 8);
            compress(chain_state, block_buffer, 1);
        } else {
            // The length field does not fit: it goes into a second block.
            std::memset(block_buffer + used + 1, 0, block_size - used - 1);
            uint8_t last_block[block_size] = {};
            std::memcpy(last_block + 56, length_field, 8);
            compress(chain_state, block_buffer, 1);
            compress(chain_state, last_block, 1);
        }
        for (size_t w = 0; w < digest_size / 4; ++w) {
            for (int i = 0; i < 4; ++i) {
                int shift = Algorithm::big_endian ? 24 - 8 * i : 8 * i;
                out[4 * w + static_cast<size_t>(i)] = static_cast<uint8_t>(chain_state[w] >> shift);
            }
        }
    }

    // finish() rendered as lowercase hex text of 2 * digest_size characters.
    std::string hex_digest() {
        uint8_t digest[digest_size];
        finish(digest);
        std::string text(2 * digest_size, '\0');
        render_hex(digest, digest_size, text.data());
        return text;
    }
};

using Md5Engine = DigestEngine<Md5Algorithm>;
using Sha1Engine = DigestEngine<Sha1Algorithm>;
using Sha256Engine = DigestEngine<Sha256Algorithm>;

// HMAC of the message under the key (message first, key second), as lowercase
// hex text of 2 * digest size characters. A key longer than one block is
// hashed first; a key of exactly one block is used as it is.
template <class Engine>
std::string hmac_hex(const void* message, size_t message_length, const void* key, size_t key_length) {
    constexpr size_t block = Engine::block_size;
    constexpr size_t digest_size = Engine::digest_size;
    uint8_t key_block[block] = {};
    if (key_length > block) {
        Engine key_engine;
        key_engine.update(key, key_length);
        key_engine.finish(key_block);
    } else if (key_length > 0) {
        std::memcpy(key_block, key, key_length);
    }
    for (uint8_t& byte : key_block) byte ^= 0x36;
    uint8_t inner_digest[digest_size];
    Engine inner;
    inner.update(key_block, block);
    inner.update(message, message_length);
    inner.finish(inner_digest);

    for (uint8_t& byte : key_block) byte ^= 0x6a;  // 0x36 ^ 0x6a == 0x5c
    Engine outer;
    outer.update(key_block, block);
    outer.update(inner_digest, digest_size);
    return outer.hex_digest();
}

template <class Engine>
std::string hmac_hex(std::string_view message, std::string_view key) {
    return hmac_hex<Engine>(message.data(), message.size(), key.data(), key.size());
}

}  // namespace morvane
