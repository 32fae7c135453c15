// A column's statistics as Python values: the keys profile_csv(stats=True)
// adds to each column.
#pragma once
#include <pybind11/pybind11.h>

#include "stats/column_stats.hpp"

namespace morvane {
namespace py = pybind11;

// Sets "range" ({class name: [low, high]} as eval_type's values), "length"
// ([shortest, longest] in characters, or None without a non-null cell),
// "distinct", "distinct_exact" and "layouts" ({layout name: cells}) in column.
void add_column_stats(py::dict& column, const ColumnStats& stats);

}  // namespace morvane
