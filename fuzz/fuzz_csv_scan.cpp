// CSV line and cell splitting on any bytes: the line separator choice, the
// lines and, for every separator candidate, the cells and their count agree
// with plain index-by-index restatements of the rules, and every piece is a
// view into the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_scan.hpp"
#include "module/constants.hpp"

using namespace morvane;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::string reference_line_separator(const std::string& text) {
    const size_t last_cr = text.rfind('\r');
    const size_t last_lf = text.rfind('\n');
    if (last_cr == std::string::npos) return "\n";
    if (last_lf != std::string::npos && last_lf == last_cr + 1) return "\r\n";
    if (last_lf == std::string::npos || last_cr > last_lf) return "\r";
    return "\n";
}

std::vector<std::string> reference_lines(const std::string& text, const std::string& separator) {
    std::vector<size_t> ends;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1))
        ends.push_back(at);
    const bool ends_with_separator = text.size() >= separator.size() &&
                                     text.compare(text.size() - separator.size(), separator.size(), separator) == 0;
    if (!ends_with_separator) ends.push_back(text.size());
    std::vector<std::string> lines;
    for (size_t i = 0; i < ends.size(); ++i) {
        const size_t start = i == 0 ? 0 : ends[i - 1] + separator.size();
        lines.push_back(text.substr(start, ends[i] - start));
    }
    return lines;
}

std::vector<std::string> reference_cells(const std::string& line, char separator) {
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        size_t search = start;
        if (start < line.size() && (line[start] == '"' || line[start] == '\'')) {
            size_t closing = start + 1;
            while (closing < line.size() && line[closing] != line[start]) ++closing;
            search = closing;
        }
        size_t end = search;
        while (end < line.size() && line[end] != separator) ++end;
        cells.push_back(line.substr(start, end - start));
        if (end >= line.size()) return cells;
        start = end + 1;
    }
}

bool inside(std::string_view piece, std::string_view whole) {
    return piece.data() >= whole.data() && piece.data() + piece.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string owned(reinterpret_cast<const char*>(data), size);
    const std::string_view text(owned);

    const std::string_view separator = choose_line_separator(text);
    require(separator == reference_line_separator(owned));

    std::vector<std::string_view> lines;
    LineCursor line_cursor{text, separator};
    std::string_view line;
    while (next_line(line_cursor, line)) {
        require(inside(line, text));
        lines.push_back(line);
        require(lines.size() <= size + 1);
    }
    const std::vector<std::string> expected_lines = reference_lines(owned, std::string(separator));
    require(lines.size() == expected_lines.size());
    for (size_t i = 0; i < lines.size(); ++i) require(lines[i] == expected_lines[i]);

    for (const std::string_view each : lines) {
        for (const char candidate : separator_chars) {
            const std::vector<std::string> expected = reference_cells(std::string(each), candidate);
            CellCursor cell_cursor{each, candidate};
            std::string_view cell;
            size_t count = 0;
            while (next_cell(cell_cursor, cell)) {
                require(inside(cell, each));
                require(count < expected.size() && cell == expected[count]);
                ++count;
            }
            require(count == expected.size());
            require(count_cells(each, candidate) == count);
        }
    }
    return 0;
}
