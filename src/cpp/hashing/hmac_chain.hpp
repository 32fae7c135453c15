// The HMAC chain over a list of texts and the reading of its hexadecimal keys.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// clang-format off
enum class DigestKind : uint8_t { md5, sha1, sha256 };
// clang-format on

// "SHA256", "SHA1" and "MD5" in any ASCII case; no engine for any other name
// (the empty one included). The whole name is compared.
std::optional<DigestKind> digest_kind_for_name(std::string_view name) noexcept;

// One byte per piece of two characters (the last piece of an odd-length text
// is one character), each piece read as strtol reads base 16: leading white
// space, a sign, a 0x prefix, then hex digits up to the first other
// character; no digit reads as 0. The low eight bits of the number are kept.
std::string hex_to_bytes(std::string_view text);

// r = HMAC(message d0, key d1); then for i = 1 .. n-1: r = HMAC(message r,
// key hex_to_bytes(di)). Returns the last r as lowercase hex text, or nothing
// for fewer than two texts.
std::optional<std::string> hmac_chain(const std::vector<std::string>& data, DigestKind kind);

// The same chain over views of texts held elsewhere.
std::optional<std::string> hmac_chain_of_views(const std::vector<std::string_view>& data, DigestKind kind);

}  // namespace morvane
