// The extraction rules spelled out one byte at a time, shared by the unit
// tests and the fuzz target that check the byte searches against them.
#pragma once
#include <string>
#include <vector>

inline std::vector<std::string> reference_scan(const std::string& data, const std::string& start, char end_mark) {
    std::vector<std::string> values;
    if (start.empty()) return values;
    size_t position = 0;
    for (;;) {
        size_t found = std::string::npos;
        for (size_t i = position; i + start.size() <= data.size(); ++i)
            if (data.compare(i, start.size(), start) == 0) {
                found = i;
                break;
            }
        if (found == std::string::npos) return values;
        const size_t begin = found + start.size();
        size_t end = data.size();
        for (size_t i = begin + 1; i < data.size(); ++i)
            if (data[i] == end_mark) {
                end = i;
                break;
            }
        values.push_back(data.substr(begin, end - begin));
        position = begin;
    }
}

inline bool reference_contains(const std::string& text, const std::string& needle) {
    if (text.empty()) return false;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (text.compare(i, needle.size(), needle) == 0) return true;
    return false;
}
