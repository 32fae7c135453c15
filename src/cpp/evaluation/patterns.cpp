#include "evaluation/patterns.hpp"

#include "common/bytes.hpp"

namespace morvane {
namespace {

constexpr bool is_hex_any_case(unsigned char c) noexcept {
    return is_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
}

constexpr bool is_hex_upper(unsigned char c) noexcept {
    return is_digit(c) || (c >= 'A' && c <= 'F');
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) noexcept {
    if (text.size() != lower_word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (ascii_lower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lower_word[i]))
            return false;
    return true;
}

}  // namespace

bool match_true(std::string_view text) noexcept {
    return equals_ignoring_case(text, "true") || equals_ignoring_case(text, "t");
}

bool match_false(std::string_view text) noexcept {
    return equals_ignoring_case(text, "false") || equals_ignoring_case(text, "f");
}

// The language: either [+-]?digits, or digits* (the empty text included); or
// an optional [+-]?digits, a point, then either digits* or a run R of bytes
// other than CR and LF that ends in "e-" followed by digits*.
bool match_number(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    if (p != end && (*p == '+' || *p == '-')) {
        ++p;
        if (p == end || !is_digit(*p)) return false;
    }
    while (p != end && is_digit(*p)) ++p;
    if (p == end) return true;
    if (*p != '.') return false;
    ++p;
    // After the point: the trailing digits are the last group; what stands
    // before them is either nothing or a run ending in "e-".
    const auto* tail = end;
    while (tail != p && is_digit(tail[-1])) --tail;
    if (tail == p) return true;
    if (tail - p < 2 || tail[-2] != 'e' || tail[-1] != '-') return false;
    for (const auto* q = p; q != tail - 2; ++q)
        if (*q == '\n' || *q == '\r') return false;
    return true;
}

bool match_uuid(std::string_view text) noexcept {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < 36; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!is_hex_any_case(c)) {
            return false;
        }
    }
    return uuid_version_and_variant(static_cast<unsigned char>(text[14]), static_cast<unsigned char>(text[19]));
}

// Four octets read in one pass: each of one to three digits, no leading
// zero, at most 255, joined by single points, nothing after the last.
bool match_ipv4(std::string_view text) noexcept {
    const size_t n = text.size();
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= n || text[i] != '.') return false;
            ++i;
        }
        const size_t start = i;
        unsigned value = 0;
        while (i < n && i - start < 4 && is_digit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        const size_t length = i - start;
        if (length == 0 || length > 3 || value > 255) return false;
        if (length > 1 && text[start] == '0') return false;
    }
    return i == n;
}

bool match_ipv6(std::string_view text) noexcept {
    size_t group_length = 0;
    int colons = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ':') {
            if (group_length == 0 || ++colons > 7) return false;
            group_length = 0;
        } else if (is_hex_upper(c)) {
            if (++group_length > 4) return false;
        } else {
            return false;
        }
    }
    return colons == 7 && group_length > 0;
}

}  // namespace morvane
