/*
 * Updates a column's ranges, lengths and distinct texts from its cells, and merges two such
 * records. The inline note_cell functions count layouts and hash the text, then come to
 * note_new_text when add_hash returns true. That function measures the cell as written but reads
 * its value from inside the quotes. A dated cell uses the caller's scan if that matched, else its
 * text is scanned here.
 */
#include "stats/column_stats.hpp"

#include "evaluation/number_scan.hpp"

namespace morvane {
namespace column_stats_detail {
namespace {

DateTimeKind kind_of(CellClass cls) noexcept {
    switch (cls) {
        case CellClass::date_value: return DateTimeKind::date;
        case CellClass::time_value: return DateTimeKind::time;
        case CellClass::datetime_value:
        case CellClass::datetime_ms_value: return DateTimeKind::datetime;
        default: return DateTimeKind::none;
    }
}

void note_dated(ValueRanges& ranges, const DateTimeScan& scan, CellClass cls) noexcept {
    // A scan that disagrees with the cell's class, or whose fields fail the check, changes no
    // range. Cells of the datetime and datetime_ms classes share one range.
    if (scan.kind != kind_of(cls) || !datetime_fields_valid(scan)) return;
    switch (scan.kind) {
        case DateTimeKind::date: note_date(ranges.dates, scan.parts); break;
        case DateTimeKind::time: note_time(ranges.times, scan.parts); break;
        case DateTimeKind::datetime: note_datetime(ranges.datetimes, scan.parts); break;
        case DateTimeKind::none: break;
    }
}

}  // namespace

uint8_t find_layout(std::string_view cell, DateTimeScan& scan) noexcept {
    // The scan goes back to note_cell, which hands it to note_new_text, so the text is not scanned
    // again for its value.
    scan = scan_datetime(evaluated_text(cell));
    return scan.layout;
}

void note_new_text(ColumnStats& stats, std::string_view cell, CellClass cls, uint8_t layout,
                   const DateTimeScan* scan) {
    note_length(stats.lengths, cell);
    const std::string_view text = evaluated_text(cell);
    switch (cls) {
        case CellClass::int_value: note_integer(stats.ranges.ints, text); break;
        case CellClass::float_value: {
            // When float_inside answers true the conversion is skipped; a conversion whose status
            // is not ok leaves the range alone.
            if (float_inside(stats.ranges.floats, text)) break;
            const FloatConversion conversion = convert_float(text);
            if (conversion.status == FloatStatus::ok) note_float(stats.ranges.floats, conversion.value);
            break;
        }
        case CellClass::decimal_value:
            if (!decimal_inside(stats.ranges.decimals, text)) note_decimal(stats.ranges.decimals, text);
            break;
        case CellClass::date_value:
        case CellClass::time_value:
        case CellClass::datetime_value:
        case CellClass::datetime_ms_value: {
            if (scan != nullptr && scan->kind != DateTimeKind::none) {
                note_dated(stats.ranges, *scan, cls);
                break;
            }
            // With the layout that read it, else (a layout that does not
            // match it) with the whole catalogue. Made in place and read by
            // reference: a copy of the parts just written would wait on them.
            DateTimeScan own = scan_datetime_layout(text, layout);
            if (own.kind == DateTimeKind::none) own = scan_datetime(text);
            note_dated(stats.ranges, own, cls);
            break;
        }
        default: break;
    }
}

}  // namespace column_stats_detail

void note_interpreted_decimal(ColumnStats& stats, std::string_view cell, std::string_view value_text) {
    // The hash is that of the cell as written, not of value_text; when add_hash returns false,
    // neither length nor value is read.
    if (!add_hash(stats.distinct, text_hash(cell))) return;
    note_length(stats.lengths, cell);
    note_decimal(stats.ranges.decimals, value_text);
}

void merge(ColumnStats& into, const ColumnStats& from) {
    // Merging a record into itself would double its layout counts: 5 cells would become 10.
    if (&into == &from) return;
    merge(into.ranges, from.ranges);
    merge(into.lengths, from.lengths);
    merge(into.distinct, from.distinct);
    for (size_t i = 0; i < into.layout_cells.size(); ++i) into.layout_cells[i] += from.layout_cells[i];
}

}  // namespace morvane
