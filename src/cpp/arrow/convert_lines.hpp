// Typed loading's block converter: whole lines of CSV text into record
// batches of the columns' types, without Python. Each cell is converted to
// its column's type as eval_type's value of it (cell_convert.hpp); a line
// without a column's cell gives a null; comment lines give no row. Blocks
// are independent: a text cut at line ends converts in pieces whose batches,
// in order, are the batches of the whole.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/column_builder.hpp"
#include "arrow/column_type.hpp"
#include "arrow/owned_arrow.hpp"
#include "csv/profile_scan.hpp"

namespace morvane {

struct ConvertSettings {
    BlockSettings block;            // separators, comment text, cell rules
    std::vector<ColumnType> types;  // one per column
    size_t batch_rows = 65536;      // rows of a batch at most (at least 1)
    // A line with more cells than columns is refused (the columns were named
    // by the caller, not counted from the lines); otherwise its extra cells
    // cannot occur.
    bool refuse_extra_cells = false;
};

// The first cell of a block its column's type cannot hold, or a line with
// more cells than columns.
struct Refusal {
    bool any = false;
    uint64_t line = 0;     // 1-based from the block's start, comment lines counted
    size_t column = 0;     // the column of the cell; for extra cells, the first one past the columns
    std::string text;      // the cell's text
    size_t cells = 0;      // for extra cells: the line's cells; 0 for a refused cell
};

struct ConvertedBlock {
    std::vector<OwnedArray> batches;  // struct arrays, one field per column
    uint64_t rows = 0;
    uint64_t line_count = 0;     // data lines
    uint64_t comment_lines = 0;  // lines left out as comments
    Refusal refusal;             // the block stops at its first refusal
};

// The column builders a worker keeps from block to block (their scratch
// memory with them).
struct ConvertBuilders {
    std::vector<std::unique_ptr<ColumnBuilder>> columns;
    std::vector<size_t> sampled_bytes;  // per column: the bytes of its cells in the lines sampled for a batch
};

// Converts every line of text (whole lines; a final separator opens no line)
// into block. Stops at the first refusal (status done, block.refusal set).
// Polls cancel every few tens of KiB (it may be null).
ScanStatus convert_lines(std::string_view text, const ConvertSettings& settings, ConvertedBlock& block,
                         ConvertBuilders& builders, const std::atomic<bool>* cancel) noexcept;

}  // namespace morvane
