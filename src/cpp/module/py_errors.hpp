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
#include <cstdint>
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

// A failed read of an input: OSError with the errno's code and text, and the
// input's name when it has one (None: none).
[[noreturn]] inline void raise_read_failed(int error, py::handle name) {
    errno = error;
    if (name.is_none())
        PyErr_SetFromErrno(PyExc_OSError);
    else
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    raise_pending();
}

// An input that ended before the size it had when its plan was made (a file
// cut while it was read): an OSError naming it, never a partial profile.
[[noreturn]] inline void raise_input_ended(uint64_t ended_at, uint64_t planned_end, py::handle name) {
    const std::string message = "the input ended at byte " + std::to_string(ended_at) + " of the " +
                                std::to_string(planned_end) + " it had when its reading began: it changed meanwhile";
    const py::object error = py::module_::import("builtins").attr("OSError")(EIO, message, name);
    PyErr_SetObject(PyExc_OSError, error.ptr());
    raise_pending();
}

// A batch of typed loading past a limit of the Arrow format.
[[noreturn]] inline void raise_batch_too_large() {
    raise_with(PyExc_OverflowError, "a string column of one batch holds more than 2 GiB of text");
}

// A scan that stopped without a signal to report.
[[noreturn]] inline void raise_scan_cancelled() { raise_with(PyExc_RuntimeError, "the scan was cancelled"); }

// A scan object used for a second input, or from two threads at once.
[[noreturn]] inline void raise_scan_misused(const char* message) { raise_with(PyExc_RuntimeError, message); }

// max_bytes without a line break in the bytes it lets through.
[[noreturn]] inline void raise_no_whole_line(uint64_t max_bytes) {
    const std::string message = "max_bytes=" + std::to_string(max_bytes) + " holds no whole line";
    raise_with(PyExc_ValueError, message.c_str());
}

// The first line of a profiled input is not UTF-8: the decoder's own error,
// its reason saying where the byte is in the input (also as input_offset).
[[noreturn]] inline void raise_first_line_not_utf8(std::string_view line, uint64_t line_start) {
    PyObject* decoded = PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), nullptr);
    if (decoded != nullptr) {  // cannot happen: the line was seen not to be UTF-8
        Py_DECREF(decoded);
        raise_with(PyExc_SystemError, "the first line decodes after all");
    }
    if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) raise_pending();
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const auto original = py::reinterpret_steal<py::object>(value);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    const auto start = original.attr("start").cast<uint64_t>();
    const std::string reason = original.attr("reason").cast<std::string>() +
                               ": the first line is not UTF-8 (byte offset " + std::to_string(line_start + start) +
                               " of the input)";
    const py::object refused = py::reinterpret_borrow<py::object>(PyExc_UnicodeDecodeError)(
        original.attr("encoding"), original.attr("object"), original.attr("start"), original.attr("end"), reason);
    refused.attr("input_offset") = py::int_(line_start + start);
    PyErr_SetObject(PyExc_UnicodeDecodeError, refused.ptr());
    raise_pending();
}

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

// eval_csv keeps a cell's class in one byte; eval_type's values have thirteen
// classes, so this guards a fault, not an input.
[[noreturn]] inline void raise_too_many_classes() {
    raise_with(PyExc_RuntimeError, "more value classes than eval_csv can tell apart");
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

// ---- Where a refused configuration value came from
//
// ini_load's evaluation of a value that eval_type refuses raises eval_type's
// exception unchanged in type and message (callers rely on both), carrying
// where the value came from as attributes: `ini_value`, the value's bytes,
// and either `ini_path` (the file's path as given, as text as os.fsdecode
// gives it) and `ini_line` (the 1-based line of the value), or `ini_variable`
// (the environment variable the value was read from). A MemoryError, or an
// exception that is not an Exception, carries none: no value is at fault
// there. An attribute that cannot be set is left out; the original error
// always goes on.

// target.name = value, taking over the reference `value`; a failure (a null
// value, an exception type that refuses attributes) is cleared.
inline void set_source_attribute(PyObject* target, const char* name, PyObject* value) noexcept {
    if (value == nullptr || PyObject_SetAttrString(target, name, value) != 0) PyErr_Clear();
    Py_XDECREF(value);
}

inline PyObject* bytes_of(std::string_view text) noexcept {
    return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

inline PyObject* file_system_text(std::string_view text) noexcept {
    return PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Returns evaluate(); when that raises, mark(exception) attaches the value's
// source to the exception first, unless no value is at fault.
template <class Evaluate, class Mark>
py::object evaluate_marking_refusal(const Evaluate& evaluate, const Mark& mark) {
    try {
        return evaluate();
    } catch (const py::error_already_set& refused) {
        PyObject* type = refused.type().ptr();
        const bool value_at_fault = PyErr_GivenExceptionMatches(type, PyExc_Exception) != 0 &&
                                    PyErr_GivenExceptionMatches(type, PyExc_MemoryError) == 0;
        if (value_at_fault) mark(refused.value().ptr());
        throw;
    }
}

// A value of the file at `path`, on its line `line`.
inline void mark_file_value(PyObject* exception, std::string_view path, size_t line, std::string_view value) noexcept {
    set_source_attribute(exception, "ini_path", file_system_text(path));
    set_source_attribute(exception, "ini_line", PyLong_FromSize_t(line));
    set_source_attribute(exception, "ini_value", bytes_of(value));
}

// A value read from the environment variable `name`.
inline void mark_variable_value(PyObject* exception, std::string_view name, std::string_view value) noexcept {
    set_source_attribute(exception, "ini_variable", file_system_text(name));
    set_source_attribute(exception, "ini_value", bytes_of(value));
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

// A line with more cells than the columns the caller named types for.
[[noreturn]] inline void raise_extra_cells(size_t line, size_t cells, size_t columns) {
    PyErr_Format(PyExc_ValueError, "line %zu has %zu cells, more than the %zu columns given types", line, cells,
                 columns);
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
    if (status == BuildStatus::too_large) raise_batch_too_large();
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
