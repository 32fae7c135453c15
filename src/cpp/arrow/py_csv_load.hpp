// Typed loading in one pass as Python sees it (private to the package): a
// load object that reads an input's lines through its plan, like the
// profile's scan, into the profile's tallies and, converted into column
// types guessed from the input's first lines, record batches; and the guess
// of those types.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;

// Registers _CsvLoad and _guess_column_types (after register_csv_convert,
// whose _ArrowTable a load gives).
void register_csv_load(py::module_& m);

}  // namespace morvane
