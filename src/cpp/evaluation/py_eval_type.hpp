// eval_type: a loosely typed text to the most specific Python value.
#pragma once
#include <pybind11/pybind11.h>
#include <string_view>

namespace morvane {
namespace py = pybind11;
py::object eval_type(std::string_view text);
}  // namespace morvane
