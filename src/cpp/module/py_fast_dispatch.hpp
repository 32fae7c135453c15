// A lighter entry for functions of one text argument: the common call shape
// (one positional str, bytes or bytearray) runs the evaluator at once; every
// other call goes to the registered pybind11 function, whose argument
// conversion, TypeError texts and docstring therefore stay as they are.
#pragma once
#include <pybind11/pybind11.h>
#include <string_view>

namespace morvane {
namespace py = pybind11;

using TextEvaluator = py::object (*)(std::string_view);

// A builtin function named like `general`, with its docstring and module,
// calling `evaluate` for one positional text and `general` for anything else.
py::object fast_text_function(py::handle general, TextEvaluator evaluate);

}  // namespace morvane
