// profile_csv's result: the one conversion of the native tallies into Python.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "csv/csv_plan.hpp"
#include "csv/profile_tallies.hpp"

namespace morvane {
namespace py = pybind11;

// What the result says beside the columns: one input's plan, or the sum of
// several inputs' plans that agree on their separators and names.
struct ProfileHead {
    uint64_t content_length = 0;
    std::string line_separator;
    char column_separator = ',';
    bool header = false;
    uint64_t header_lines = 0;  // one per input with a header
    bool bom = false;
    bool truncated = false;
    uint64_t skipped_lines = 0;
    uint64_t head_comment_lines = 0;
    std::vector<std::string> names;
    uint64_t first_cells = 0;
    uint64_t data_line_number = 1;  // what the tallies' line 1 is in the input
    bool stats = false;             // each column also gets its statistics (from the tallies' extras)
};

ProfileHead head_of(const CsvPlan& plan);

// Adds another input's head (its data follows, or is a file of the same set).
void add_head(ProfileHead& total, const ProfileHead& next);

// The result dict: {"content_length", "line_separator", "line_count",
// "column_separator", "column_count", "header", "bom", "truncated",
// "skipped_lines", "comment_lines", "columns"}, each column {"name",
// "position", "counts", "missing", "errors", "first_line"}: the value
// classes most frequent first (ties by name), the exceptions apart in the
// same order, the first line of each ordered by line; with stats, also
// "range", "length", "distinct", "distinct_exact" and "layouts". The
// tallies hold no deferred cell.
py::dict profile_result(const ProfileHead& head, const BlockProfile& tallies);

// The result's column count: the first line's cells, or the most cells of a line.
size_t column_count_of(const ProfileHead& head, const BlockProfile& tallies) noexcept;

}  // namespace morvane
