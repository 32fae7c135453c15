// Plain restatements of the CSV line and cell rules, index by index, shared by
// the unit tests and the fuzz target that check the cursors against them.
#pragma once
#include <string>
#include <vector>

// Splits CSV text into lines, and a line into cells, by plain index searches. The last line break
// in the text picks the separator for all of it, so "a\r\nb\n" gives "\n", as does text with no
// break.
inline std::string reference_line_separator(const std::string& text) {
    const size_t last_cr = text.rfind('\r');
    const size_t last_lf = text.rfind('\n');
    if (last_cr == std::string::npos) return "\n";
    if (last_lf != std::string::npos && last_lf == last_cr + 1) return "\r\n";
    if (last_lf == std::string::npos || last_cr > last_lf) return "\r";
    return "\n";
}

inline std::vector<std::string> reference_lines(const std::string& text, const std::string& separator) {
    std::vector<size_t> ends;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1))
        ends.push_back(at);
    const bool ends_with_separator = text.size() >= separator.size() &&
                                     text.compare(text.size() - separator.size(), separator.size(), separator) == 0;
    // Only text not closed by a separator has a last line to add: "a\nb" and "a\nb\n" both give
    // two lines, and empty text gives one empty line.
    if (!ends_with_separator) ends.push_back(text.size());
    std::vector<std::string> lines;
    for (size_t i = 0; i < ends.size(); ++i) {
        const size_t start = i == 0 ? 0 : ends[i - 1] + separator.size();
        lines.push_back(text.substr(start, ends[i] - start));
    }
    return lines;
}

inline std::vector<std::string> reference_cells(const std::string& line, char separator) {
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        size_t search = start;
        // Only a quote that opens the cell shields separators, up to the next same quote;
        // unclosed, it takes the rest of the line.
        if (start < line.size() && (line[start] == '"' || line[start] == '\'')) {
            size_t closing = start + 1;
            while (closing < line.size() && line[closing] != line[start]) ++closing;
            search = closing;
        }
        size_t end = search;
        while (end < line.size() && line[end] != separator) ++end;
        cells.push_back(line.substr(start, end - start));
        // Tested after the push, so "a," ends with an empty cell.
        if (end >= line.size()) return cells;
        start = end + 1;
    }
}
