// The date and time evaluator: a text to a date, time or datetime object, or
// back to the text as str.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string_view>

#include "evaluation/datetime_scan.hpp"

namespace morvane {

namespace py = pybind11;

// Builds the value of a scan that matched a layout; nothing when it matched
// none, when its fields are out of range, or (the refusal's error cleared)
// when a constructor refuses them.
std::optional<py::object> build_datetime_value(const DateTimeScan& scan);

// The text's date or time value, or the text as str (strict UTF-8).
py::object eval_datetime(std::string_view text);

}  // namespace morvane
