// The numbers behind the address and UUID texts that the recognisers accept,
// read without Python, so that the edge can build the objects from numbers.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace morvane {

// 32 lowercase-or-uppercase hex digits and a NUL: the 128-bit number of an
// IPv6 or UUID text, most significant digit first.
using HexDigits128 = std::array<char, 33>;

// The 32-bit number of a dotted IPv4 text ("192.168.0.1"): each field's
// decimal value (kept to its low eight bits) shifted in. Meant for texts that
// match the IPv4 recogniser; any other text gives some number, never a fault.
uint32_t ipv4_number(std::string_view text) noexcept;

// The eight colon-separated groups of an IPv6 text of one to four hex digits
// each ("FE80:0:0:0:0:0:0:1"), each right-aligned in four digits. Meant for
// texts that match the IPv6 recogniser; groups past the eighth and digits
// past the fourth of a group are ignored.
HexDigits128 ipv6_hex_digits(std::string_view text) noexcept;

// The 32 hex digits of a hyphenated UUID text, hyphens left out; missing
// digits read as 0 and digits past the 32nd are ignored.
HexDigits128 uuid_hex_digits(std::string_view text) noexcept;

}  // namespace morvane
