/*
 * Turns an input into a CsvPlan and a plan into a tuple and back. Each factory checks its options
 * first, wraps its source as a ReadAt callback and hands that to make_plan, whose outcome becomes
 * either the returned plan or a raised error. Callbacks report failure as an errno inside
 * ReadResult, so a Python exception is parked in PythonReads until the caller raises it. The
 * pickled form is positional: plan_state and plan_from_state must agree on every index.
 */
#include "csv/py_csv_plan.hpp"

#include <pybind11/stl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "module/py_errors.hpp"

namespace morvane {

// The view borrows the buffer's memory, so info has to outlive it. With an item size of 1,
// info.size, which counts items, is also the number of bytes.
std::string_view bytes_of(const py::buffer_info& info) {
    if (info.ndim > 1 || info.itemsize != 1) raise_bad_profile_argument("a contiguous buffer of bytes is required");
    return {static_cast<const char*>(info.ptr), static_cast<size_t>(info.size)};
}

namespace {

// pread takes an explicit offset and leaves the descriptor's own position alone, so reads do not
// disturb each other. A short read is handed back as it is, and end of file is a count of 0 with
// error 0.
ReadResult pread_at(int fd, uint64_t offset, char* out, size_t length) noexcept {
    for (;;) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
        if (got >= 0) return {static_cast<size_t>(got), 0};
        // A signal that interrupts the read only repeats it. EIO stands in for an errno of 0,
        // since a zero error would make the failure look like end of file.
        if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
    }
}

// An absent comment or max_bytes leaves the default of CsvOptions in place, while an empty comment
// or a zero limit is refused: absence is the only way to ask for the default.
CsvOptions options_of(std::optional<bool> header, uint64_t skip_lines, std::optional<std::string> comment,
                      std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
    CsvOptions options;
    // Three states: None lets the plan decide, True and False force the answer.
    options.header = !header ? HeaderMode::automatic : *header ? HeaderMode::yes
                                                               : HeaderMode::no;
    options.skip_lines = skip_lines;
    if (comment) {
        if (comment->empty()) raise_bad_profile_argument("comment must not be empty");
        options.comment = *comment;
    }
    if (max_bytes) {
        if (*max_bytes == 0) raise_bad_profile_argument("max_bytes must be at least 1");
        options.max_bytes = *max_bytes;
    }
    options.rules.int_max_str_digits = int_max_str_digits;
    return options;
}

PlanObject plan_or_raise(const ReadAt& reads, uint64_t size, const CsvOptions& options, const py::object& name,
                         PythonReads* python_reads = nullptr) {
    PlanObject made;
    const PlanResult result = make_plan(reads, size, options, made.plan);
    switch (result.outcome) {
        case PlanOutcome::ready: return made;
        case PlanOutcome::no_whole_line: raise_no_whole_line(options.max_bytes);
        case PlanOutcome::first_line_not_utf8: raise_first_line_not_utf8(result.first_line, result.first_line_start);
        case PlanOutcome::read_failed:
            // For a Python reader the error in result is only the EIO placeholder, so the
            // exception the reader raised goes first. Native reads pass no python_reads and their
            // errno is the real cause.
            if (python_reads != nullptr) python_reads->raise_failure();
            raise_read_failed(result.error, name);
        case PlanOutcome::input_ended: raise_input_ended(0, size, name);
        case PlanOutcome::out_of_memory: raise_out_of_memory();
    }
    // Every listed outcome has left the function by now; this covers a value outside the list, so
    // that no path ends without a plan.
    raise_out_of_memory();
}

}  // namespace

// Offsets count from the input's first byte: with base 100, a read at offset 20 starts at file
// byte 120. The descriptor is captured as a number, so it must stay open while the callback is in
// use.
ReadAt file_reads(int fd, uint64_t base) {
    return [fd, base](uint64_t offset, char* out, size_t length) { return pread_at(fd, base + offset, out, length); };
}

// The lambda captures this, so the record must neither move nor end before the last read.
// Exceptions are caught here and turned into an error result.
ReadAt PythonReads::reads() {
    return [this](uint64_t offset, char* out, size_t length) -> ReadResult {
        try {
            const py::object got = read(py::int_(offset), py::int_(length));
            // The borrow checks no type; request() raises for an object without a buffer, and the
            // first catch keeps that error.
            const py::buffer_info info = py::reinterpret_borrow<py::buffer>(got).request();
            const std::string_view bytes = bytes_of(info);
            // The reader may return more than was asked: of 15 bytes for a length of 10, only 10
            // are copied, since out has room for no more. Fewer bytes count as a short read.
            const size_t count = std::min(bytes.size(), length);
            std::memcpy(out, bytes.data(), count);
            return {count, 0};
        } catch (py::error_already_set& error) {
            failure.emplace(std::move(error));
        } catch (const py::cast_error&) {
            // The error_already_set constructor takes over the error currently set in Python, so
            // PyErr_SetString has to run first.
            failure.emplace([] {
                PyErr_SetString(PyExc_TypeError, "a read of the input gave no bytes");
                return py::error_already_set();
            }());
        }
        return {0, EIO};
    };
}

// Does nothing without a kept error, so callers can call it after any read.
void PythonReads::raise_failure() {
    if (failure) throw std::move(*failure);
}

// The order of these 19 entries is the format; a new field needs its index and the size check
// changed in plan_from_state too. Text travels as bytes, so no decoding can alter it or fail.
py::tuple plan_state(const CsvPlan& plan) {
    const CsvOptions& options = plan.options;
    py::list names;
    for (const std::string& name : plan.names) names.append(py::bytes(name));
    return py::make_tuple(static_cast<int>(options.header), options.skip_lines, py::bytes(options.comment),
                          options.max_bytes, options.rules.int_max_str_digits, plan.content_length,
                          py::bytes(plan.line_separator), py::bytes(&plan.column_separator, 1), plan.empty, plan.bom,
                          plan.truncated, plan.header, names, plan.first_cells, plan.data_start, plan.data_end,
                          plan.data_line_number, plan.skipped_lines, plan.head_comment_lines);
}

PlanObject plan_from_state(const py::tuple& state) {
    if (state.size() != 19) raise_bad_profile_argument("not the state of a plan");
    PlanObject made;
    CsvPlan& plan = made.plan;
    CsvOptions& options = plan.options;
    const int header = state[0].cast<int>();
    // Checked before the cast, so that no number outside 0 to 2 becomes a HeaderMode.
    if (header < 0 || header > 2) raise_bad_profile_argument("not the state of a plan");
    options.header = static_cast<HeaderMode>(header);
    options.skip_lines = state[1].cast<uint64_t>();
    options.comment = state[2].cast<std::string>();
    options.max_bytes = state[3].cast<uint64_t>();
    options.rules.int_max_str_digits = state[4].cast<size_t>();
    plan.content_length = state[5].cast<uint64_t>();
    plan.line_separator = state[6].cast<std::string>();
    const std::string column_separator = state[7].cast<std::string>();
    // The size test also guards the column_separator[0] below against an empty string.
    if ((plan.line_separator != "\n" && plan.line_separator != "\r\n" && plan.line_separator != "\r") ||
        column_separator.size() != 1)
        raise_bad_profile_argument("not the state of a plan");
    plan.column_separator = column_separator[0];
    plan.empty = state[8].cast<bool>();
    plan.bom = state[9].cast<bool>();
    plan.truncated = state[10].cast<bool>();
    plan.header = state[11].cast<bool>();
    for (const py::handle name : state[12].cast<py::list>()) plan.names.push_back(name.cast<std::string>());
    plan.first_cells = state[13].cast<uint64_t>();
    plan.data_start = state[14].cast<uint64_t>();
    plan.data_end = state[15].cast<uint64_t>();
    plan.data_line_number = state[16].cast<uint64_t>();
    plan.skipped_lines = state[17].cast<uint64_t>();
    plan.head_comment_lines = state[18].cast<uint64_t>();
    // The scans subtract data_start from data_end as unsigned numbers: a start of 10 with an end
    // of 4 would wrap to a huge size. Equal offsets are allowed and mean no data.
    if (plan.data_start > plan.data_end || plan.data_line_number == 0)
        raise_bad_profile_argument("not the state of a plan");
    return made;
}

// register_csv_scan calls this before it registers _CsvScan, whose constructor takes a plan.
void register_csv_plan(py::module_& m) {
    using namespace pybind11::literals;
    py::class_<PlanObject>(m, "_CsvPlan",
                           "Where the CSV rules put an input's separators, header and data (private).")
        .def_static(
            "of_bytes",
            [](py::buffer data, std::optional<bool> header, uint64_t skip_lines, std::optional<std::string> comment,
               std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
                const CsvOptions options = options_of(header, skip_lines, comment, max_bytes, int_max_str_digits);
                // info holds the buffer that bytes points into, so it stays in scope until the
                // plan is made.
                const py::buffer_info info = data.request();
                const std::string_view bytes = bytes_of(info);
                return plan_or_raise(memory_reads(bytes), bytes.size(), options, py::none());
            },
            "data"_a, py::kw_only(), "header"_a = py::none(), "skip_lines"_a = 0, "comment"_a = py::none(),
            "max_bytes"_a = py::none(), "int_max_str_digits"_a = 4300)
        .def_static(
            "of_file",
            [](int fd, uint64_t start, uint64_t size, py::object name, std::optional<bool> header, uint64_t skip_lines,
               std::optional<std::string> comment, std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
                if (fd < 0) raise_bad_profile_argument("the file descriptor is not negative");
                const CsvOptions options = options_of(header, skip_lines, comment, max_bytes, int_max_str_digits);
                return plan_or_raise(file_reads(fd, start), size, options, name);
            },
            "fd"_a, "start"_a, "size"_a, "name"_a = py::none(), py::kw_only(), "header"_a = py::none(),
            "skip_lines"_a = 0, "comment"_a = py::none(), "max_bytes"_a = py::none(), "int_max_str_digits"_a = 4300)
        .def_static(
            "of_reader",
            [](py::object read, uint64_t size, py::object name, std::optional<bool> header, uint64_t skip_lines,
               std::optional<std::string> comment, std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
                const CsvOptions options = options_of(header, skip_lines, comment, max_bytes, int_max_str_digits);
                // A named local, because the callback from reads.reads() points at it; its address
                // is passed too, so that plan_or_raise can raise the reader's own exception.
                PythonReads reads{std::move(read), std::nullopt};
                return plan_or_raise(reads.reads(), size, options, name, &reads);
            },
            "read"_a, "size"_a, "name"_a = py::none(), py::kw_only(), "header"_a = py::none(), "skip_lines"_a = 0,
            "comment"_a = py::none(), "max_bytes"_a = py::none(), "int_max_str_digits"_a = 4300)
        .def_property_readonly("empty", [](const PlanObject& p) { return p.plan.empty; })
        .def_property_readonly("content_length", [](const PlanObject& p) { return p.plan.content_length; })
        .def_property_readonly("line_separator", [](const PlanObject& p) { return p.plan.line_separator; })
        .def_property_readonly("column_separator",
                               [](const PlanObject& p) { return std::string(1, p.plan.column_separator); })
        .def_property_readonly("header", [](const PlanObject& p) { return p.plan.header; })
        .def_property_readonly("names",
                               [](const PlanObject& p) {
                                   // A new list for each access, so changing it in Python leaves
                                   // the plan as it was. py::str decodes the names as UTF-8,
                                   // unlike the bytes in plan_state.
                                   py::list names;
                                   for (const std::string& name : p.plan.names) names.append(py::str(name));
                                   return names;
                               })
        .def_property_readonly("first_cells", [](const PlanObject& p) { return p.plan.first_cells; })
        .def_property_readonly("data_start", [](const PlanObject& p) { return p.plan.data_start; })
        .def_property_readonly("data_end", [](const PlanObject& p) { return p.plan.data_end; })
        .def(py::pickle([](const PlanObject& p) { return plan_state(p.plan); },
                        [](const py::tuple& state) { return plan_from_state(state); }));
}

}  // namespace morvane
