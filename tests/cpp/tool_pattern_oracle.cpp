// Reads texts, one per line in hex, and prints for each the whole-text match
// results of the six recognisers as six 0/1 characters (true, false, number,
// uuid, ipv4, ipv6). Python tests compare them with equivalent re patterns.
#include <cstdio>
#include <iostream>
#include <string>

#include "evaluation/patterns.hpp"

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line, text, out;
    while (std::getline(std::cin, line)) {
        text.clear();
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            text.push_back(static_cast<char>(hex_value(line[i]) * 16 + hex_value(line[i + 1])));
        out += morvane::match_true(text) ? '1' : '0';
        out += morvane::match_false(text) ? '1' : '0';
        out += morvane::match_number(text) ? '1' : '0';
        out += morvane::match_uuid(text) ? '1' : '0';
        out += morvane::match_ipv4(text) ? '1' : '0';
        out += morvane::match_ipv6(text) ? '1' : '0';
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
