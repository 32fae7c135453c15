// Placeholder failure for a function whose body is not written yet.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
[[noreturn]] inline void not_implemented(const char* name) {
    PyErr_Format(PyExc_NotImplementedError, "%s is not implemented yet", name);
    throw pybind11::error_already_set();
}
}  // namespace morvane
