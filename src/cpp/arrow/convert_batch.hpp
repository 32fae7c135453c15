// The record batch a conversion fills, shared by the conversion's line walk
// and typed loading's one pass: one builder per column, started with room
// for the rows and text the next lines promise, finished into a record
// batch of the block's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arrow/convert_lines.hpp"

namespace morvane {

// The scan's status after a builder's: a refused cell stops no scan.
inline ScanStatus scan_status_of(BuildStatus status) noexcept {
    switch (status) {
        case BuildStatus::ok:
        case BuildStatus::refused: return ScanStatus::done;
        case BuildStatus::out_of_memory: return ScanStatus::out_of_memory;
        case BuildStatus::too_large:
        case BuildStatus::invalid: break;
    }
    return ScanStatus::too_large;
}

// The batch being filled: one builder per column. Allocates; throws
// std::bad_alloc only.
struct BatchFill {
    const ConvertSettings& settings;
    ConvertBuilders& builders;
    uint64_t rows = 0;

    // The builders started, each with room for the rows the batch will hold
    // (a full batch, or the rest of the text) and a string column for its
    // text, both judged from the lines that follow `position`, so that the
    // buffers are made once at about their final size. Comment lines count
    // as lines here: the reservation only has to be close.
    BuildStatus start(std::string_view text, size_t position, size_t batch_rows);

    // The builders' arrays as one record batch, appended to the block's.
    BuildStatus finish(ConvertedBlock& block);

    // A data line converted, `cells` of its columns filled: a null in each
    // of the others, a row of the block; once the batch holds batch_rows
    // rows, it is finished and the next started at `next_line`.
    BuildStatus end_line(size_t cells, ConvertedBlock& block, std::string_view text, size_t next_line,
                         size_t batch_rows) {
        for (size_t k = cells; k < settings.types.size(); ++k) {
            const BuildStatus status = builders.columns[k]->append_null();
            if (status != BuildStatus::ok) return status;
        }
        ++block.line_count;
        ++block.rows;
        if (++rows < batch_rows) return BuildStatus::ok;
        const BuildStatus status = finish(block);
        return status == BuildStatus::ok ? start(text, next_line, batch_rows) : status;
    }
};

}  // namespace morvane
