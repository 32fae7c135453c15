// The text hash and the distinct counter: exact counts against a set of the
// texts up to the limit, estimates within 3% beyond it, and the same state
// however the texts are cut into pieces and the pieces merged.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check.hpp"
#include "stats/distinct_counter.hpp"
#include "stats/text_hash.hpp"

using namespace morvane;

namespace {

using check::Random;

// The i-th text of a family of distinct texts of mixed lengths and kinds.
std::string generated_text(uint64_t i) {
    switch (i % 4) {
        case 0: return std::to_string(i);
        case 1: return "user-" + std::to_string(i * 7919) + "@example.org";
        case 2: return std::to_string(i / 1000) + "." + std::to_string(i % 1000);
        default: return std::string(i % 50, 'x') + std::to_string(i);
    }
}

DistinctCounter count_texts(const std::vector<std::string>& texts, size_t begin, size_t end) {
    DistinctCounter counter;
    for (size_t i = begin; i < end; ++i) add_hash(counter, text_hash(texts[i]));
    return counter;
}

bool same_state(const DistinctCounter& a, const DistinctCounter& b) {
    const DistinctCount ca = distinct_count(a), cb = distinct_count(b);
    return a.registers == b.registers && exact_hashes(a) == exact_hashes(b) && ca.count == cb.count &&
           ca.exact == cb.exact;
}

// The texts cut at random points into pieces, each counted alone, then the
// pieces merged in a random order, two at a time, into one.
DistinctCounter count_in_pieces(const std::vector<std::string>& texts, Random& random, size_t pieces) {
    std::vector<size_t> cuts = {0, texts.size()};
    for (size_t k = 1; k < pieces; ++k) cuts.push_back(random.below(texts.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<DistinctCounter> counters;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) counters.push_back(count_texts(texts, cuts[k], cuts[k + 1]));
    while (counters.size() > 1) {
        const size_t a = random.below(counters.size());
        size_t b = random.below(counters.size() - 1);
        if (b >= a) ++b;
        merge(counters[a], counters[b]);
        counters.erase(counters.begin() + static_cast<std::ptrdiff_t>(b));
    }
    return counters[0];
}

void test_hash_depends_on_every_byte_and_the_length() {
    // Every one-bit change of texts of 0 to 100 bytes changes the hash, and
    // no two of the texts and their changes share one.
    std::set<uint64_t> seen;
    size_t made = 0;
    std::string text;
    for (size_t length = 0; length <= 100; ++length) {
        text.assign(length, '\0');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
        seen.insert(text_hash(text));
        ++made;
        for (size_t i = 0; i < length; ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string changed = text;
                changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
                seen.insert(text_hash(changed));
                ++made;
            }
        }
    }
    CHECK_EQ(seen.size(), made);
    // Zero bytes of different counts differ.
    CHECK(text_hash(std::string(1, '\0')) != text_hash(std::string(2, '\0')));
    CHECK(text_hash("") != text_hash(std::string(1, '\0')));
    // The same bytes at any address give the same hash.
    const std::string source = "2021-03-04T05:06:07.250+01:00 and some more text to cross 48 bytes";
    for (size_t length = 0; length <= source.size(); ++length) {
        const uint64_t expected = text_hash(std::string_view(source).substr(0, length));
        for (size_t shift = 1; shift < 8; ++shift) {
            std::string moved(shift, '#');
            moved += source.substr(0, length);
            CHECK_EQ(text_hash(std::string_view(moved).substr(shift)), expected);
        }
    }
}

void test_hash_collisions_are_absent_among_millions() {
    std::vector<uint64_t> hashes;
    const uint64_t count = 2000000;
    hashes.reserve(count);
    for (uint64_t i = 0; i < count; ++i) hashes.push_back(text_hash(generated_text(i)));
    std::sort(hashes.begin(), hashes.end());
    CHECK(std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end());
    CHECK(hashes.front() != 0);
}

void test_exact_counts_up_to_the_limit() {
    Random random{7};
    for (const size_t distinct : {size_t{0}, size_t{1}, size_t{13}, size_t{5000}, size_t{9999}, size_t{10000},
                                  size_t{10001}, size_t{12000}}) {
        // Each text three times on average, in a shuffled order.
        std::vector<std::string> texts;
        for (size_t i = 0; i < distinct; ++i) {
            const size_t copies = 1 + random.below(5);
            for (size_t c = 0; c < copies; ++c) texts.push_back(generated_text(i + 1000000));
        }
        for (size_t i = texts.size(); i > 1; --i) std::swap(texts[i - 1], texts[random.below(i)]);
        const std::set<std::string> reference(texts.begin(), texts.end());
        CHECK_EQ(reference.size(), distinct);
        const DistinctCounter whole = count_texts(texts, 0, texts.size());
        const DistinctCount count = distinct_count(whole);
        CHECK_EQ(count.exact, distinct <= exact_distinct_limit);
        if (count.exact) CHECK_EQ(count.count, distinct);
        else CHECK(count.count > exact_distinct_limit);
        // The set never passes 16,384 slots, and is given back when the
        // counter starts estimating.
        CHECK(whole.slots.size() <= 16384);
        if (!count.exact) CHECK(whole.slots.capacity() == 0 && whole.registers.size() == distinct_registers);
        for (const size_t pieces : {size_t{2}, size_t{3}, size_t{17}}) CHECK(same_state(count_in_pieces(texts, random, pieces), whole));
    }
}

// add_hash says a hash is new exactly when the set lacks it, while exact.
void test_add_hash_tells_new_hashes() {
    DistinctCounter counter;
    for (uint64_t i = 0; i < exact_distinct_limit; ++i) CHECK(add_hash(counter, text_hash(generated_text(i))));
    for (uint64_t i = 0; i < exact_distinct_limit; i += 97) CHECK(!add_hash(counter, text_hash(generated_text(i))));
    CHECK(add_hash(counter, text_hash("one more")));
    CHECK(!counter.registers.empty());
    CHECK(add_hash(counter, text_hash("one more")));  // an estimating counter cannot tell
}

// Two exact counters whose union passes the limit merge into an estimate;
// exact and estimating counters merge in both directions alike.
void test_merges_across_the_limit() {
    std::vector<std::string> texts;
    for (uint64_t i = 0; i < 30000; ++i) texts.push_back(generated_text(i));
    const DistinctCounter whole = count_texts(texts, 0, texts.size());
    const DistinctCounter first = count_texts(texts, 0, 6000), second = count_texts(texts, 4000, 11000);
    CHECK(distinct_count(first).exact && distinct_count(second).exact);
    DistinctCounter joined = first;
    merge(joined, second);
    CHECK(!distinct_count(joined).exact);
    CHECK(same_state(joined, count_texts(texts, 0, 11000)));
    const DistinctCounter big = count_texts(texts, 5000, 30000), small = count_texts(texts, 0, 5000);
    DistinctCounter small_first = small, big_first = big;
    merge(small_first, big);
    merge(big_first, small);
    CHECK(same_state(small_first, whole));
    CHECK(same_state(big_first, whole));
    // Merging a counter into a copy of itself changes nothing.
    DistinctCounter again = whole;
    merge(again, whole);
    CHECK(same_state(again, whole));
    DistinctCounter exact_again = small;
    merge(exact_again, small);
    CHECK(same_state(exact_again, small));
}

void test_estimates_within_three_percent() {
    for (const uint64_t distinct : {uint64_t{10001}, uint64_t{20000}, uint64_t{50000}, uint64_t{100000},
                                    uint64_t{1000000}}) {
        DistinctCounter counter;
        for (uint64_t i = 0; i < distinct; ++i) add_hash(counter, text_hash(generated_text(i + 77)));
        const DistinctCount count = distinct_count(counter);
        const double error = std::fabs(static_cast<double>(count.count) - static_cast<double>(distinct)) /
                             static_cast<double>(distinct);
        std::printf("distinct %llu: estimate %llu (%.2f%%)\n", static_cast<unsigned long long>(distinct),
                    static_cast<unsigned long long>(count.count), 100 * error);
        CHECK(!count.exact);
        CHECK(error < 0.03);
    }
}

// 10^5 and 10^6 texts, with repeats, in random pieces merged in random
// groupings: the very registers of the whole.
void test_estimates_do_not_depend_on_the_cut() {
    Random random{2024};
    for (const uint64_t distinct : {uint64_t{100000}, uint64_t{1000000}}) {
        std::vector<std::string> texts;
        texts.reserve(distinct + distinct / 4);
        for (uint64_t i = 0; i < distinct; ++i) texts.push_back(generated_text(i * 3 + 1));
        for (uint64_t i = 0; i < distinct / 4; ++i) texts.push_back(texts[random.below(distinct)]);
        for (size_t i = texts.size(); i > 1; --i) std::swap(texts[i - 1], texts[random.below(i)]);
        const DistinctCounter whole = count_texts(texts, 0, texts.size());
        for (const size_t pieces : {size_t{2}, size_t{9}, size_t{64}}) CHECK(same_state(count_in_pieces(texts, random, pieces), whole));
    }
}

}  // namespace

int main() {
    test_hash_depends_on_every_byte_and_the_length();
    test_hash_collisions_are_absent_among_millions();
    test_exact_counts_up_to_the_limit();
    test_add_hash_tells_new_hashes();
    test_merges_across_the_limit();
    test_estimates_within_three_percent();
    test_estimates_do_not_depend_on_the_cut();
    return check::report("test_distinct_counter");
}
