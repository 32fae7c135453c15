// The byte searches behind extract_between and apply_match, against slow
// obviously-correct versions over small alphabets.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "extract/byte_search.hpp"
#include "reference_extract.hpp"

using namespace morvane;

namespace {

// Drains the scanner until next() returns no span and copies each value out, so that a test can
// compare whole lists. A span is a half-open range of offsets into data, and begin == end is a
// valid empty value.
std::vector<std::string> scan_all(std::string_view data, std::string_view start, char end_mark) {
    std::vector<std::string> values;
    BetweenScanner scanner{data, start, end_mark};
    while (auto span = scanner.next()) {
        CHECK(span->begin <= span->end && span->end <= data.size());
        values.emplace_back(data.substr(span->begin, span->end - span->begin));
        // A scan that stopped advancing would never end. The break leaves an over-long list for
        // the caller's comparison instead of a hang.
        if (values.size() > data.size() + 1) break;  // a runaway scan
    }
    return values;
}

using Values = std::vector<std::string>;

void documented_examples() {
    CHECK(scan_all("[[x]][[y]]", "[[", ']') == (Values{"x", "y"}));
    CHECK(scan_all("k=1;k=2;", "k=", ';') == (Values{"1", "2"}));
    // The byte right after the start text belongs to the value even when it is the end mark. Here
    // the value begins at offset 2, on a ';', and ends at the next one, offset 4, giving ";x".
    CHECK(scan_all("k=;x;", "k=", ';') == (Values{";x"}));
    CHECK(scan_all("[[]]", "[[", ']') == (Values{"]"}));
    // Without an end mark a value runs to the end of the data, yet later starts inside it still
    // count: starts at 0, 1 and 2 give the ranges 1-3, 2-3 and 3-3.
    CHECK(scan_all("aaa", "a", ';') == (Values{"aa", "a", ""}));
    CHECK(scan_all("k=12", "k=", ';') == (Values{"12"}));
    CHECK(scan_all("", "k", ';').empty());
    CHECK(scan_all("abc", "x", ';').empty());
    CHECK(scan_all("abc", "", ';').empty());  // an empty start text ends at once
    // NUL bytes are ordinary bytes, in the data, the start text and as end mark.
    const std::string data("a\0b=1\0c\0b=2", 11);
    CHECK(scan_all(data, std::string_view("\0b=", 3), '\0') == (Values{std::string("1"), std::string("2")}));
}

void matches_reference() {
    std::mt19937 random(11);
    // Four letters and start texts of at most three bytes make matches, overlaps, empty starts and
    // end marks inside the start text frequent.
    const char alphabet[] = {'a', 'b', ';', '\0'};
    auto random_text = [&](size_t max_length) {
        std::string text(std::uniform_int_distribution<size_t>(0, max_length)(random), 'a');
        for (char& c : text) c = alphabet[random() % 4];
        return text;
    };
    int mismatches = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::string data = random_text(24);
        std::string start = random_text(3);
        char end_mark = alphabet[random() % 4];
        if (scan_all(data, start, end_mark) != reference_scan(data, start, end_mark)) ++mismatches;
        // Empty data contains nothing, not even the empty text, whereas std::string::find would
        // report a match at 0.
        bool contained = !data.empty() && data.find(start) != std::string::npos;
        if (contains_bytes(data, start) != contained) ++mismatches;
    }
    CHECK_EQ(mismatches, 0);
}

void search_bounds() {
    constexpr auto npos = std::string_view::npos;
    CHECK_EQ(find_bytes("abcabc", 0, "bc"), 1u);
    CHECK_EQ(find_bytes("abcabc", 2, "bc"), 4u);
    // Results are offsets from the beginning of the data, not from the starting position. A start
    // beyond the end finds nothing, but an empty needle is still found exactly at the end.
    CHECK_EQ(find_bytes("abcabc", 5, "bc"), npos);
    CHECK_EQ(find_bytes("abc", 4, "a"), npos);
    CHECK_EQ(find_bytes("abc", 3, ""), 3u);
    CHECK_EQ(find_bytes("ab", 0, "abc"), npos);
    CHECK(!contains_bytes("", ""));
    CHECK(contains_bytes("x", ""));
    CHECK(!contains_bytes("", "x"));
}

}  // namespace

// Data whose needle's first byte is everywhere: the search leaves its
// first-byte scan for the linear search part-way and still finds the same
// places as std::string_view::find, from every start.
void common_first_byte() {
    const size_t npos = std::string_view::npos;
    std::string data(200000, 'a');
    data += "ab";
    const std::string_view view(data);
    // The only match is at 199999, and every position before it also begins with 'a'.
    CHECK_EQ(find_bytes(view, 0, "aab"), view.find("aab"));
    CHECK_EQ(find_bytes(view, 150000, std::string(300, 'a') + "b"), view.find(std::string(300, 'a') + "b", 150000));
    CHECK_EQ(find_bytes(view, 0, "ac"), npos);
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t size = rng() % 20000;
        for (size_t i = 0; i < size; ++i) text += rng() % 50 ? 'a' : "bc"[rng() % 2];
        std::string needle(1 + rng() % 40, 'a');
        // The overwritten byte may become 'a' again, so some needles are all 'a' and match often,
        // while others hinge on one rare byte.
        needle[rng() % needle.size()] = "abc"[rng() % 3];
        const size_t from = text.empty() ? 0 : rng() % (text.size() + 1);
        CHECK_EQ(find_bytes(text, from, needle), std::string_view(text).find(needle, from));
    }
}

int main() {
    common_first_byte();
    documented_examples();
    matches_reference();
    search_bounds();
    return check::report("test_extract_scan");
}
