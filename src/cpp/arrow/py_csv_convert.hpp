// Typed loading as Python sees it (private to the package): a conversion
// object that reads an input's lines through its plan, like the profile's
// scan, into record batches of the given column types, and the table it
// gives, handed to Arrow consumers through the PyCapsule interface.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;

// Registers _CsvConvert, _ArrowTable and _column_type_name.
void register_csv_convert(py::module_& m);

}  // namespace morvane
