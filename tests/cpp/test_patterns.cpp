#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/patterns.hpp"
#include "common/constants.hpp"

using namespace morvane;

namespace {

// The IPv4 pattern restated over the parts between points.
bool plain_ipv4(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 4) return false;
    for (const std::string_view part : parts) {
        if (part.empty() || part.size() > 3) return false;
        unsigned value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if ((part.size() > 1 && part[0] == '0') || value > 255) return false;
    }
    return true;
}

// The matcher that reads 32 bytes from the text's start, with digits and
// points after the text.
bool ipv4_in_a_buffer(const std::string& text) {
    std::string buffer = text;
    for (size_t i = 0; i < 32; ++i) buffer += "1.9.0"[(text.size() + i) % 5];
    return match_ipv4_padded(std::string_view(buffer.data(), text.size()), buffer.data() + buffer.size());
}

// Every text of up to eight bytes over digits, points and one other byte,
// then longer ones from a fixed pseudo-random sequence; both matchers.
void ipv4_agrees_with_the_plain_pattern() {
    check::for_each_text("0125.9x", 0, 8, [](const std::string& text) {
        CHECK(match_ipv4(text) == plain_ipv4(text));
        CHECK(ipv4_in_a_buffer(text) == plain_ipv4(text));
        // The type decision relies on this instead of counting the points first.
        if (match_ipv4(text)) CHECK(std::count(text.begin(), text.end(), '.') == 3);
    });
    const std::string long_alphabet = "0123456789....";
    uint64_t state = 99;
    std::string text;
    for (size_t round = 0; round < 200000; ++round) {
        state = check::next_state(state);
        const size_t length = 7 + static_cast<size_t>((state >> 33) % 12);
        text.clear();
        for (size_t i = 0; i < length; ++i) {
            state = check::next_state(state);
            text += long_alphabet[(state >> 35) % long_alphabet.size()];
        }
        CHECK(match_ipv4(text) == plain_ipv4(text));
        CHECK(ipv4_in_a_buffer(text) == plain_ipv4(text));
    }
    // Near-addresses: octets up to 299, some with a leading zero, a byte
    // sometimes changed, so that the 1-to-3-digit and 255 limits are met often.
    const std::string mutations = "0129.x5";
    size_t accepted = 0;
    for (size_t round = 0; round < 200000; ++round) {
        text.clear();
        for (size_t part = 0; part < 4; ++part) {
            state = check::next_state(state);
            if (part > 0) text += '.';
            if ((state >> 40) % 8 == 0) text += '0';
            text += std::to_string((state >> 20) % 300);
        }
        state = check::next_state(state);
        if ((state >> 30) % 4 == 0) text[(state >> 36) % text.size()] = mutations[(state >> 45) % mutations.size()];
        CHECK(match_ipv4(text) == plain_ipv4(text));
        CHECK(ipv4_in_a_buffer(text) == plain_ipv4(text));
        accepted += match_ipv4(text);
    }
    CHECK(accepted > 50000);
}

// The matcher that reads 48 bytes from the text's start agrees with the
// byte loop on UUIDs with one byte changed to a byte that some rule refuses
// or allows.
void uuid_matchers_agree() {
    uint64_t state = 41;
    const std::string bytes = std::string("0189abfABFgG-_: \x10\x19\xc1\xe6", 20);
    for (size_t round = 0; round < 100000; ++round) {
        std::string buffer = "123e4567-e89b-12d3-a456-426614174000";
        state = check::next_state(state);
        if ((state >> 20) % 8 != 0) buffer[(state >> 30) % 36] = bytes[(state >> 45) % bytes.size()];
        const bool expected = match_uuid(buffer);
        buffer += "-0123456789abcdef";
        CHECK(match_uuid_padded(std::string_view(buffer.data(), 36), buffer.data() + buffer.size()) == expected);
        CHECK(!match_uuid_padded(std::string_view(buffer.data(), 37), buffer.data() + buffer.size()));
    }
}

}  // namespace

int main() {
    CHECK(match_true("TRUE") && match_true("True") && match_true("t"));
    CHECK(!match_true("tru") && !match_true("truth") && !match_true(""));
    CHECK(match_false("fAlSe") && match_false("F") && !match_false("fals"));

    for (const char* yes : {"12", "-3", "+4", "1.5", ".5", "5.", "1.5e-3", "1.xe-3", "", "12.e-e-3", "."})
        CHECK(match_number(yes));
    for (const char* no : {"1e-5", "1.5E-3", "1.5e3", "-.5", "1.2.3", " 1", "12\n", "+", "1.\ne-3"})
        CHECK(!match_number(no));
    CHECK(match_number(std::string_view("1.\0e-3", 6)));  // NUL is an ordinary byte

    uuid_matchers_agree();
    CHECK(match_uuid("123e4567-e89b-12d3-a456-426614174000"));
    CHECK(match_uuid("123E4567-E89B-52D3-B456-426614174000"));
    CHECK(!match_uuid("123e4567-e89b-62d3-a456-426614174000"));
    CHECK(!match_uuid("123e4567-e89b-a2d3-a456-426614174000"));

    CHECK(match_ipv4("0.0.0.0") && match_ipv4("255.255.255.255") && match_ipv4("1.2.3.4"));
    CHECK(!match_ipv4("256.1.1.1") && !match_ipv4("01.1.1.1") && !match_ipv4("1.2.3") && !match_ipv4("1.2.3.4."));

    CHECK(!match_ipv4("1.2.3.0004") && !match_ipv4("1..2.3") && !match_ipv4(".1.2.3"));
    ipv4_agrees_with_the_plain_pattern();

    CHECK(match_ipv6("FE80:0:0:0:0:0:0:1"));
    // An accepted IPv6 text has exactly seven colons (the type decision relies on it).
    check::for_each_text("0:", 13, 17, [](const std::string& text) {
        if (match_ipv6(text)) CHECK(std::count(text.begin(), text.end(), ':') == 7);
    });
    CHECK(!match_ipv6("fe80:0:0:0:0:0:0:1") && !match_ipv6("FE80::1") && !match_ipv6("1:2:3:4:5:6:7:8:"));

    CHECK(is_null_token("nOnE") && is_null_token("undefined") && is_null_token("Na"));
    CHECK(!is_null_token("NONE ") && !is_null_token("N A") && !is_null_token("") && !is_null_token("nil"));
    // The refusal by length and first byte agrees with the comparison itself.
    check::for_each_text("nNaAuLl", 0, 5,
                         [](const std::string& text) { CHECK(is_null_token(text) == equals_null_token(text)); });
    check::for_each_text("nNoOeEuUlLaAxb@`", 2, 4,
                         [](const std::string& text) { CHECK(is_null_token(text) == equals_null_token(text)); });
    std::string pair(2, '\0');
    for (int first = 0; first < 256; ++first) {
        pair[0] = static_cast<char>(first);
        for (const char second : {'a', 'A', 'x'}) {
            pair[1] = second;
            CHECK(is_null_token(pair) == equals_null_token(pair));
        }
    }
    for (const std::string& text : {std::string("undefined"), std::string("UNDEFINEd"), std::string("undefine"), std::string(63, 'A'), std::string(64, 'A'),
                                    std::string(200, 'N')})
        CHECK(is_null_token(text) == equals_null_token(text));
    return check::report("patterns");
}
