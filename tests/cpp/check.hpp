// A minimal test harness: CHECK records a failure and goes on, main returns
// non-zero when any check failed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace check {
inline int& failures() {
    static int count = 0;
    return count;
}
inline int report(const char* suite) {
    if (failures() == 0) {
        std::printf("%s: all checks passed\n", suite);
        return 0;
    }
    std::printf("%s: %d check(s) failed\n", suite, failures());
    return 1;
}

// Calls visit(text) for every text of min_length to max_length bytes over the
// alphabet, shortest first.
template <class Visit>
void for_each_text(const std::string& alphabet, size_t min_length, size_t max_length, Visit visit) {
    std::string text;
    for (size_t length = min_length; length <= max_length; ++length) {
        size_t total = 1;
        for (size_t i = 0; i < length; ++i) total *= alphabet.size();
        for (size_t code = 0; code < total; ++code) {
            text.clear();
            for (size_t i = 0, rest = code; i < length; ++i, rest /= alphabet.size())
                text += alphabet[rest % alphabet.size()];
            visit(text);
        }
    }
}

// The next state of a fixed pseudo-random sequence (a 64-bit linear
// congruential generator): generated texts are the same on every run.
inline uint64_t next_state(uint64_t state) { return state * 6364136223846793005u + 1442695040888963407u; }

// Numbers of that sequence, from a seed: Random{seed}.
struct Random {
    uint64_t state;
    uint64_t next() {
        state = next_state(state);
        return state >> 16;
    }
    size_t below(size_t bound) { return static_cast<size_t>(next() % bound); }
};
}  // namespace check

#define CHECK(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            ++check::failures();                                                      \
            std::printf("%s:%d: CHECK(%s) failed\n", __FILE__, __LINE__, #condition); \
        }                                                                             \
    } while (0)

#define CHECK_EQ(actual, expected)                                                       \
    do {                                                                                 \
        auto&& check_actual_ = (actual);                                                 \
        auto&& check_expected_ = (expected);                                             \
        if (!(check_actual_ == check_expected_)) {                                       \
            ++check::failures();                                                         \
            std::printf("%s:%d: CHECK_EQ(%s, %s) failed\n", __FILE__, __LINE__, #actual, \
                        #expected);                                                      \
        }                                                                                \
    } while (0)
