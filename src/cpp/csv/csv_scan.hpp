// Line and cell splitting of CSV text over byte offsets, without Python and
// without copies: lines and cells are views into the caller's text.
#pragma once
#include <cstddef>
#include <string_view>

namespace morvane {

// "\r\n" when the last carriage return is directly followed by the last line
// feed; otherwise the later of the two ("\n" when there is no carriage return).
std::string_view choose_line_separator(std::string_view text) noexcept;

// Walks the lines: each separator found ends a line, a final separator opens
// no line, and a text without separator is one line (the empty text too).
struct LineCursor {
    std::string_view text;
    std::string_view separator;
    size_t next = 0;  // where the next line starts
    bool done = false;
};
bool next_line(LineCursor& cursor, std::string_view& line) noexcept;

// Walks the cells of one line. A cell that starts with a double or single
// quote runs at least to the next same quote in the line; the cell keeps its
// quotes, and doubled quotes mean nothing special. A line gives at least one
// cell; a separator at the end of the line leaves one empty cell after it.
struct CellCursor {
    std::string_view line;
    char separator;
    size_t next = 0;  // where the next cell starts
    bool done = false;
};
bool next_cell(CellCursor& cursor, std::string_view& cell) noexcept;

size_t count_cells(std::string_view line, char separator) noexcept;

}  // namespace morvane
