// The plan of one CSV input: where the rules put its separators, its header
// and its data, made once from the input's head and tail before any line is
// scanned. Every scan of the input (the profile, typed loading, a Dask block
// on another machine) works from the same plan.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_driver.hpp"
#include "csv/line_chunker.hpp"
#include "csv/profile_scan.hpp"
#include "evaluation/cell_class.hpp"

namespace morvane {

struct CsvOptions {
    HeaderMode header = HeaderMode::automatic;
    uint64_t skip_lines = 0;  // lines left out before anything else
    std::string comment;      // lines that start with it are left out; empty: none
    uint64_t max_bytes = 0;   // inspect only the first max_bytes after a byte order mark; 0: all
    CellRules rules;
};

struct CsvPlan {
    CsvOptions options;
    // The input's bytes, or those of the inspected part when max_bytes cut it.
    uint64_t content_length = 0;
    std::string line_separator = "\n";
    char column_separator = ',';
    bool empty = true;  // no bytes, or only skipped and comment lines: nothing to profile
    bool bom = false;
    bool truncated = false;  // cut after the last line break of the first max_bytes
    bool header = false;
    std::vector<std::string> names;  // the header's cells, valid UTF-8
    uint64_t first_cells = 0;        // cells of the first line with the chosen separator
    uint64_t data_start = 0;         // offset of the first data line
    uint64_t data_end = 0;           // end of the inspected data
    uint64_t data_line_number = 1;   // 1-based number of the first data line (skipped lines counted)
    uint64_t skipped_lines = 0;
    uint64_t head_comment_lines = 0;  // comment lines before the first line

    // The settings of the block scanner, as views into this plan.
    BlockSettings block_settings() const noexcept;
};

enum class PlanOutcome : uint8_t {
    ready,
    no_whole_line,        // max_bytes holds no line break
    first_line_not_utf8,  // the first line's cells cannot be names
    read_failed,
    input_ended,  // the input ended before the size it was said to have
    out_of_memory,
};

struct PlanResult {
    PlanOutcome outcome = PlanOutcome::ready;
    int error = 0;                  // read_failed: the errno
    uint64_t first_line_start = 0;  // first_line_not_utf8: where the line starts in the input
    std::string first_line;         // first_line_not_utf8: its bytes
};

// Makes the plan of an input of `size` bytes read through read_at (offsets
// from the input's first byte, a byte order mark included).
PlanResult make_plan(const ReadAt& read_at, uint64_t size, const CsvOptions& options, CsvPlan& plan) noexcept;

}  // namespace morvane
