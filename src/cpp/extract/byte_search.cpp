#include "extract/byte_search.hpp"

#include <cstring>

namespace morvane {

namespace {

size_t find_with_memmem(std::string_view haystack, size_t from, std::string_view needle) noexcept {
    const char* base = haystack.data() + from;
    const size_t length = haystack.size() - from;
#if defined(__GLIBC__) || defined(__APPLE__) || defined(__FreeBSD__)
    const void* found = ::memmem(base, length, needle.data(), needle.size());
    return found == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(found) - haystack.data());
#else
    size_t found = std::string_view(base, length).find(needle);
    return found == std::string_view::npos ? found : from + found;
#endif
}

}  // namespace

size_t find_bytes(std::string_view haystack, size_t from, std::string_view needle) noexcept {
    if (from > haystack.size() || needle.size() > haystack.size() - from) return std::string_view::npos;
    if (needle.empty()) return from;
    // The needle's first byte is looked for with memchr (fast on the usual
    // data, where it is rare) and each candidate compared in full. Once the
    // failed comparisons have cost more than the bytes passed (a first byte
    // that is common), the rest of the search goes to memmem, whose time is
    // linear on any data.
    const char* const data = haystack.data();
    const size_t last_start = haystack.size() - needle.size();  // the last place a match can begin
    size_t position = from;
    size_t compared = 0;
    while (position <= last_start) {
        const void* candidate = std::memchr(data + position, static_cast<unsigned char>(needle[0]),
                                            last_start - position + 1);
        if (candidate == nullptr) return std::string_view::npos;
        const size_t at = static_cast<size_t>(static_cast<const char*>(candidate) - data);
        if (std::memcmp(data + at + 1, needle.data() + 1, needle.size() - 1) == 0) return at;
        position = at + 1;
        compared += needle.size();
        if (compared > 4096 + (position - from)) return find_with_memmem(haystack, position, needle);
    }
    return std::string_view::npos;
}

bool contains_bytes(std::string_view text, std::string_view needle) noexcept {
    if (text.empty()) return false;
    return find_bytes(text, 0, needle) != std::string_view::npos;
}

std::optional<ValueSpan> BetweenScanner::next() noexcept {
    if (start.empty()) return std::nullopt;
    const size_t found = find_bytes(data, position, start);
    if (found == std::string_view::npos) return std::nullopt;
    const size_t begin = found + start.size();
    size_t end = data.size();
    // The end mark is looked for from the value's second byte on.
    if (begin + 1 < data.size()) {
        const void* mark = std::memchr(data.data() + begin + 1, static_cast<unsigned char>(end_mark),
                                       data.size() - begin - 1);
        if (mark != nullptr) end = static_cast<size_t>(static_cast<const char*>(mark) - data.data());
    }
    position = begin;
    return ValueSpan{begin, end};
}

}  // namespace morvane
