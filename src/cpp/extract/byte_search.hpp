// Plain byte searches: the values that follow a start text up to an end mark,
// and substring tests. Data may hold any bytes, NUL included.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace morvane {

// Position of the first occurrence of `needle` in `haystack` that begins at
// or after `from`, or std::string_view::npos. An empty needle is found at
// `from` when `from` is within the haystack.
size_t find_bytes(std::string_view haystack, size_t from, std::string_view needle) noexcept;

// True when `needle` occurs in `text`. An empty text contains nothing, not
// even the empty needle; an empty needle is in every other text.
bool contains_bytes(std::string_view text, std::string_view needle) noexcept;

// The byte range [begin, end) of one value within the data.
struct ValueSpan {
    size_t begin;
    size_t end;
};

// Walks the values that follow each occurrence of `start` in `data`. A value
// runs from just after the start text to the first `end_mark` found from the
// value's second byte on (or to the end of the data). The next search for the
// start text begins at the value's first byte, so values may overlap.
struct BetweenScanner {
    std::string_view data;
    std::string_view start;
    char end_mark;
    size_t position = 0;

    // The next value, or nothing when the start text occurs no more. An empty
    // start text yields nothing at all (it would be found at the same place
    // for ever).
    std::optional<ValueSpan> next() noexcept;
};

}  // namespace morvane
