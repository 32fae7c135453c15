// The numbers read from address and UUID texts for building their objects.
#include <string>

#include "check.hpp"
#include "evaluation/address_number.hpp"

using namespace morvane;

namespace {

// Built from a bare pointer, so the digits must be followed by a zero byte, which ends the text.
std::string digits_of(const HexDigits128& digits) { return std::string(digits.data()); }

void ipv4() {
    // The first part lands in the highest byte: 192, 168, 0, 1 are C0, A8, 00, 01.
    CHECK_EQ(ipv4_number("192.168.0.1"), uint32_t{0xC0A80001u});
    CHECK_EQ(ipv4_number("0.0.0.0"), uint32_t{0});
    CHECK_EQ(ipv4_number("255.255.255.255"), uint32_t{0xFFFFFFFFu});
    CHECK_EQ(ipv4_number("1.2.3.4"), uint32_t{0x01020304u});
    // Texts the recogniser refuses still give a number without reading past the end.
    (void)ipv4_number("");
    (void)ipv4_number("99999999999999999999.");
}

void ipv6() {
    CHECK_EQ(digits_of(ipv6_hex_digits("FE80:0:0:0:0:0:0:1")), std::string("FE800000000000000000000000000001"));
    // Each group is padded on the left to four digits, so A becomes 000A, and letters keep their
    // case.
    CHECK_EQ(digits_of(ipv6_hex_digits("1:22:333:4444:A:BB:CCC:DDDD")),
             std::string("000100220333444400"
                         "0A00BB0CCCDDDD"));
    CHECK_EQ(digits_of(ipv6_hex_digits("")), std::string(32, '0'));
    CHECK_EQ(digits_of(ipv6_hex_digits(":::::::::::12345")).size(), size_t{32});
}

void uuid() {
    CHECK_EQ(digits_of(uuid_hex_digits("12345678-1234-5678-9abc-DEF012345678")),
             std::string("12345678123456789abcDEF012345678"));
    // Missing digits are zeros on the right here, unlike the left padding of an IPv6 group.
    CHECK_EQ(digits_of(uuid_hex_digits("12")), std::string("12") + std::string(30, '0'));
}

}  // namespace

int main() {
    ipv4();
    ipv6();
    uuid();
    return check::report("address_number");
}
