// A minimal test harness: CHECK records a failure and goes on, main returns
// non-zero when any check failed.
#pragma once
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
