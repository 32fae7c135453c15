// Turning byte strings into Python str objects at the edge.
#pragma once
#include <pybind11/pybind11.h>

#include <string_view>

#include "module/py_errors.hpp"

namespace morvane {

namespace py = pybind11;

// Strict UTF-8 decoding; an invalid text raises the interpreter's
// UnicodeDecodeError (as py::error_already_set).
inline py::str decode_utf8(std::string_view text) {
    return steal_or_raise<py::str>(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

// The bytes of a str (its cached UTF-8 encoding), bytes or bytearray object,
// viewed without a copy. Any other object, or a str that cannot be encoded
// (a lone surrogate), raises pybind11's cast failure (RuntimeError).
inline std::string_view text_view(py::handle text) { return py::cast<std::string_view>(text); }

}  // namespace morvane
