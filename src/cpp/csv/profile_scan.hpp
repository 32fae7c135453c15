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

#include "csv/column_extras.hpp"
#include "csv/profile_tallies.hpp"
#include "evaluation/cell_class.hpp"

namespace morvane {

struct BlockSettings {
    std::string_view line_separator = "\n";
    char column_separator = ',';
    std::string_view comment;  // empty: no comment lines
    CellRules rules;
    ExtrasWanted extras;  // column statistics and typed loading's facts, into the caller's ColumnExtras
};

enum class ScanStatus : uint8_t { done,
                                  cancelled,
                                  out_of_memory,
                                  read_failed,
                                  input_ended,  // a file ended before the planned end (it was cut meanwhile)
                                  too_large };  // a batch of typed loading past a limit of the Arrow format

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

// The same, with the cell memory of earlier scans under the same rules,
// and, when the settings gather statistics, the records they go to (kept by
// the worker from piece to piece; they need no line order).
ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes, CellMemory& memory,
                         ColumnExtras* extras = nullptr) noexcept;

}  // namespace morvane
