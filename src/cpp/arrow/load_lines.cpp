/*
 * Counts and converts a block's cells in one walk. A cell taken by its builder's fast path is
 * tallied by the class the builder reports; the others go through count_cell and then
 * append_exact. Once a cell is refused, or another block is seen to have missed, conversion ends
 * for good and profile_rest counts the remaining lines, so that the profile still covers the whole
 * block while its batches are dropped. `missed` is shared by the workers and only ever set here,
 * and `status` carries a builder's failure out of the cell callback.
 */
#include "arrow/load_lines.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "arrow/convert_batch.hpp"
#include "csv/cell_counting.hpp"
#include "csv/csv_scan.hpp"

namespace morvane {
namespace {

constexpr uint64_t poll_bytes = 64 * 1024;

// The facts of a cell that a fast path took: a number's from its reading.
// The other classes' cells (a boolean, a UUID, a date, a time at UTC, a
// null) add no fact: the verdict takes the counts from the tallies.
inline void note_taken(ColumnFacts& facts, const TakenCell& taken) noexcept {
    switch (taken.cls) {
        case CellClass::int_value:
        case CellClass::float_value:
        case CellClass::decimal_value: note_plain_number(facts, taken.cls, taken.number); break;
        default: break;
    }
}

// The block's lines from `position` on, profiled alone, once the block has
// stopped converting: their tallies follow the block's, whose batches are
// of no use any more.
ScanStatus profile_rest(std::string_view text, size_t position, const BlockSettings& settings, LoadedBlock& block,
                        LoadWorker& worker, const std::atomic<bool>* cancel) {
    // Batches finished before the stop go too, and the row count with them; line_count and
    // comment_lines keep what was converted so far.
    block.converted.batches.clear();
    block.converted.rows = 0;
    BlockSettings with_facts = settings;
    with_facts.extras = {false, true};
    // Profiled apart and appended only when done, so a cancelled or failed scan adds nothing to
    // the block's tallies.
    BlockProfile rest;
    const ScanStatus status =
        profile_lines(text.substr(position), with_facts, rest, cancel, nullptr, worker.memory, &worker.extras);
    if (status == ScanStatus::done) append_profile(block.profile, std::move(rest));
    return status;
}

}  // namespace

ScanStatus load_lines(std::string_view text, const LoadSettings& settings, LoadedBlock& block, LoadWorker& worker,
                      std::atomic<bool>& missed, const std::atomic<bool>* cancel) noexcept {
    const ConvertSettings& convert = settings.convert;
    const BlockSettings& lines = convert.block;
    try {
        // Relaxed order is enough: the flag only saves work. A block that sees it late has
        // converted for nothing, and finish_load_run drops those batches.
        if (missed.load(std::memory_order_relaxed)) {
            block.missed = true;
            return profile_rest(text, 0, lines, block, worker, cancel);
        }
        const size_t columns = convert.types.size();
        const size_t batch_rows = std::max<size_t>(convert.batch_rows, 1);
        const char* const text_end = text.data() + text.size();
        ConvertBuilders& builders = worker.builders;
        while (builders.columns.size() < columns) builders.columns.push_back(std::make_unique<ColumnBuilder>());
        std::vector<ColumnFacts>& facts = worker.extras.facts;
        // Grown beforehand because the fast path indexes facts[k] without a test.
        if (facts.size() < columns) facts.resize(columns);
        BlockProfile& profile = block.profile;
        ConvertedBlock& converted = block.converted;
        if (profile.columns.empty()) reserve_columns_of_first_line(text, lines, profile, worker.memory);
        ColumnSlots slots = current_slots(profile, worker.memory);
        FactsOnly noted{worker.extras};
        BatchFill batch{convert, builders};
        BuildStatus status = batch.start(text, 0, batch_rows);
        if (status != BuildStatus::ok) return scan_status_of(status);
        uint64_t line_number = 0;
        size_t position = 0;
        size_t polled = 0;
        // Cells from this column on are counted but not converted. It starts at the number of
        // typed columns, so a line's extra cells are only counted.
        size_t converted_columns = columns;  // none once a cell is refused
        bool refused = false;                // not converted_columns == 0: a text may have no columns
        TakenCell taken;                     // made once: each take sets what it reads
        while (position < text.size()) {
            ++line_number;
            if (starts_comment_line(text, position, lines.line_separator, lines.comment)) {
                ++profile.comment_lines;
                ++converted.comment_lines;
                position = next_line_start(text, position, lines.line_separator);
                continue;
            }
            ++profile.line_count;
            prefetch_ahead(text, position);
            // Every cell of the line is counted, a refused one and those after it too.
            const LineWalk walk = walk_line(
                text, position, lines.line_separator, lines.column_separator,
                [&](size_t k, std::string_view cell) __attribute__((always_inline)) {
                    // A line longer than those before it needs tallies for its new columns, and
                    // `slots` must be taken anew before slots.tallies[k] is used.
                    if (k >= slots.count) slots = slots_with(profile, worker.memory, k);
                    if (k >= converted_columns) {
                        count_cell(profile, slots, k, cell, text_end, line_number, lines, noted);
                        return;
                    }
                    ColumnBuilder& builder = *builders.columns[k];
                    if (builder.has_fast_path()) {
                        status = builder.take_cell(cell, text_end, taken);
                        // A cell the fast path does not take falls through to the exact way with
                        // status ok. A failed status falls through as well: the cell is counted,
                        // append_exact is skipped and the scan ends after the line.
                        if (status == BuildStatus::ok && taken.taken) {
                            count_class(slots.tallies[k], taken.cls, line_number);
                            note_taken(facts[k], taken);
                            return;
                        }
                    }
                    // Counted before the conversion is tried, so that a cell the type refuses is
                    // in the tallies as well.
                    count_cell(profile, slots, k, cell, text_end, line_number, lines, noted);
                    if (status == BuildStatus::ok) status = builder.append_exact(cell, text_end, lines.rules);
                    if (status == BuildStatus::ok) return;
                    // Stops converting within this line, while `refused` tells the code after the
                    // walk to stop for the lines that follow.
                    converted_columns = 0;
                    refused = true;
                    // Any other status is a real failure and is left in place, to be returned
                    // after the walk.
                    if (status != BuildStatus::refused) return;
                    status = BuildStatus::ok;
                    // A type the caller gave makes this an error to report, with its line, column
                    // and text. A guessed type was merely wrong, so all workers are told to stop
                    // converting.
                    if (settings.given[k]) {
                        converted.refusal = {true, line_number, k, std::string(cell), 0};
                    } else {
                        block.missed = true;
                        missed.store(true, std::memory_order_relaxed);
                    }
                });
            count_line_cells(profile, walk.cells);
            position = walk.next;
            if (status != BuildStatus::ok) return scan_status_of(status);
            if (refused) return profile_rest(text, position, lines, block, worker, cancel);
            status = batch.end_line(walk.cells, converted, text, position, batch_rows);
            if (status != BuildStatus::ok) return scan_status_of(status);
            // Both flags are read only here, between lines, so a stop finds each line either
            // wholly counted or not begun.
            if (position - polled >= poll_bytes) {
                polled = position;
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return ScanStatus::cancelled;
                if (missed.load(std::memory_order_relaxed)) {
                    block.missed = true;
                    return profile_rest(text, position, lines, block, worker, cancel);
                }
            }
        }
        // Rows left since the last full batch; with none left, no empty batch is made.
        if (batch.rows != 0) {
            status = batch.finish(converted);
            if (status != BuildStatus::ok) return scan_status_of(status);
        }
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
    return ScanStatus::done;
}

}  // namespace morvane
