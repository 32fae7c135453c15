// The extraction scanner and the substring test on any bytes (NUL included):
// the values of BetweenScanner, and contains_bytes, agree with slow
// byte-by-byte restatements; every span lies inside the data and the scan ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "require.hpp"
#include "extract/byte_search.hpp"
#include "reference_extract.hpp"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string start = input.ConsumeRandomLengthString(16);
    const char end_mark = input.ConsumeIntegral<char>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::vector<std::string> expected = reference_scan(text, start, end_mark);
    BetweenScanner scanner{text, start, end_mark};
    size_t count = 0;
    while (auto span = scanner.next()) {
        require(span->begin <= span->end && span->end <= text.size());
        require(count < expected.size());
        require(std::string_view(text).substr(span->begin, span->end - span->begin) == expected[count]);
        ++count;
    }
    require(count == expected.size());
    require(contains_bytes(text, start) == reference_contains(text, start));
    for (size_t from = 0; from <= text.size() + 1 && from < 64; ++from) {
        const size_t found = find_bytes(text, from, start);
        const size_t reference = from > text.size() ? std::string::npos : text.find(start, from);
        require(found == reference);
    }
    return 0;
}
