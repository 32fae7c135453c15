// The CSV rules shared by eval_csv and the profile, over plain views: the
// column separator and header choice on the first line, the walk over a
// line's cells and the padding of short lines. What a cell means is left to
// the caller's callbacks, so the same driver serves the Python edge (which
// builds classes) and the plain block scanner (which counts them).
#pragma once
#include <cstddef>
#include <string_view>

#include "csv/csv_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "common/constants.hpp"

namespace morvane {

enum class HeaderMode : unsigned char { automatic,
                                        yes,
                                        no };

struct ColumnChoice {
    char separator = separator_chars[0];
    size_t cell_count = 0;  // cells of the first line with the chosen separator
    bool header = false;
};

// A header cell: eval_type gives a str for it and its text holds none of the
// special characters, or it is a null word. So a number, a date, an empty
// cell or a text with a blank, comma or slash is no header cell; "NA" is.
inline bool is_header_cell(std::string_view cell, CellClass cls) noexcept {
    if (cls == CellClass::str_value && cell.find_first_of(special_chars) == std::string_view::npos) return true;
    return is_null_token(cell);
}

// Calls on_cell(index, cell) for every cell of the line; returns the count.
template <typename OnCell>
size_t for_each_cell(std::string_view line, char separator, OnCell&& on_cell) {
    CellCursor cells{line, separator};
    std::string_view cell;
    size_t index = 0;
    while (next_cell(cells, cell)) on_cell(index++, cell);
    return index;
}

// Calls on_missing(index) for every column the line lacks.
template <typename OnMissing>
void pad_short_line(size_t cell_count, size_t column_count, OnMissing&& on_missing) {
    for (size_t k = cell_count; k < column_count; ++k) on_missing(k);
}

// Tries the candidates of separator_chars in order on the first line; a
// candidate that gives more cells than the best so far (ties keep the earlier
// one) becomes the separator. In automatic mode its cells are then classified
// in order with classify(cell) (a CellClass; the caller may note it, or throw
// for a class it must raise), after restart() has told the caller that a new
// row 0 begins, and tested with is_header_cell, stopping at the first cell
// that fails; the line is a header when none fails. The other modes decide
// the header without classifying.
template <typename Restart, typename Classify>
ColumnChoice choose_columns(std::string_view first_line, HeaderMode mode, Restart&& restart, Classify&& classify) {
    ColumnChoice choice;
    for (const char candidate : separator_chars) {
        const size_t count = count_cells(first_line, candidate);
        if (count <= choice.cell_count) continue;
        choice.cell_count = count;
        choice.separator = candidate;
        if (mode != HeaderMode::automatic) continue;
        restart();
        choice.header = true;
        CellCursor cells{first_line, candidate};
        std::string_view cell;
        while (next_cell(cells, cell)) {
            if (!is_header_cell(cell, classify(cell))) {
                choice.header = false;
                break;
            }
        }
    }
    if (mode == HeaderMode::yes) choice.header = true;
    return choice;
}

}  // namespace morvane
