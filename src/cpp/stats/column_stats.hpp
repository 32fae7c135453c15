// The statistics of one column beside its class counts: the range of values
// of each ordered class, the range of cell lengths, the number of distinct
// cell texts and the cells read by each date-time layout. Gathered per piece
// of a file by the worker that scans it, then merged in any grouping
// (threads, blocks, files): the result depends only on the cells, never on
// how they were cut or the order of the merges.
//
// Which cells count: a cell whose class is a value class other than NoneType
// (errors, deferred cells and nulls take no part). Its text is the cell as
// cut from its line, quotes included: that text's length, in characters
// (text_length.hpp), and its bytes, for the distinct count. The value ranges
// read the text the decision evaluates (inside one pair of quotes).
//
// Ranges and lengths depend only on the set of texts: while the distinct
// count is exact, a text it already holds is not read again, so a column of
// repeated values costs a hash and a look-up per cell.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "evaluation/cell_class.hpp"
#include "evaluation/datetime_layouts.hpp"
#include "evaluation/datetime_scan.hpp"
#include "stats/distinct_counter.hpp"
#include "stats/text_hash.hpp"
#include "stats/text_length.hpp"
#include "stats/value_ranges.hpp"

namespace morvane {

struct ColumnStats {
    ValueRanges ranges;
    LengthRange lengths;
    DistinctCounter distinct;
    // Cells of the date, time, datetime and datetime_ms classes by the index
    // of the catalogue layout that read them (names: layout_names.hpp).
    std::array<uint64_t, datetime_layouts::layout_count> layout_cells{};
};

// The text eval_type's decision evaluates: inside one pair of quotes.
inline std::string_view evaluated_text(std::string_view cell) noexcept {
    const size_t n = cell.size();
    if (n >= 2 && (cell[0] == '"' || cell[0] == '\'') && cell[n - 1] == cell[0]) return cell.substr(1, n - 2);
    return cell;
}

inline bool takes_part(CellClass cls) noexcept {
    return static_cast<size_t>(cls) < value_class_count && cls != CellClass::none_value;
}

inline bool is_datetime_class(CellClass cls) noexcept {
    return cls == CellClass::date_value || cls == CellClass::time_value || cls == CellClass::datetime_value ||
           cls == CellClass::datetime_ms_value;
}

namespace column_stats_detail {
// The length and value of a text met for the first time (or of any text,
// once the distinct count estimates). scan: the cell's date-time scan when
// the caller has it, else null.
void note_new_text(ColumnStats& stats, std::string_view cell, CellClass cls, uint8_t layout,
                   const DateTimeScan* scan);
// The layout of a dated cell whose caller does not know it, with its scan.
uint8_t find_layout(std::string_view cell, DateTimeScan& scan) noexcept;
}  // namespace column_stats_detail

// One cell, with the class its scan gave. For the dated classes, `layout`
// is the index of the layout that read it (scan.layout of the decision, or
// the layout classify_by_layout was given when it answered); no_layout
// makes this call scan the text once more to find it. Allocates; throws
// std::bad_alloc only.
inline void note_cell(ColumnStats& stats, std::string_view cell, CellClass cls, uint8_t layout = no_layout) {
    if (!takes_part(cls)) return;
    if (is_datetime_class(cls)) {
        if (layout >= datetime_layouts::layout_count) {
            DateTimeScan scan;
            layout = column_stats_detail::find_layout(cell, scan);
            if (layout < datetime_layouts::layout_count) ++stats.layout_cells[layout];
            if (add_hash(stats.distinct, text_hash(cell))) column_stats_detail::note_new_text(stats, cell, cls, layout, &scan);
            return;
        }
        ++stats.layout_cells[layout];
    }
    if (add_hash(stats.distinct, text_hash(cell))) column_stats_detail::note_new_text(stats, cell, cls, layout, nullptr);
}

// A cell whose text the scan has noted already (into this record or another
// that will be merged with it): only its layout counts again. Allocates
// (when the layout is unknown); throws std::bad_alloc only.
inline void note_known_cell(ColumnStats& stats, std::string_view cell, CellClass cls, uint8_t layout) {
    if (!takes_part(cls) || !is_datetime_class(cls)) return;
    if (layout < datetime_layouts::layout_count)
        ++stats.layout_cells[layout];
    else
        note_cell(stats, cell, cls, layout);
}

// The same for a cell whose decision's scan the caller has (parts, kind and
// layout of a dated cell; a scan that matched nothing for other cells).
inline void note_cell(ColumnStats& stats, std::string_view cell, CellClass cls, const DateTimeScan& scan) {
    if (!takes_part(cls)) return;
    if (is_datetime_class(cls)) {
        if (scan.layout >= datetime_layouts::layout_count) return note_cell(stats, cell, cls, no_layout);
        ++stats.layout_cells[scan.layout];
    }
    if (add_hash(stats.distinct, text_hash(cell))) column_stats_detail::note_new_text(stats, cell, cls, scan.layout, &scan);
}

// A deferred cell that the interpreter read as a Decimal: its length and
// text count as any cell's; its value is read from value_text, the str() of
// that Decimal (ASCII, and the same sign, digits and exponent), since the
// core does not read the other digits Decimal() takes.
void note_interpreted_decimal(ColumnStats& stats, std::string_view cell, std::string_view value_text);

// Adds from (another record) to into. Allocates; throws std::bad_alloc only.
void merge(ColumnStats& into, const ColumnStats& from);

}  // namespace morvane
