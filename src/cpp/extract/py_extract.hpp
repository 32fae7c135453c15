// extract_between and apply_match: byte searches over data and lists of texts.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;
py::object extract_between(py::bytes data, py::str start, py::str end);
py::object apply_match(py::list vec, py::str start);
}  // namespace morvane
