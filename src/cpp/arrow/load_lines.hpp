// Typed loading in one pass: the profile and the conversion of a block of
// lines at once, for a load whose column types were guessed beforehand
// (from the input's first lines). Each cell is counted into the profile's
// tallies and facts exactly as the profile's scan counts it, and converted
// into its column's guessed type exactly as the conversion converts it. A
// cell that the fast path of its column's type takes tells its class by
// being taken (most cells of a typed column): only the other cells are
// decided as the profile decides them.
//
// The profile's verdict over all the cells then says whether the guess held,
// and the batches are the table; when it did not, the batches are dropped
// and the conversion reads the input again with the decided types. A cell a
// guessed type cannot hold shows the miss at once: from then on, blocks are
// only profiled.
#pragma once
#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

#include "arrow/convert_lines.hpp"
#include "csv/column_extras.hpp"
#include "csv/profile_scan.hpp"

namespace morvane {

struct LoadSettings {
    // Separators, comment text and cell rules (the facts are gathered
    // whatever block.extras says); the guessed type of each column of the
    // first lines; the rows of a batch.
    ConvertSettings convert;
    // Per column of convert.types: the caller gave its type, so that a cell
    // the type cannot hold is refused (and named), not a missed guess.
    std::vector<bool> given;
};

struct LoadedBlock {
    BlockProfile profile;       // the block's tallies, as profile_lines gives them
    ConvertedBlock converted;   // its batches, as convert_lines gives them (none after a miss or a refusal)
    bool missed = false;        // a guessed type refused a cell of the block, or another block's did first
};

// What a worker keeps from block to block: the profile's cell memory and
// facts (merged after the run), the conversion's builders.
struct LoadWorker {
    CellMemory memory;
    ColumnExtras extras;
    ConvertBuilders builders;
};

// Loads every line of text (whole lines; a final separator opens no line)
// into block. The first cell a given type refuses is the block's refusal;
// the block's later lines are then only profiled. A cell a guessed type
// refuses sets `missed`, for every worker: a block that sees it set (when it
// starts, or every few tens of KiB) profiles its lines from there on and
// drops its batches. Polls cancel (which may be null) as often.
ScanStatus load_lines(std::string_view text, const LoadSettings& settings, LoadedBlock& block, LoadWorker& worker,
                      std::atomic<bool>& missed, const std::atomic<bool>* cancel) noexcept;

}  // namespace morvane
