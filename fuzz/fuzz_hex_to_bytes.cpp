// hex_to_bytes on any bytes against strtol(piece, nullptr, 16) on every
// two-character piece (the C library itself as the reference); the digest
// name choice against whole-name ASCII upper-casing; and hmac_chain against
// the chain spelled out with hmac_hex over texts cut from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "require.hpp"
#include "hashing/engines.hpp"
#include "hashing/hmac_chain.hpp"

using namespace morvane;

namespace {

std::string reference_hex_to_bytes(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string piece = text.substr(i, 2);  // strtol stops at a NUL byte, as it should
        bytes.push_back(static_cast<char>(std::strtol(piece.c_str(), nullptr, 16) & 0xff));
    }
    return bytes;
}

std::optional<DigestKind> reference_kind(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name == "SHA256") return DigestKind::sha256;
    if (name == "SHA1") return DigestKind::sha1;
    if (name == "MD5") return DigestKind::md5;
    return std::nullopt;
}

template <class Engine>
std::string reference_chain(const std::vector<std::string>& data) {
    std::string r = hmac_hex<Engine>(data[0], data[1]);
    for (size_t i = 1; i < data.size(); ++i) r = hmac_hex<Engine>(r, reference_hex_to_bytes(data[i]));
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string whole(reinterpret_cast<const char*>(data), size);
    const std::string bytes = hex_to_bytes(whole);
    require(bytes.size() == (size + 1) / 2);
    require(bytes == reference_hex_to_bytes(whole));

    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(8);
    const std::optional<DigestKind> named = digest_kind_for_name(name);
    require(named == reference_kind(name));
    const DigestKind kind = named.value_or(DigestKind::md5);
    std::vector<std::string> texts;
    const size_t count = input.ConsumeIntegralInRange<size_t>(0, 5);
    for (size_t i = 0; i < count; ++i) texts.push_back(input.ConsumeRandomLengthString(100));
    const auto chained = hmac_chain(texts, kind);
    if (texts.size() < 2) {
        require(!chained);
        return 0;
    }
    require(chained.has_value());
    const std::string expected = kind == DigestKind::sha256 ? reference_chain<Sha256Engine>(texts)
                                 : kind == DigestKind::sha1 ? reference_chain<Sha1Engine>(texts)
                                                            : reference_chain<Md5Engine>(texts);
    require(*chained == expected);
    return 0;
}
