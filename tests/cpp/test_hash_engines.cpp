// The digest engines and HMAC: published vectors for every engine and for both
// SHA-1/SHA-256 compression paths (portable and SHA extensions), the paths
// against each other, and streaming in random pieces against one update.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "check.hpp"
#include "hashing/engines.hpp"

using namespace morvane;

namespace {

using Sha1Portable = DigestEngine<Sha1Algorithm, sha1_compress_portable>;
using Sha1Shani = DigestEngine<Sha1Algorithm, sha1_compress_shani>;
using Sha256Portable = DigestEngine<Sha256Algorithm, sha256_compress_portable>;
using Sha256Shani = DigestEngine<Sha256Algorithm, sha256_compress_shani>;

// Set before main runs and read by the tests below. Each use of a Shani engine or compression must
// stay behind this flag, because a processor without these instructions would stop the program
// with an illegal instruction.
const bool has_shani = cpu_has_sha_extensions();

// Hashes the whole message with one update on a fresh engine. This is the plain result that
// digest_in_pieces has to reproduce for the same bytes.
template <class Engine>
std::string digest_of(std::string_view bytes) {
    Engine engine;
    engine.update(bytes);
    return engine.hex_digest();
}

// Feeds the bytes in random pieces, empty pieces included.
template <class Engine>
std::string digest_in_pieces(std::string_view bytes, std::mt19937& random) {
    Engine engine;
    size_t at = 0;
    while (at < bytes.size()) {
        // Pieces of 0 to 150 bytes against 64-byte blocks leave a block partly filled, complete
        // one begun earlier, or span whole blocks within one call.
        size_t piece = std::uniform_int_distribution<size_t>(0, 150)(random);
        // The last piece is cut to what remains: with 20 bytes left, a draw of 90 becomes 20. An
        // empty piece leaves the position alone, and the loop simply draws again.
        if (piece > bytes.size() - at) piece = bytes.size() - at;
        engine.update(bytes.data() + at, piece);
        at += piece;
    }
    // An update with a null pointer and no bytes must leave the digest as it was. For an empty
    // message the loop never runs, so this is the only update.
    engine.update(nullptr, 0);
    return engine.hex_digest();
}

// The generator is passed by reference so that successive calls continue one sequence and give
// different bytes. A copy would repeat the same data each time.
std::string random_bytes(size_t length, std::mt19937& random) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Turns each pair of hex digits into one byte, so "0102" gives the bytes 1 and 2. A last unpaired
// digit is dropped, and std::stoi throws if a pair does not begin with a number.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Kept at namespace scope because the vector tables hold only views of these texts, which must
// outlive them. It also spares building the million bytes for each table.
const std::string million_a(1000000, 'a');
const std::string fips_448_bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// The message is a view and owns nothing, so an entry may refer to a literal or a long-lived
// string but not to a temporary.
struct Vector {
    std::string_view message;
    const char* digest;
};

template <class Engine>
void check_vectors(const std::vector<Vector>& vectors, const char* name) {
    for (const Vector& v : vectors) {
        std::string got = digest_of<Engine>(v.message);
        // Prints the digest that was computed but only the size of the message, which can be a
        // million bytes long.
        if (got != v.digest) std::printf("%s of %zu bytes: %s\n", name, v.message.size(), got.c_str());
        CHECK_EQ(got, std::string(v.digest));
    }
}

void published_digests() {
    const std::vector<Vector> md5 = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    const std::vector<Vector> sha1 = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {fips_448_bits, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {million_a, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    const std::vector<Vector> sha256 = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {fips_448_bits, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The same tables go through each engine type, so a wrong result in one compression path shows
    // up under its own name, apart from the other path.
    check_vectors<Md5Engine>(md5, "md5");
    check_vectors<Sha1Engine>(sha1, "sha1");
    check_vectors<Sha1Portable>(sha1, "sha1 portable");
    check_vectors<Sha256Engine>(sha256, "sha256");
    check_vectors<Sha256Portable>(sha256, "sha256 portable");
    if (has_shani) {
        check_vectors<Sha1Shani>(sha1, "sha1 shani");
        check_vectors<Sha256Shani>(sha256, "sha256 shani");
    }
}

// Digests of n letters "a" at the padding borders: 55 pads in one block, 56 to
// 63 need a second block, 64 and 128 fill whole blocks.
void padding_borders() {
    struct Border {
        size_t length;
        const char* md5;
        const char* sha1;
        const char* sha256;
    };
    // Padding takes at least nine bytes: one marker byte and an eight-byte length. So 55 + 9 fills
    // 64 exactly, and 119 + 9 fills 128, while 120 spills into a third block. The lengths 119 and
    // 120 repeat the 55 and 56 border one block later.
    const Border borders[] = {
        {55, "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a",
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699",
         "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5",
         "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d",
         "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {65, "c743a45e0d2e6a95cb859adae0248435", "11655326c708d70319be2610e8a57d9a5b959d3b",
         "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {119, "8a7bd0732ed6a28ce75f6dabc90e1613", "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56",
         "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "5f61c0ccad4cac44c75ff505e1f1e537", "f34c1488385346a55709ba056ddd08280dd4c6d6",
         "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {128, "e510683b3f5ffe4093d021808bc6ff70", "ad5b3fdbcb526778c2839d2f151ea753995e26a0",
         "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
    };
    for (const Border& b : borders) {
        std::string text(b.length, 'a');
        CHECK_EQ(digest_of<Md5Engine>(text), std::string(b.md5));
        CHECK_EQ(digest_of<Sha1Engine>(text), std::string(b.sha1));
        CHECK_EQ(digest_of<Sha1Portable>(text), std::string(b.sha1));
        CHECK_EQ(digest_of<Sha256Engine>(text), std::string(b.sha256));
        CHECK_EQ(digest_of<Sha256Portable>(text), std::string(b.sha256));
    }
}

// Lengths 0 to 300 (every padding case and block border) and a few large ones:
// the portable and SHA-extension paths agree, and so do random pieces.
void paths_and_pieces_agree() {
    std::mt19937 random(20240607);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    // The larger lengths sit on and beside multiples of 64, so long runs of whole blocks end with
    // different remainders. For instance, 1048576 is 16384 blocks, and the extra 55 bytes are the
    // most that still pad within one final block.
    for (size_t n : {511u, 512u, 513u, 4095u, 4096u, 65536u + 7u, 1048576u + 55u}) lengths.push_back(n);
    for (size_t n : lengths) {
        std::string bytes = random_bytes(n, random);
        // The portable digests, taken in a single update, are the expected values for the other
        // engines and for the random pieces below.
        std::string sha1 = digest_of<Sha1Portable>(bytes);
        std::string sha256 = digest_of<Sha256Portable>(bytes);
        CHECK_EQ(digest_of<Sha1Engine>(bytes), sha1);
        CHECK_EQ(digest_of<Sha256Engine>(bytes), sha256);
        if (has_shani) {
            CHECK_EQ(digest_of<Sha1Shani>(bytes), sha1);
            CHECK_EQ(digest_of<Sha256Shani>(bytes), sha256);
            CHECK_EQ(digest_in_pieces<Sha1Shani>(bytes, random), sha1);
            CHECK_EQ(digest_in_pieces<Sha256Shani>(bytes, random), sha256);
        }
        CHECK_EQ(digest_in_pieces<Sha1Portable>(bytes, random), sha1);
        CHECK_EQ(digest_in_pieces<Sha256Portable>(bytes, random), sha256);
        // MD5 has a single engine here, so its pieces are compared with its own one-update digest
        // rather than with a second path.
        CHECK_EQ(digest_in_pieces<Md5Engine>(bytes, random), digest_of<Md5Engine>(bytes));
    }
}

// The compression functions alone, over several blocks from arbitrary states.
void compressions_agree() {
    // Missing processor support is not a failure: the test says so and returns before calling
    // either SHA-extension function.
    if (!has_shani) {
        std::printf("no SHA extensions on this processor: the portable path alone is tested\n");
        return;
    }
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        // Cycles through one to five blocks, so trial 0 hashes one block and trial 4 hashes five.
        // More than one block checks that the state is carried correctly from block to block
        // within a call.
        size_t blocks = 1 + static_cast<size_t>(trial % 5);
        std::string data = random_bytes(64 * blocks, random);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
        uint32_t a1[5], b1[5], a2[8], b2[8];
        // Both copies must start equal, because each function updates its state in place and the
        // results are compared afterwards. SHA-1 keeps five 32-bit words and SHA-256 eight. Random
        // starting words also cover states other than the fixed initial ones.
        for (int i = 0; i < 5; ++i) a1[i] = b1[i] = static_cast<uint32_t>(random());
        for (int i = 0; i < 8; ++i) a2[i] = b2[i] = static_cast<uint32_t>(random());
        sha1_compress_portable(a1, bytes, blocks);
        sha1_compress_shani(b1, bytes, blocks);
        sha256_compress_portable(a2, bytes, blocks);
        sha256_compress_shani(b2, bytes, blocks);
        CHECK(std::equal(a1, a1 + 5, b1));
        CHECK(std::equal(a2, a2 + 8, b2));
    }
}

// Owns its key and message, unlike Vector, because many entries are built from temporary strings
// that would be gone before the check if only views were kept.
struct HmacVector {
    std::string key;
    std::string message;
    const char* mac;  // may be a prefix (a truncated result)
};

template <class Engine>
void check_hmacs(const std::vector<HmacVector>& vectors, const char* name) {
    for (const HmacVector& v : vectors) {
        std::string got = hmac_hex<Engine>(v.message, v.key);
        // Compares only as many characters as the expected text has. The truncated SHA-256 entry
        // lists 32 hex digits, so it checks the first 16 of the 32 bytes.
        bool matches = got.compare(0, std::string_view(v.mac).size(), v.mac) == 0;
        if (!matches) std::printf("%s, key of %zu bytes: %s\n", name, v.key.size(), got.c_str());
        CHECK(matches);
        // The full length is checked separately, since a prefix match alone would let a result
        // that is too short pass. Each digest byte takes two hex digits.
        CHECK_EQ(got.size(), 2 * Engine::digest_size);
    }
}

// RFC 2202 (HMAC-MD5, HMAC-SHA-1) and RFC 4231 (HMAC-SHA-256).
void published_hmacs() {
    // The 25 bytes 0x01 to 0x19. This key is shorter than a block and all its bytes differ, so a
    // misplaced key byte would change the result, which a key of one repeated byte could hide.
    const std::string key_1_to_25 = from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819");
    const std::string big_key_message = "Test Using Larger Than Block-Size Key - Hash Key First";
    const std::vector<HmacVector> md5 = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {key_1_to_25, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), big_key_message, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    const std::vector<HmacVector> sha1 = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key_1_to_25, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), big_key_message, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // The long keys have 131 bytes here and 80 in the other two tables. Both exceed the 64-byte
    // block, so they are hashed before use.
    const std::vector<HmacVector> sha256 = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key_1_to_25, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {std::string(131, '\xaa'), big_key_message, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    check_hmacs<Md5Engine>(md5, "hmac-md5");
    check_hmacs<Sha1Engine>(sha1, "hmac-sha1");
    check_hmacs<Sha1Portable>(sha1, "hmac-sha1 portable");
    check_hmacs<Sha256Engine>(sha256, "hmac-sha256");
    check_hmacs<Sha256Portable>(sha256, "hmac-sha256 portable");
    if (has_shani) {
        check_hmacs<Sha1Shani>(sha1, "hmac-sha1 shani");
        check_hmacs<Sha256Shani>(sha256, "hmac-sha256 shani");
    }
}

// Keys around the block size: up to 64 bytes copied, from 65 on hashed. A
// 65-byte key must differ from its 64-byte prefix; a hashed key equals its
// digest used as the key.
void hmac_keys_around_block_size() {
    std::mt19937 random(3);
    std::string message = random_bytes(100, random);
    // Covers an empty key, keys just below, at and just above the block size, and one spanning
    // several blocks. The portable engines give the expected values for each length.
    for (size_t key_length : {0u, 1u, 63u, 64u, 65u, 200u}) {
        std::string key = random_bytes(key_length, random);
        std::string sha256 = hmac_hex<Sha256Portable>(message, key);
        std::string sha1 = hmac_hex<Sha1Portable>(message, key);
        CHECK_EQ(hmac_hex<Sha256Engine>(message, key), sha256);
        CHECK_EQ(hmac_hex<Sha1Engine>(message, key), sha1);
        if (has_shani) {
            CHECK_EQ(hmac_hex<Sha256Shani>(message, key), sha256);
            CHECK_EQ(hmac_hex<Sha1Shani>(message, key), sha1);
        }
        // A long key is replaced by its digest, and that 32-byte digest used directly as the key
        // is short enough to be taken as it is. Both calls therefore end up with the same key
        // block and must agree.
        if (key_length > 64) {
            uint8_t digest[32];
            Sha256Engine engine;
            engine.update(key);
            engine.finish(digest);
            // The length 32 is given explicitly because the raw digest may contain zero bytes and
            // has no terminator.
            CHECK_EQ(sha256, hmac_hex<Sha256Engine>(message, std::string_view(reinterpret_cast<char*>(digest), 32)));
        }
    }
    // A trailing zero byte on a short key does not change the key block.
    CHECK_EQ(hmac_hex<Md5Engine>("m", std::string("k\0", 2)), hmac_hex<Md5Engine>("m", "k"));
    // If long keys were cut to 64 bytes instead of hashed, these two results would be equal.
    CHECK(hmac_hex<Md5Engine>("m", std::string(65, 'k')) != hmac_hex<Md5Engine>("m", std::string(64, 'k')));
    // An empty key with an empty message is valid input and still gives a full result: 16 bytes of
    // MD5 as 32 hex digits.
    CHECK_EQ(hmac_hex<Md5Engine>("", "").size(), 32u);
}

// The bytes are chosen for the edges of the rendering: 0x00 and 0x09 need their leading zero, 0x09
// and 0x0a lie on either side of the step from digits to letters, and 0xab to 0xff have the high
// bit set.
void hex_rendering_is_lowercase() {
    const uint8_t bytes[] = {0x00, 0x09, 0x0a, 0xab, 0xf0, 0xff};
    // Exactly two characters for each of the six bytes, with no room for a terminator, which is
    // why the string below is built with an explicit length.
    char text[12];
    render_hex(bytes, sizeof bytes, text);
    CHECK_EQ(std::string(text, 12), std::string("00090aabf0ff"));
}

}  // namespace

int main() {
    // Printed first so that the output shows whether the SHA-extension checks ran or were skipped,
    // since a skip does not count as a failure. The tests share only constants and create their
    // own engines and generators, so their order does not matter.
    std::printf("SHA extensions on this processor: %s\n", has_shani ? "yes" : "no");
    published_digests();
    padding_borders();
    paths_and_pieces_agree();
    compressions_agree();
    published_hmacs();
    hmac_keys_around_block_size();
    hex_rendering_is_lowercase();
    return check::report("test_hash_engines");
}
