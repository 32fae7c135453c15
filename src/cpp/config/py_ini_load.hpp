// ini_load: configuration files into one nested dict.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;
py::dict ini_load(py::object files, py::object sections, py::object keys, py::object defaults);
}  // namespace morvane
