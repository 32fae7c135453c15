// The profile's block scanner: counts of value classes per column over whole
// lines of CSV text, without Python and without building values. Blocks are
// independent under the CSV rules (a quoted line break still ends a line), so
// a text cut at line separators can be scanned in pieces and the tallies
// merged in order.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/cell_class.hpp"

namespace morvane {

struct ColumnTally {
    std::array<uint64_t, cell_class_count> counts{};
    // Line number of the first cell of each class, 1-based from the start of
    // the block (comment lines counted); 0 when the class was not met.
    std::array<uint64_t, cell_class_count> first_line{};
};

// A cell whose class only the interpreter can tell; the edge evaluates it.
struct DeferredCell {
    size_t column = 0;
    uint64_t line = 0;  // as ColumnTally::first_line
    std::string text;
};

struct BlockProfile {
    uint64_t line_count = 0;     // lines profiled
    uint64_t comment_lines = 0;  // lines dropped because they start with the comment text
    std::vector<ColumnTally> columns;
    // Entry c: lines with exactly c cells. A column k is missing from every
    // line with at most k cells.
    std::vector<uint64_t> lines_by_cells;
    std::vector<DeferredCell> deferred;
};

struct BlockSettings {
    std::string_view line_separator = "\n";
    char column_separator = ',';
    std::string_view comment;  // empty: no comment lines
    CellRules rules;
};

enum class ScanStatus : uint8_t { done,
                                  cancelled,
                                  out_of_memory,
                                  read_failed };

// What the scanner remembers of the cells it has decided, per column. A
// cell's class depends on its text only, so a worker keeps one memory from
// piece to piece (any settings but the same digit limit).
struct ColumnCache;
struct CellMemory {
    std::vector<std::unique_ptr<ColumnCache>> columns;
    CellMemory();
    ~CellMemory();
    CellMemory(const CellMemory&) = delete;
    CellMemory& operator=(const CellMemory&) = delete;
};

// Scans every line of text into profile (which it adds to). The text holds
// whole lines: a final separator opens no line, and the empty text holds
// none. Polls cancel and adds to done_bytes every few tens of KiB (both may be
// null).
ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes) noexcept;

// The same, with the cell memory of earlier scans under the same rules.
ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes,
                         CellMemory& memory) noexcept;

// Adds next, the profile of the lines that follow those of total, to total:
// counts add up, line numbers of next are moved past total's lines.
// Allocates; throws std::bad_alloc only.
void append_profile(BlockProfile& total, BlockProfile&& next);

// Cuts text into at most `pieces` parts that each end just after a line
// separator (or at the end of the text); returns the end offsets.
std::vector<size_t> cut_at_line_ends(std::string_view text, std::string_view line_separator, size_t pieces);

}  // namespace morvane
