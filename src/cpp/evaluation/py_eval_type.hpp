// eval_type: a loosely typed text to the most specific Python value.
#pragma once
#include <pybind11/pybind11.h>
#include <string_view>

#include "evaluation/type_decision.hpp"

namespace morvane {
namespace py = pybind11;

py::object eval_type(std::string_view text);

// The value of a decision made by decide_type; raises as eval_type does
// (ValueError/IndexError "stod", the errors of int(), Decimal(), UUID(),
// ip_address() and of strict UTF-8 decoding).
py::object build_value(const TypeDecision& decision);

}  // namespace morvane
