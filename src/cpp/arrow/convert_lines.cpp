#include "arrow/convert_lines.hpp"

#include <algorithm>
#include <new>

#include "arrow/record_batch.hpp"
#include "csv/csv_scan.hpp"

namespace morvane {
namespace {

constexpr uint64_t poll_bytes = 64 * 1024;

ScanStatus scan_status_of(BuildStatus status) noexcept {
    switch (status) {
        case BuildStatus::ok:
        case BuildStatus::refused: return ScanStatus::done;
        case BuildStatus::out_of_memory: return ScanStatus::out_of_memory;
        case BuildStatus::too_large:
        case BuildStatus::invalid: break;
    }
    return ScanStatus::too_large;
}

// Lines sampled at the start of a batch to size its buffers.
constexpr size_t sample_lines = 32;

// The batch being filled: one builder per column.
struct Batch {
    const ConvertSettings& settings;
    ConvertBuilders& builders;
    uint64_t rows = 0;

    // The builders started, each with room for the rows the batch will hold
    // (a full batch, or the rest of the text) and a string column for its
    // text, both judged from the lines that follow `position`, so that the
    // buffers are made once at about their final size. Comment lines count
    // as lines here: the reservation only has to be close.
    BuildStatus start(std::string_view text, size_t position, size_t batch_rows) {
        const BlockSettings& lines = settings.block;
        const size_t columns = settings.types.size();
        builders.sampled_bytes.assign(columns, 0);
        size_t sampled = 0, end = position;
        while (sampled < sample_lines && end < text.size()) {
            end = walk_line(text, end, lines.line_separator, lines.column_separator, [&](size_t k, std::string_view cell) {
                      if (k < columns) builders.sampled_bytes[k] += cell.size();
                  }).next;
            ++sampled;
        }
        size_t reserved = 0;  // none when no line is left
        if (sampled != 0) {
            // A tenth more than the average line says, for lines longer than the sampled ones.
            const size_t line_bytes = std::max<size_t>((end - position) / sampled, 1);
            reserved = std::min(batch_rows, (text.size() - position) / line_bytes + (text.size() - position) / line_bytes / 10 + 1);
        }
        for (size_t k = 0; k < columns; ++k) {
            ColumnBuilder& builder = *builders.columns[k];
            BuildStatus status = builder.start(settings.types[k]);
            if (status == BuildStatus::ok) {
                const size_t text_bytes =
                    sampled == 0 ? 0 : builders.sampled_bytes[k] * reserved / sampled + builders.sampled_bytes[k] * reserved / sampled / 4 + 64;
                status = builder.reserve(reserved, text_bytes);
            }
            if (status != BuildStatus::ok) return status;
        }
        rows = 0;
        return BuildStatus::ok;
    }

    // The builders' arrays as one record batch, appended to the block's.
    BuildStatus finish(ConvertedBlock& block) {
        const size_t count = settings.types.size();
        std::vector<OwnedArray> columns(count);
        for (size_t k = 0; k < count; ++k) {
            const BuildStatus status = builders.columns[k]->finish(columns[k].get());
            if (status != BuildStatus::ok) return status;
        }
        std::vector<ArrowArray> raw(count);
        for (size_t k = 0; k < count; ++k) ArrowArrayMove(columns[k].get(), &raw[k]);
        block.batches.emplace_back();
        const BuildStatus status =
            make_record_batch(raw.data(), count, static_cast<int64_t>(rows), block.batches.back().get());
        if (status != BuildStatus::ok) block.batches.pop_back();
        return status;
    }
};

}  // namespace

ScanStatus convert_lines(std::string_view text, const ConvertSettings& settings, ConvertedBlock& block,
                         ConvertBuilders& builders, const std::atomic<bool>* cancel) noexcept {
    const BlockSettings& lines = settings.block;
    const size_t columns = settings.types.size();
    const size_t batch_rows = std::max<size_t>(settings.batch_rows, 1);
    const char* const text_end = text.data() + text.size();
    try {
        while (builders.columns.size() < columns) builders.columns.push_back(std::make_unique<ColumnBuilder>());
        Batch batch{settings, builders};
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
                                                if (status != BuildStatus::ok || block.refusal.any) return;
                                                if (k >= columns) {
                                                    if (settings.refuse_extra_cells)
                                                        block.refusal = {true, line_number, k, std::string(cell), 0};
                                                    return;
                                                }
                                                status = builders.columns[k]->append_cell(cell, text_end, lines.rules);
                                                if (status == BuildStatus::refused) {
                                                    block.refusal = {true, line_number, k, std::string(cell), 0};
                                                    status = BuildStatus::ok;
                                                }
                                            });
            if (block.refusal.any) {
                if (block.refusal.column >= columns) block.refusal.cells = walk.cells;
                return ScanStatus::done;
            }
            if (status != BuildStatus::ok) return scan_status_of(status);
            for (size_t k = walk.cells; k < columns; ++k) {
                status = builders.columns[k]->append_null();
                if (status != BuildStatus::ok) return scan_status_of(status);
            }
            ++block.line_count;
            ++block.rows;
            position = walk.next;
            if (++batch.rows == batch_rows) {
                status = batch.finish(block);
                if (status == BuildStatus::ok) status = batch.start(text, position, batch_rows);
                if (status != BuildStatus::ok) return scan_status_of(status);
            }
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
