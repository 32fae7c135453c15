// The digest engines on any bytes: MD5, SHA-1 and SHA-256 fed at once equal
// the same engines fed in pieces split where the input says (empty pieces and
// block-straddling pieces included); the portable and the SHA-extension
// compression give the same SHA-1 and SHA-256 digests (when the processor has
// the extensions); and hmac_hex equals the HMAC spelled out with one-shot
// digests of the padded key blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "require.hpp"
#include "hashing/compress.hpp"
#include "hashing/engines.hpp"

using namespace morvane;

namespace {

template <class Engine>
std::string one_shot(const std::string& message) {
    Engine engine;
    engine.update(message);
    return engine.hex_digest();
}

template <class Engine>
std::string in_pieces(const std::string& message, const std::vector<size_t>& cuts) {
    Engine engine;
    size_t at = 0;
    for (size_t cut : cuts) {
        const size_t length = std::min(cut, message.size() - at);
        engine.update(message.data() + at, length);
        at += length;
    }
    engine.update(message.data() + at, message.size() - at);
    return engine.hex_digest();
}

// HMAC straight from its definition: H((K ^ opad) || H((K ^ ipad) || m)).
template <class Engine>
std::string reference_hmac(const std::string& message, const std::string& key) {
    std::string block = key.size() > Engine::block_size ? std::string() : key;
    if (key.size() > Engine::block_size) {
        Engine engine;
        engine.update(key);
        uint8_t digest[Engine::digest_size];
        engine.finish(digest);
        block.assign(reinterpret_cast<const char*>(digest), Engine::digest_size);
    }
    block.resize(Engine::block_size, '\0');
    std::string inner_key = block, outer_key = block;
    for (char& c : inner_key) c = static_cast<char>(c ^ 0x36);
    for (char& c : outer_key) c = static_cast<char>(c ^ 0x5c);
    Engine inner;
    inner.update(inner_key + message);
    uint8_t inner_digest[Engine::digest_size];
    inner.finish(inner_digest);
    Engine outer;
    outer.update(outer_key + std::string(reinterpret_cast<const char*>(inner_digest), Engine::digest_size));
    return outer.hex_digest();
}

template <class Engine>
void check_engine(const std::string& message, const std::vector<size_t>& cuts, const std::string& key) {
    const std::string whole = one_shot<Engine>(message);
    require(whole.size() == 2 * Engine::digest_size);
    require(whole.find_first_not_of("0123456789abcdef") == std::string::npos);
    require(in_pieces<Engine>(message, cuts) == whole);
    require(hmac_hex<Engine>(message, key) == reference_hmac<Engine>(message, key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<size_t> cuts;
    const size_t cut_count = input.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < cut_count; ++i) cuts.push_back(input.ConsumeIntegralInRange<size_t>(0, 200));
    const std::string key = input.ConsumeRandomLengthString(160);
    const std::string message = input.ConsumeRemainingBytesAsString();

    check_engine<Md5Engine>(message, cuts, key);
    check_engine<Sha1Engine>(message, cuts, key);
    check_engine<Sha256Engine>(message, cuts, key);

    using Sha1Portable = DigestEngine<Sha1Algorithm, sha1_compress_portable>;
    using Sha256Portable = DigestEngine<Sha256Algorithm, sha256_compress_portable>;
    require(in_pieces<Sha1Portable>(message, cuts) == one_shot<Sha1Engine>(message));
    require(in_pieces<Sha256Portable>(message, cuts) == one_shot<Sha256Engine>(message));
    if (cpu_has_sha_extensions()) {
        using Sha1Extension = DigestEngine<Sha1Algorithm, sha1_compress_shani>;
        using Sha256Extension = DigestEngine<Sha256Algorithm, sha256_compress_shani>;
        require(in_pieces<Sha1Extension>(message, cuts) == one_shot<Sha1Portable>(message));
        require(in_pieces<Sha256Extension>(message, cuts) == one_shot<Sha256Portable>(message));
    }
    return 0;
}
