// The date and time evaluator: a text to a date, time or datetime object, or
// back to the text as str.
#pragma once
#include <pybind11/pybind11.h>
#include <string_view>

#include "evaluation/datetime_scan.hpp"

namespace morvane {

namespace py = pybind11;

// Builds the value of a scan that matched a layout. Returns a null object
// (with the Python error set) when a constructor refuses the fields.
py::object build_datetime_value(const DateTimeScan& scan);

// The text's date or time value, or the text as str (strict UTF-8).
py::object eval_datetime(std::string_view text);

}  // namespace morvane
