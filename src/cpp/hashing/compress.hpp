// The compression functions of MD5, SHA-1 and SHA-256 over whole 64-byte
// blocks, and the run-time choice between the portable code and the
// processor's SHA extensions.
#pragma once
#include <cstddef>
#include <cstdint>

namespace morvane {

// Every compression function runs `count` consecutive 64-byte blocks starting
// at `blocks` through the chaining value `state`. `blocks` need not be aligned.
using CompressFunction = void (*)(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;

void md5_compress(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;

// SHA-1 and SHA-256 have two implementations each: the portable one, which
// runs anywhere, and one built on the x86 SHA extensions, which may only be
// called when cpu_has_sha_extensions() is true. The plain names pick the
// faster one that this processor can run.
void sha1_compress(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;
void sha1_compress_portable(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;
void sha1_compress_shani(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;

void sha256_compress(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;
void sha256_compress_portable(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;
void sha256_compress_shani(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;

// True when the processor offers the SHA extensions together with the SSSE3
// and SSE4.1 instructions the SHA-extension code also uses. Always false off
// x86. A pure function of the processor: every call gives the same answer.
bool cpu_has_sha_extensions() noexcept;

}  // namespace morvane
