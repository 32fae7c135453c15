// The columns of profile_csv's result, built from the merged tallies.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;

// One dict per column, {"name", "position", "counts", "missing", "errors",
// "first_line"}, for column_count columns:
// - names: the header's names (None past its end);
// - counts, first_lines: per column, {class or exception name: count} and
//   {name: line of its first cell} (an empty tally past their end);
// - lines_by_cells: entry c counts the lines of exactly c cells, so column k
//   is missing from the lines counted in entries 0 to k;
// - value_class_names: the names that are value classes; the others are
//   errors.
// A column of one value class takes its tallies as they are. Otherwise its
// counts are split into values and errors, most frequent first (ties by
// name), and its first lines are ordered by line.
py::list profile_columns(py::list names, py::list counts, py::list first_lines, py::list lines_by_cells,
                         size_t column_count, py::handle value_class_names);

}  // namespace morvane
