/*
 * Maps a digest name to a DigestKind and runs a chain of HMACs in which the hex text of one step
 * is the message of the next. hmac_chain builds views of its strings and hands them to
 * hmac_chain_of_views, which checks the length, turns the kind into an engine type once and leaves
 * the loop to chain_with. Keys after the first step pass through hex_to_bytes, which decodes them
 * two characters at a time with read_hex_piece. No state is kept between calls.
 */
#include "hashing/hmac_chain.hpp"

#include "hashing/engines.hpp"
#include "common/bytes.hpp"

namespace morvane {
namespace {

// Only `name` is folded, so `upper` must already be in upper case.
bool equals_upper_cased(std::string_view name, std::string_view upper) noexcept {
    if (name.size() != upper.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (ascii_upper(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(upper[i])) return false;
    return true;
}

constexpr bool is_strtol_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// strtol(piece, nullptr, 16) for a piece of at most two characters, low byte.
uint8_t read_hex_piece(std::string_view piece) noexcept {
    size_t i = 0;
    while (i < piece.size() && is_strtol_space(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    if (i + 2 < piece.size() && piece[i] == '0' && (piece[i + 1] == 'x' || piece[i + 1] == 'X') &&
        hex_value(piece[i + 2]) >= 0)
        i += 2;
    unsigned value = 0;
    // Stops at the first character that is no hex digit: "4g" gives 4 and "g4" gives 0, so bad
    // text never fails.
    for (; i < piece.size() && hex_value(piece[i]) >= 0; ++i) value = value * 16 + static_cast<unsigned>(hex_value(piece[i]));
    // Unsigned wrap-around keeps this defined: "-1" becomes 0xffffffff, whose low byte is 0xff.
    if (negative) value = 0u - value;
    return static_cast<uint8_t>(value & 0xff);
}

template <class Engine>
std::string chain_with(const std::vector<std::string_view>& data) {
    std::string result = hmac_hex<Engine>(data[0], data[1]);
    // Starts at 1, not 2: data[1] is a key twice, first as raw text, then decoded from hex. Two
    // texts therefore take two HMACs.
    for (size_t i = 1; i < data.size(); ++i) result = hmac_hex<Engine>(result, hex_to_bytes(data[i]));
    return result;
}

}  // namespace

std::optional<DigestKind> digest_kind_for_name(std::string_view name) noexcept {
    if (equals_upper_cased(name, "SHA256")) return DigestKind::sha256;
    if (equals_upper_cased(name, "SHA1")) return DigestKind::sha1;
    if (equals_upper_cased(name, "MD5")) return DigestKind::md5;
    return std::nullopt;
}

std::string hex_to_bytes(std::string_view text) {
    std::string bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (size_t i = 0; i < text.size(); i += 2) bytes.push_back(static_cast<char>(read_hex_piece(text.substr(i, 2))));
    return bytes;
}

std::optional<std::string> hmac_chain(const std::vector<std::string>& data, DigestKind kind) {
    // The views borrow from `data`, which outlives this call.
    return hmac_chain_of_views(std::vector<std::string_view>(data.begin(), data.end()), kind);
}

std::optional<std::string> hmac_chain_of_views(const std::vector<std::string_view>& data, DigestKind kind) {
    // The first step reads d0 and d1.
    if (data.size() < 2) return std::nullopt;
    switch (kind) {
        case DigestKind::sha256: return chain_with<Sha256Engine>(data);
        case DigestKind::sha1: return chain_with<Sha1Engine>(data);
        case DigestKind::md5: break;
    }
    return chain_with<Md5Engine>(data);
}

}  // namespace morvane
