// The fuzz targets' one check: a broken expectation ends the run, so that
// the fuzzer keeps the input that broke it.
#pragma once
#include <cstdlib>

inline void require(bool condition) {
    if (!condition) std::abort();
}
