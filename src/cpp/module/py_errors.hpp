// Every Python-visible failure of the module is made here: which exception
// each kind of failure becomes, and its text. The plain core reports failures
// as results (a status, an optional, an enum) and never throws; the py_*.cpp
// files turn those results into exceptions only through these functions.
//
// A raise sets the Python error and throws py::error_already_set, which
// pybind11 hands to the interpreter unchanged. An error already set by a
// called Python object (int, Decimal, UUID, the date types, UTF-8 decoding)
// passes through the same way. A Python value that the binding converts for
// itself and cannot (text_view of a non-text, say) raises pybind11's cast
// failure, a RuntimeError.
#pragma once
#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "arrow/build_status.hpp"

namespace morvane {

namespace py = pybind11;

// The error a called Python object or C API function has set.
[[noreturn]] inline void raise_pending() { throw py::error_already_set(); }

// A new reference from the C API, or the error it set when there is none.
template <class Object = py::object>
Object steal_or_raise(PyObject* object) {
    if (object == nullptr) raise_pending();
    return py::reinterpret_steal<Object>(object);
}

// A C API status: non-zero means the error is set.
inline void raise_if_failed(int status) {
    if (status != 0) raise_pending();
}

// A construction whose refusal is an ordinary outcome (a date the type does
// not take): the new object, or nothing, with the refusal's error cleared.
inline std::optional<py::object> steal_or_refused(PyObject* object) noexcept {
    if (object == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    return py::reinterpret_steal<py::object>(object);
}

[[noreturn]] inline void raise_with(PyObject* type, const char* message) {
    PyErr_SetString(type, message);
    raise_pending();
}

// A number text that std::stod would refuse ("stod" is its failure text):
// no number at all is a ValueError, a number out of the double's range an
// IndexError.
[[noreturn]] inline void raise_no_number() { raise_with(PyExc_ValueError, "stod"); }
[[noreturn]] inline void raise_number_out_of_range() { raise_with(PyExc_IndexError, "stod"); }

// An element read past the end of a list of `size` texts.
[[noreturn]] inline void raise_missing_element(size_t index, size_t size) {
    char message[128];
    std::snprintf(message, sizeof message, "vector::_M_range_check: __n (which is %zu) >= this->size() (which is %zu)",
                  index, size);
    raise_with(PyExc_IndexError, message);
}

// simple_hmac's algorithm name selects no engine: named with its bytes
// outside printable ASCII as \xNN, so that any name makes a valid message,
// and the three known names.
[[noreturn]] inline void raise_unknown_algorithm(std::string_view name) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string message = "unknown algorithm '";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            message.push_back(c);
        } else {
            message.append("\\x").push_back(digits[byte >> 4]);
            message.push_back(digits[byte & 0xf]);
        }
    }
    message += "' (choose from SHA256, SHA1, MD5)";
    raise_with(PyExc_ValueError, message.c_str());
}

// An item of eval_types' or eval_datetimes' values that is not a text (or a
// str with a lone surrogate, which has no UTF-8 form).
[[noreturn]] inline void raise_bad_batch_item(const char* function_name, size_t index, PyObject* item) {
    if (PyUnicode_Check(item)) {
        PyErr_Format(PyExc_TypeError, "%s(): item %zu is a str that cannot be encoded as UTF-8", function_name,
                     index);
    } else {
        PyErr_Format(PyExc_TypeError, "%s(): item %zu must be str, bytes or bytearray, not %s", function_name,
                     index, Py_TYPE(item)->tp_name);
    }
    raise_pending();
}

// The native side of profile_csv called with arguments the package never gives.
[[noreturn]] inline void raise_bad_profile_argument(const char* message) { raise_with(PyExc_ValueError, message); }

// datetime_ms's millisecond is not an int in 0..999: ValueError(text,
// millisecond). Set for a type slot, which returns null after it.
inline PyObject* set_millisecond_out_of_range(PyObject* millisecond) noexcept {
    PyObject* arguments = Py_BuildValue("(sO)", "millisecond must be in 0..999", millisecond);
    if (arguments != nullptr) {
        PyErr_SetObject(PyExc_ValueError, arguments);
        Py_DECREF(arguments);
    }
    return nullptr;
}

// A worker that could not allocate what it needed.
[[noreturn]] inline void raise_out_of_memory() {
    PyErr_NoMemory();
    raise_pending();
}

// A profile scan that stopped without a signal to report.
// A failed read of a file: OSError with the errno's code and text.
[[noreturn]] inline void raise_os_error(int error) {
    errno = error;
    PyErr_SetFromErrno(PyExc_OSError);
    raise_pending();
}

[[noreturn]] inline void raise_scan_cancelled() { raise_with(PyExc_RuntimeError, "the scan was cancelled"); }

// extract_between's end text: only its first byte is used, and there is none.
[[noreturn]] inline void raise_empty_end_text() {
    raise_with(PyExc_IndexError, "basic_string::at: __n (which is 0) >= this->size() (which is 0)");
}

[[noreturn]] inline void raise_empty_start_text() {
    raise_with(PyExc_ValueError, "extract_between: start must not be empty");
}

// eval_csv's first line is not UTF-8, so its cells cannot become str objects.
[[noreturn]] inline void raise_undecodable_first_line() {
    raise_with(PyExc_RuntimeError, "Could not allocate string object!");
}

// A configuration path whose "~" expansion reads past the end of a text.
[[noreturn]] inline void raise_bad_path(size_t index, size_t size) {
    char message[128];
    std::snprintf(message, sizeof message, "path: index %zu is out of range for a text of size %zu", index, size);
    raise_with(PyExc_IndexError, message);
}

// The OSError (or subclass) for errno `error` on the file `path`.
[[noreturn]] inline void raise_os_error(int error, py::handle path) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
    raise_pending();
}

// A text as str for a message: bytes that are not UTF-8 shown as \xNN.
inline py::object message_text(std::string_view text) {
    return steal_or_raise(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace"));
}

// A cell that the column's type cannot hold (a type the user forced).
[[noreturn]] inline void raise_refused_cell(size_t line, std::string_view column, std::string_view text,
                                            const std::string& type_name) {
    const py::object column_text = message_text(column);
    const py::object cell_text = message_text(text);
    PyErr_Format(PyExc_ValueError, "line %zu, column %R: %R cannot be held by %s", line, column_text.ptr(),
                 cell_text.ptr(), type_name.c_str());
    raise_pending();
}

// A column type name that names no type of typed loading.
[[noreturn]] inline void raise_unknown_column_type(std::string_view name) {
    const py::object name_text = message_text(name);
    PyErr_Format(PyExc_ValueError, "unknown column type %R", name_text.ptr());
    raise_pending();
}

// Arguments of the Arrow test table that do not fit together.
[[noreturn]] inline void raise_bad_cell_table(const char* message) { raise_with(PyExc_ValueError, message); }

// Building Arrow memory failed: out of memory, or a limit of the format.
[[noreturn]] inline void raise_arrow_build_failure(BuildStatus status) {
    if (status == BuildStatus::out_of_memory) raise_out_of_memory();
    if (status == BuildStatus::too_large)
        raise_with(PyExc_OverflowError, "a string column of one batch holds more than 2 GiB of text");
    raise_with(PyExc_RuntimeError, "the Arrow arrays could not be built");
}

// The ImportError of a module built for another interpreter; the entry point
// returns no module after it.
inline void set_version_mismatch(const char* compiled, const char* runtime) noexcept {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, "
                 "but the interpreter version is incompatible: %s.",
                 compiled, runtime);
}

}  // namespace morvane
