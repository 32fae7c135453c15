/*
 * Walks a block's lines once, appending each cell to its column's builder, while BatchFill closes
 * a record batch whenever batch_rows rows are in; the last, shorter batch is closed after the
 * walk. The cell callback reports through two shared variables: `status` holds a builder's failure
 * and block.refusal a refused cell. Both are looked at after each line and before end_line, so
 * that a line with either one is not counted as a row.
 */
#include "arrow/convert_lines.hpp"

#include <algorithm>
#include <new>

#include "arrow/convert_batch.hpp"
#include "csv/csv_scan.hpp"

namespace morvane {
namespace {

constexpr uint64_t poll_bytes = 64 * 1024;

}  // namespace

ScanStatus convert_lines(std::string_view text, const ConvertSettings& settings, ConvertedBlock& block,
                         ConvertBuilders& builders, const std::atomic<bool>* cancel) noexcept {
    const BlockSettings& lines = settings.block;
    const size_t columns = settings.types.size();
    // At least 1, so that start is not asked for a batch of no rows.
    const size_t batch_rows = std::max<size_t>(settings.batch_rows, 1);
    const char* const text_end = text.data() + text.size();
    // The function is noexcept, so a failed allocation in here has to end as out_of_memory.
    // Builders left from an earlier block are used again and only the lacking ones made.
    try {
        while (builders.columns.size() < columns) builders.columns.push_back(std::make_unique<ColumnBuilder>());
        BatchFill batch{settings, builders};
        BuildStatus status = batch.start(text, 0, batch_rows);
        if (status != BuildStatus::ok) return scan_status_of(status);
        uint64_t line_number = 0;
        size_t position = 0;
        size_t polled = 0;
        while (position < text.size()) {
            ++line_number;
            if (starts_comment_line(text, position, lines.line_separator, lines.comment)) {
                ++block.comment_lines;
                position = next_line_start(text, position, lines.line_separator);
                continue;
            }
            prefetch_ahead(text, position);
            // Inlined into the line walk: left to the compiler, each cell paid a call to it.
            const LineWalk walk = walk_line(text, position, lines.line_separator, lines.column_separator,
                                            [&](size_t k, std::string_view cell) __attribute__((always_inline)) {
                                                // The walk goes on to the line's end after a
                                                // failure: the later cells are passed over, so that
                                                // the first refusal or error is the one kept.
                                                if (status != BuildStatus::ok || block.refusal.any) return;
                                                if (k >= columns) {
                                                    if (settings.refuse_extra_cells)
                                                        block.refusal = {true, line_number, k, std::string(cell), 0};
                                                    return;
                                                }
                                                status = builders.columns[k]->append_cell(cell, text_end, lines.rules);
                                                if (status == BuildStatus::refused) {
                                                    block.refusal = {true, line_number, k, std::string(cell), 0};
                                                    // The refusal is kept in the block, so `status` goes
                                                    // back to ok and keeps only the failures that end
                                                    // the scan with an error.
                                                    status = BuildStatus::ok;
                                                }
                                            });
            if (block.refusal.any) {
                // The line's cell count is known only after the walk: with 3 columns and a line of
                // 5 cells, column is 3 and cells becomes 5.
                if (block.refusal.column >= columns) block.refusal.cells = walk.cells;
                return ScanStatus::done;
            }
            if (status != BuildStatus::ok) return scan_status_of(status);
            // Moved on before end_line, which may start the next batch from the lines at this
            // position.
            position = walk.next;
            status = batch.end_line(walk.cells, block, text, position, batch_rows);
            if (status != BuildStatus::ok) return scan_status_of(status);
            // Measured from the last poll, as lines differ in length and comment lines skip this
            // test.
            if (position - polled >= poll_bytes) {
                polled = position;
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return ScanStatus::cancelled;
            }
        }
        if (batch.rows != 0) {
            status = batch.finish(block);
            if (status != BuildStatus::ok) return scan_status_of(status);
        }
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
    return ScanStatus::done;
}

}  // namespace morvane
