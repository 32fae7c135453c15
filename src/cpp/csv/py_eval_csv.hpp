// eval_csv: separators, counts and per-column value classes of a CSV text.
#pragma once
#include <pybind11/pybind11.h>
#include <string_view>

namespace morvane {
namespace py = pybind11;
py::object eval_csv(std::string_view text);
}  // namespace morvane
