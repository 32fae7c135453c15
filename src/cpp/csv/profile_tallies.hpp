// The profile's tallies: counts of value classes per column over whole lines,
// as one scan of a block of lines leaves them, and their merge. They stay
// native from the scan to the one conversion into the Python result.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/column_extras.hpp"
#include "evaluation/cell_class.hpp"

namespace morvane {

struct ColumnTally {
    std::array<uint64_t, cell_class_count> counts{};
    // Line number of the first cell of each class, 1-based from the start of
    // the block (comment lines counted); 0 when the class was not met.
    std::array<uint64_t, cell_class_count> first_line{};
};

// A cell whose class only the interpreter can tell; the Python edge
// evaluates it and counts it under its class or exception name.
struct DeferredCell {
    size_t column = 0;
    uint64_t line = 0;  // as ColumnTally::first_line
    std::string text;
};

// A class or exception name outside CellClass met by a deferred cell.
struct NamedTally {
    size_t column = 0;
    std::string name;
    uint64_t count = 0;
    uint64_t first_line = 0;  // as ColumnTally::first_line
};

struct BlockProfile {
    uint64_t line_count = 0;     // lines profiled
    uint64_t comment_lines = 0;  // lines dropped because they start with the comment text
    std::vector<ColumnTally> columns;
    // Entry c: lines with exactly c cells. A column k is missing from every
    // line with at most k cells.
    std::vector<uint64_t> lines_by_cells;
    std::vector<DeferredCell> deferred;
    std::vector<NamedTally> named;
    ColumnExtras extras;  // merged from the workers' at the end of each run
};

// How the line numbers of merged tallies relate.
enum class LineNumbers : uint8_t {
    follow,  // next's lines follow total's: its first lines are moved past total's lines
    keep,    // separate inputs numbered alike (files of one data set): the earliest first line is kept
};

// Adds next to total: counts add up; first lines as `numbers` says.
// Allocates; throws std::bad_alloc only.
void append_profile(BlockProfile& total, BlockProfile&& next, LineNumbers numbers = LineNumbers::follow);

// Counts a deferred cell's evaluated name: a CellClass name counts under its
// class, any other under a NamedTally. Throws std::bad_alloc only.
void count_named(BlockProfile& profile, size_t column, std::string_view name, uint64_t line);

// The tallies as bytes and back, for other processes (Dask workers). Throws
// std::bad_alloc only; reading gives nothing for bytes that are not such a
// record.
std::string serialize_profile(const BlockProfile& profile);
std::optional<BlockProfile> deserialize_profile(std::string_view bytes);

}  // namespace morvane
