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

std::vector<std::string> scan_all(std::string_view data, std::string_view start, char end_mark) {
    std::vector<std::string> values;
    BetweenScanner scanner{data, start, end_mark};
    while (auto span = scanner.next()) {
        CHECK(span->begin <= span->end && span->end <= data.size());
        values.emplace_back(data.substr(span->begin, span->end - span->begin));
        if (values.size() > data.size() + 1) break;  // a runaway scan
    }
    return values;
}

using Values = std::vector<std::string>;

void documented_examples() {
    CHECK(scan_all("[[x]][[y]]", "[[", ']') == (Values{"x", "y"}));
    CHECK(scan_all("k=1;k=2;", "k=", ';') == (Values{"1", "2"}));
    CHECK(scan_all("k=;x;", "k=", ';') == (Values{";x"}));
    CHECK(scan_all("[[]]", "[[", ']') == (Values{"]"}));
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
        bool contained = !data.empty() && data.find(start) != std::string::npos;
        if (contains_bytes(data, start) != contained) ++mismatches;
    }
    CHECK_EQ(mismatches, 0);
}

void search_bounds() {
    constexpr auto npos = std::string_view::npos;
    CHECK_EQ(find_bytes("abcabc", 0, "bc"), 1u);
    CHECK_EQ(find_bytes("abcabc", 2, "bc"), 4u);
    CHECK_EQ(find_bytes("abcabc", 5, "bc"), npos);
    CHECK_EQ(find_bytes("abc", 4, "a"), npos);
    CHECK_EQ(find_bytes("abc", 3, ""), 3u);
    CHECK_EQ(find_bytes("ab", 0, "abc"), npos);
    CHECK(!contains_bytes("", ""));
    CHECK(contains_bytes("x", ""));
    CHECK(!contains_bytes("", "x"));
}

}  // namespace

int main() {
    documented_examples();
    matches_reference();
    search_bounds();
    return check::report("test_extract_scan");
}
