/*
 * Brackets the filling of one batch: the builders are started with room estimated from the first
 * lines, and afterwards their arrays are gathered into one record batch of the block. Both steps
 * go through the columns in the order of settings.types and stop at the first error.
 */
#include "arrow/convert_batch.hpp"

#include <algorithm>
#include <vector>

#include "arrow/record_batch.hpp"
#include "csv/csv_scan.hpp"

namespace morvane {
namespace {

// Lines sampled at the start of a batch to size its buffers.
constexpr size_t sample_lines = 32;

}  // namespace

BuildStatus BatchFill::start(std::string_view text, size_t position, size_t batch_rows) {
    const BlockSettings& lines = settings.block;
    const size_t columns = settings.types.size();
    builders.sampled_bytes.assign(columns, 0);
    size_t sampled = 0, end = position;
    while (sampled < sample_lines && end < text.size()) {
        end = walk_line(text, end, lines.line_separator, lines.column_separator, [&](size_t k, std::string_view cell) {
                  // Cells beyond the configured columns are not counted, which also keeps k inside
                  // sampled_bytes.
                  if (k < columns) builders.sampled_bytes[k] += cell.size();
              }).next;
        ++sampled;
    }
    size_t reserved = 0;  // none when no line is left
    if (sampled != 0) {
        // A tenth more than the average line says, for lines longer than the sampled ones.
        const size_t line_bytes = std::max<size_t>((end - position) / sampled, 1);
        // With 10,000 bytes left and 50 a line this is 200 + 20 + 1 = 221 rows, unless batch_rows
        // is lower.
        reserved = std::min(batch_rows, (text.size() - position) / line_bytes + (text.size() - position) / line_bytes / 10 + 1);
    }
    for (size_t k = 0; k < columns; ++k) {
        ColumnBuilder& builder = *builders.columns[k];
        BuildStatus status = builder.start(settings.types[k]);
        if (status == BuildStatus::ok) {
            // Scales the sampled bytes up to the reserved rows, then adds a quarter and 64 bytes.
            // 320 bytes in 32 lines and 221 rows give 2210 + 552 + 64 = 2826.
            const size_t text_bytes =
                sampled == 0 ? 0 : builders.sampled_bytes[k] * reserved / sampled + builders.sampled_bytes[k] * reserved / sampled / 4 + 64;
            status = builder.reserve(reserved, text_bytes);
        }
        if (status != BuildStatus::ok) return status;
    }
    rows = 0;
    return BuildStatus::ok;
}

BuildStatus BatchFill::finish(ConvertedBlock& block) {
    const size_t count = settings.types.size();
    // OwnedArray holds the arrays finished so far, so an early return does not leave them to the
    // caller.
    std::vector<OwnedArray> columns(count);
    for (size_t k = 0; k < count; ++k) {
        const BuildStatus status = builders.columns[k]->finish(columns[k].get());
        if (status != BuildStatus::ok) return status;
    }
    std::vector<ArrowArray> raw(count);
    // The move leaves each source marked as released, so an array has one owner at a time.
    for (size_t k = 0; k < count; ++k) ArrowArrayMove(columns[k].get(), &raw[k]);
    block.batches.emplace_back();
    const BuildStatus status =
        make_record_batch(raw.data(), count, static_cast<int64_t>(rows), block.batches.back().get());
    // The batch was added before it was built so that it could be filled in place; on failure it
    // is taken out again and the block keeps only complete batches.
    if (status != BuildStatus::ok) block.batches.pop_back();
    return status;
}

}  // namespace morvane
