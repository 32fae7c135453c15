#include "csv/profile_scan.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "csv/column_memory.hpp"
#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"

namespace morvane {
namespace {

constexpr uint64_t poll_bytes = 64 * 1024;
// A worker keeps its cell memory from block to block: a column's memory is
// made at its second line.
constexpr uint64_t memory_line = 2;

}  // namespace

CellMemory::CellMemory() = default;
CellMemory::~CellMemory() = default;

namespace {

// The tallies and memories of the columns met so far, as plain pointers
// that stay in registers from cell to cell; renewed when a column is added.
struct ColumnSlots {
    ColumnTally* tallies = nullptr;
    std::unique_ptr<ColumnCache>* caches = nullptr;
    size_t count = 0;
};

ColumnSlots current_slots(BlockProfile& profile, CellMemory& memory) noexcept {
    return {profile.columns.data(), memory.columns.data(), std::min(profile.columns.size(), memory.columns.size())};
}

ColumnSlots slots_with(BlockProfile& profile, CellMemory& memory, size_t column) {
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

ColumnExtras& records_of(ColumnExtras& extras) noexcept { return extras; }
ColumnExtras& records_of(FactsOnly& extras) noexcept { return extras.records; }
ExtrasWanted wanted_by(const ColumnExtras&, const BlockSettings& settings) noexcept { return settings.extras; }
ExtrasWanted wanted_by(const FactsOnly&, const BlockSettings&) noexcept { return {false, true}; }

// Always inlined into the scan's loop: left to the compiler, it stayed a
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
            const ExtrasWanted wanted = wanted_by(extras, settings);
            if (notes.known)
                note_known_extras(records_of(extras), wanted, column, cell, cls, notes.layout);
            else
                note_extras(records_of(extras), wanted, column, cell, cls, notes.layout, notes.number);
        }
    }
    if (cls == CellClass::deferred) {
        profile.deferred.push_back(DeferredCell{column, line, std::string(cell)});
        return;
    }
    ColumnTally& tally = slots.tallies[column];
    const auto index = static_cast<size_t>(cls);
    if (tally.counts[index]++ == 0) tally.first_line[index] = line;
}

// A line of thousands of cells would otherwise grow the columns' tallies by
// doubling, cell by cell, each time into fresh memory; they are made at once
// for the cells of the text's first line (unless it is a comment line, which
// makes no columns). Kept out of line: inlined, it changed the register
// choice of the scan's loop below (3% slower).
__attribute__((noinline)) void reserve_columns_of_first_line(std::string_view text, const BlockSettings& settings,
                                                             BlockProfile& profile, CellMemory& memory) {
    const std::string_view line = line_at(text, 0, settings.line_separator);
    if (is_comment_line(line, settings.comment)) return;
    const size_t cells = count_cells(line, settings.column_separator);
    profile.columns.reserve(cells);
    memory.columns.reserve(cells);
}

void count_line_cells(BlockProfile& profile, size_t cells) {
    if (cells >= profile.lines_by_cells.size()) profile.lines_by_cells.resize(cells + 1);
    ++profile.lines_by_cells[cells];
}

template <class Extras>
ScanStatus scan_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                      const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes, CellMemory& memory,
                      Extras& extras) noexcept {
    const char* const text_end = text.data() + text.size();
    const std::string_view line_separator = settings.line_separator;
    uint64_t line_number = 0;
    size_t position = 0;  // where the next line starts; a final separator opens no line
    size_t reported = 0;
    try {
        if (profile.columns.empty()) reserve_columns_of_first_line(text, settings, profile, memory);
        ColumnSlots slots = current_slots(profile, memory);
        while (position < text.size()) {
            ++line_number;
            if (starts_comment_line(text, position, line_separator, settings.comment)) {
                ++profile.comment_lines;
                position = next_line_start(text, position, line_separator);
                continue;
            }
            ++profile.line_count;
            prefetch_ahead(text, position);
            const LineWalk walk = walk_line(text, position, line_separator, settings.column_separator,
                                            [&](size_t k, std::string_view cell) {
                                                if (k >= slots.count) slots = slots_with(profile, memory, k);
                                                count_cell(profile, slots, k, cell, text_end, line_number,
                                                           settings, extras);
                                            });
            count_line_cells(profile, walk.cells);
            position = walk.next;
            if (position - reported >= poll_bytes) {
                if (done_bytes != nullptr) done_bytes->fetch_add(position - reported, std::memory_order_relaxed);
                reported = position;
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return ScanStatus::cancelled;
            }
        }
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
    if (done_bytes != nullptr) done_bytes->fetch_add(text.size() - reported, std::memory_order_relaxed);
    return ScanStatus::done;
}

}  // namespace

ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes) noexcept {
    CellMemory memory;
    return profile_lines(text, settings, profile, cancel, done_bytes, memory);
}

ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes, CellMemory& memory,
                         ColumnExtras* extras) noexcept {
    if (!settings.extras.stats && settings.extras.facts && extras != nullptr) {
        FactsOnly facts{*extras};
        return scan_lines(text, settings, profile, cancel, done_bytes, memory, facts);
    }
    if ((settings.extras.stats || settings.extras.facts) && extras != nullptr)
        return scan_lines(text, settings, profile, cancel, done_bytes, memory, *extras);
    NoExtras none;
    return scan_lines(text, settings, profile, cancel, done_bytes, memory, none);
}

}  // namespace morvane
