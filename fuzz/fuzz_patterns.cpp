// The six recognisers and the null-word test on any bytes: each accepts
// exactly the language of its pattern, checked against slow restatements
// (every split tried for the number pattern, field by field for the others),
// with no read past the end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "require.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/patterns.hpp"
#include "common/constants.hpp"

using namespace morvane;

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well; callers that need at least one digit test for emptiness
// themselves.
bool all_digits(std::string_view t) {
    for (char c : t)
        if (!digit(c)) return false;
    return true;
}

std::string lower(std::string_view t) {
    std::string s(t);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// ([+-]?\d[0-9]*)?
bool integer_part(std::string_view t) {
    if (t.empty()) return true;
    // Once a sign is dropped a digit must follow: "+7" passes and "+" fails, while the wholly
    // empty part was accepted above.
    if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
    return !t.empty() && all_digits(t);
}

// (\.(.*e-)?)?([0-9]*)? for the rest after the integer part.
bool point_part(std::string_view t) {
    if (all_digits(t)) return true;
    if (t.empty() || t[0] != '.') return false;
    t.remove_prefix(1);
    // Nothing needs to follow the point, so "." and "5." both count as numbers.
    if (all_digits(t)) return true;
    // ".*e-" then digits: any "e-" whose free run holds no line break.
    for (size_t k = 2; k <= t.size(); ++k) {
        if (t[k - 2] != 'e' || t[k - 1] != '-') continue;
        // The prefix only grows with k, so a line break found in it would be in every later one
        // too.
        if (t.substr(0, k - 2).find_first_of("\r\n") != std::string_view::npos) break;
        // A failed tail does not end the search: for "1e-e-5" after the point, k = 3 leaves "e-5",
        // which fails, and k = 5 leaves "5", which passes.
        if (all_digits(t.substr(k))) return true;
    }
    return false;
}

bool reference_number(std::string_view t) {
    // For "12.5" the splits at 0 and 1 fail and the one at 2 gives "12" and ".5". The empty text
    // passes at a = 0, since both parts may be empty.
    for (size_t a = 0; a <= t.size(); ++a)
        if (integer_part(t.substr(0, a)) && point_part(t.substr(a))) return true;
    return false;
}

std::vector<std::string_view> split(std::string_view t, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Running i up to t.size() pushes the last part, so an empty text gives one empty part and a
    // trailing separator adds an empty one, which the callers reject.
    for (size_t i = 0; i <= t.size(); ++i)
        if (i == t.size() || t[i] == separator) {
            parts.push_back(t.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

bool reference_ipv4(std::string_view t) {
    const auto parts = split(t, '.');
    if (parts.size() != 4) return false;
    for (std::string_view p : parts) {
        if (p.empty() || p.size() > 3 || !all_digits(p)) return false;
        if (p.size() > 1 && p[0] == '0') return false;
        // The checks above leave one to three digits, so stoi can neither throw nor overflow.
        if (std::stoi(std::string(p)) > 255) return false;
    }
    return true;
}

bool reference_ipv6(std::string_view t) {
    const auto parts = split(t, ':');
    if (parts.size() != 8) return false;
    for (std::string_view p : parts) {
        if (p.empty() || p.size() > 4) return false;
        // Only capital hex letters pass, and as empty groups are refused the "::" short form is
        // never accepted.
        for (char c : p)
            if (!digit(c) && !(c >= 'A' && c <= 'F')) return false;
    }
    return true;
}

bool reference_uuid(std::string_view t) {
    if (t.size() != 36) return false;
    const std::string s = lower(t);
    for (size_t i = 0; i < 36; ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!digit(c) && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    // Indexes 14 and 19 are the first characters of the third and fourth groups; s is lowercased,
    // so 'a' and 'b' cover the capitals too.
    return s[14] >= '0' && s[14] <= '5' && (s[19] == '0' || s[19] == '8' || s[19] == '9' || s[19] == 'a' || s[19] == 'b');
}

bool reference_null(std::string_view t) {
    std::string s(t);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s == "NA" || s == "NONE" || s == "NULL" || s == "UNDEFINED";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<char> owned(data, data + size);
    const std::string_view text(owned.data(), owned.size());
    const std::string folded = lower(text);
    require(match_true(text) == (folded == "true" || folded == "t"));
    require(match_false(text) == (folded == "false" || folded == "f"));
    require(match_uuid(text) == reference_uuid(text));
    require(match_ipv4(text) == reference_ipv4(text));
    std::string padded(text);
    padded.append("25.5.255.1.9.0.0.2.5.5.2.5.5.1.9");  // 32 bytes of digits and points after the text
    padded.append("-0123456789abcdef.");
    require(match_ipv4_padded(std::string_view(padded.data(), size), padded.data() + padded.size()) == reference_ipv4(text));
    require(match_uuid_padded(std::string_view(padded.data(), size), padded.data() + padded.size()) == reference_uuid(text));
    require(match_ipv6(text) == reference_ipv6(text));
    require(is_null_token(text) == reference_null(text));
    // The reference rescans the rest for every split, so its cost climbs steeply with length;
    // longer texts only run the matcher, without comparing its answer.
    if (size <= 512) require(match_number(text) == reference_number(text));
    else match_number(text);
    return 0;
}
