/*
 * Steps through a text line by line and counts a line's cells, with all state held in the cursors.
 */
#include "csv/csv_scan.hpp"

#include <cstring>

#include "common/bytes.hpp"

namespace morvane {
namespace {

constexpr size_t npos = std::string_view::npos;

}  // namespace

bool next_line(LineCursor& cursor, std::string_view& line) noexcept {
    if (cursor.done) return false;
    const size_t end = find_line_separator(cursor.text, cursor.separator, cursor.next);
    if (end == npos) {
        line = cursor.text.substr(cursor.next);
        // Only an empty text gives an empty line here, since a separator at the text's end has
        // already set done.
        cursor.done = true;
        return true;
    }
    line = cursor.text.substr(cursor.next, end - cursor.next);
    cursor.next = end + cursor.separator.size();
    if (cursor.next >= cursor.text.size()) cursor.done = true;  // a final separator opens no line
    return true;
}

// An empty line counts as 1 and "a," as 2.
size_t count_cells(std::string_view line, char separator) noexcept {
    CellCursor cursor{line, separator};
    std::string_view cell;
    size_t count = 0;
    while (next_cell(cursor, cell)) ++count;
    return count;
}

}  // namespace morvane
