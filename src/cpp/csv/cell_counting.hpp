// How a scan counts the cells of a line into a piece's tallies: the
// profile's scan, and typed loading's one pass, which counts the cells its
// converters do not take in the same way. Each cell's class is decided with
// its column's memory, counted with the line of its first occurrence, and,
// for the scans that want them, noted into the worker's facts or statistics.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "csv/column_memory.hpp"
#include "csv/profile_scan.hpp"

namespace morvane {

// A worker keeps its cell memory from block to block: a column's memory is
// made at its second line.
inline constexpr uint64_t memory_line = 2;

// The tallies and memories of the columns met so far, as plain pointers
// that stay in registers from cell to cell; renewed when a column is added.
struct ColumnSlots {
    ColumnTally* tallies = nullptr;
    std::unique_ptr<ColumnCache>* caches = nullptr;
    size_t count = 0;
};

inline ColumnSlots current_slots(BlockProfile& profile, CellMemory& memory) noexcept {
    return {profile.columns.data(), memory.columns.data(), std::min(profile.columns.size(), memory.columns.size())};
}

inline ColumnSlots slots_with(BlockProfile& profile, CellMemory& memory, size_t column) {
    if (column >= memory.columns.size()) memory.columns.resize(column + 1);
    if (column >= profile.columns.size()) profile.columns.resize(column + 1);
    return current_slots(profile, memory);
}

// Where a cell goes beside its count: nowhere (the plain profile), a
// worker's statistics and facts as the settings want them, or its facts
// alone (typed loading's profile), a scan of its own that has no
// statistics' code in its loop.
struct NoExtras {};
struct FactsOnly {
    ColumnExtras& records;
};

inline ColumnExtras& records_of(ColumnExtras& extras) noexcept { return extras; }
inline ColumnExtras& records_of(FactsOnly& extras) noexcept { return extras.records; }
inline ExtrasWanted wanted_by(const ColumnExtras&, const BlockSettings& settings) noexcept { return settings.extras; }

// One cell of a known class (a converter's fast path read it), with the
// line of the class's first cell.
__attribute__((always_inline)) inline void count_class(ColumnTally& tally, CellClass cls, uint64_t line) noexcept {
    const auto index = static_cast<size_t>(cls);
    if (tally.counts[index]++ == 0) tally.first_line[index] = line;
}

// One cell, its class decided with the column's memory. Always inlined into the scan's loop: left to the compiler, it stayed a
// call, which cost about 4% of the scan.
template <class Extras>
__attribute__((always_inline)) inline void count_cell(BlockProfile& profile, const ColumnSlots& slots,
                                                      size_t column, std::string_view cell, const char* text_end,
                                                      uint64_t line, const BlockSettings& settings,
                                                      Extras& extras) {
    const CellRules& rules = settings.rules;
    CellClass cls;
    if constexpr (std::is_same_v<Extras, NoExtras>) {
        cls = classify_in_column(cell, text_end, column, line, rules, slots.caches[column], memory_line);
    } else {
        CellNotes notes;
        cls = classify_in_column(cell, text_end, column, line, rules, slots.caches[column], memory_line, notes);
        // A deferred cell is noted once the interpreter has told its class.
        if (cls != CellClass::deferred) {
            if constexpr (std::is_same_v<Extras, FactsOnly>) {
                // A known text's facts are noted already.
                if (!notes.known) note_facts(records_of(extras), column, cell, cls, notes.layout, notes.number);
            } else if (notes.known) {
                note_known_extras(records_of(extras), wanted_by(extras, settings), column, cell, cls, notes.layout);
            } else {
                note_extras(records_of(extras), wanted_by(extras, settings), column, cell, cls, notes.layout,
                            notes.number);
            }
        }
    }
    if (cls == CellClass::deferred) {
        profile.deferred.push_back(DeferredCell{column, line, std::string(cell)});
        return;
    }
    count_class(slots.tallies[column], cls, line);
}

inline void count_line_cells(BlockProfile& profile, size_t cells) {
    if (cells >= profile.lines_by_cells.size()) profile.lines_by_cells.resize(cells + 1);
    ++profile.lines_by_cells[cells];
}

// A line of thousands of cells would otherwise grow the columns' tallies by
// doubling, cell by cell, each time into fresh memory: they are made at once
// for the cells of the text's first line (unless it is a comment line, which
// makes no columns).
void reserve_columns_of_first_line(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                                   CellMemory& memory);

}  // namespace morvane
