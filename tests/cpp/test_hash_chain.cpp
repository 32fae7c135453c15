// hex_to_bytes against the C library's strtol, the choice of engine by name,
// and the HMAC chain built step by step from hmac_hex.
#include <cstdlib>
#include <string>
#include <vector>

#include "check.hpp"
#include "hashing/engines.hpp"
#include "hashing/hmac_chain.hpp"

using namespace morvane;

namespace {

// What strtol with base 16 makes of one piece, low eight bits.
char strtol_byte(std::string piece) { return static_cast<char>(std::strtol(piece.c_str(), nullptr, 16) & 0xff); }

void hex_to_bytes_reads_pieces_as_strtol() {
    // Every piece of one and of two bytes (a NUL inside ends strtol's reading).
    int mismatches = 0;
    for (int first = 0; first < 256; ++first) {
        std::string one(1, static_cast<char>(first));
        if (hex_to_bytes(one) != std::string(1, strtol_byte(one))) ++mismatches;
        for (int second = 0; second < 256; ++second) {
            std::string two{static_cast<char>(first), static_cast<char>(second)};
            if (hex_to_bytes(two) != std::string(1, strtol_byte(two))) ++mismatches;
        }
    }
    CHECK_EQ(mismatches, 0);

    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"0aFf", "\x0a\xff"},
        {"abc", "\xab\x0c"},
        {"zz", std::string(1, '\0')},
        {" 7", "\x07"},
        {"-1", "\xff"},
        {"0x", std::string(1, '\0')},
        {"", ""},
        {"+f-f", "\x0f\xf1"},
        {"1z2", "\x01\x02"},
    };
    for (const Case& c : cases) CHECK_EQ(hex_to_bytes(c.text), c.bytes);
    // Only each piece is read: "0x12" is the pieces "0x" and "12".
    CHECK_EQ(hex_to_bytes("0x12"), std::string("\x00\x12", 2));
}

void engine_names() {
    for (const char* name : {"SHA256", "sha256", "Sha256", "sHA256"}) CHECK(digest_kind_for_name(name) == DigestKind::sha256);
    for (const char* name : {"SHA1", "sha1", "Sha1"}) CHECK(digest_kind_for_name(name) == DigestKind::sha1);
    for (const char* name : {"MD5", "md5", "Md5"}) CHECK(digest_kind_for_name(name) == DigestKind::md5);
    // Every other name selects nothing: no quiet fall-back to MD5.
    for (std::string name : {std::string("SHA3"), std::string("SHA512"), std::string("sha-256"),
                             std::string("SHA 256"), std::string(""), std::string("SHA256\0", 7),
                             std::string("SHA1 "), std::string("SHA25"), std::string("MD5\0", 4)})
        CHECK(!digest_kind_for_name(name).has_value());
}

void short_lists_fail() {
    for (size_t size : {0u, 1u}) {
        const std::vector<std::string> data(size, "abc");
        CHECK(!hmac_chain(data, DigestKind::sha256).has_value());
    }
}

void chain_steps() {
    const std::vector<std::string> data = {"message", "0a1b2c", "ff", "zz00"};
    std::string r = hmac_hex<Sha1Engine>(data[0], data[1]);
    r = hmac_hex<Sha1Engine>(r, std::string("\x0a\x1b\x2c"));
    r = hmac_hex<Sha1Engine>(r, std::string("\xff"));
    r = hmac_hex<Sha1Engine>(r, std::string("\x00\x00", 2));
    CHECK(hmac_chain(data, DigestKind::sha1) == r);

    std::string two = hmac_hex<Md5Engine>(hmac_hex<Md5Engine>("m", "k"), std::string(1, '\0'));
    CHECK(hmac_chain({"m", "k"}, DigestKind::md5) == two);
    CHECK(hmac_chain({"k", "m"}, DigestKind::md5) != two);
    CHECK(hmac_chain({"m", "k"}, DigestKind::sha256).value_or("").size() == 64u);
}

}  // namespace

int main() {
    hex_to_bytes_reads_pieces_as_strtol();
    engine_names();
    short_lists_fail();
    chain_steps();
    return check::report("test_hash_chain");
}
