// The class object of each value class of the cell classes, made once at
// load.
#pragma once
#include <pybind11/pybind11.h>

#include <array>

#include "evaluation/cell_class.hpp"

namespace morvane {

using CellClassObjects = std::array<PyObject*, value_class_count>;

// Fills the table (once per process) from the load-time objects, the
// datetime_ms type and the value builders, which must be loaded first. It
// takes nothing new from Python, so it cannot fail: true, like the other
// loaders it follows.
bool load_cell_class_objects() noexcept;

// Entry c: the class of the values eval_type gives for the cells of value
// class c (int_value .. datetime_ms_value). Borrowed references to classes
// the module keeps for the life of the process.
const CellClassObjects& cell_class_objects() noexcept;

}  // namespace morvane
