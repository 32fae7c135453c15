// The plan of a CSV input as Python sees it (private to the package): made
// from bytes, a file descriptor or a Python reader, and pickled for other
// processes; and the reads the scans share.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string_view>

#include "csv/csv_plan.hpp"
#include "csv/line_chunker.hpp"

namespace morvane {
namespace py = pybind11;

struct PlanObject {
    CsvPlan plan;
};

// The bytes of a contiguous buffer of bytes (bytes, bytearray, memoryview).
std::string_view bytes_of(const py::buffer_info& info);

// Reads through read(offset, length) -> bytes, called with the interpreter
// lock held; its Python error is kept for the caller to raise.
struct PythonReads {
    py::object read;
    std::optional<py::error_already_set> failure;

    ReadAt reads();        // valid while this record lives
    void raise_failure();  // the kept error, if any
};

// Reads of an open file by offset (pread), the input starting at `base`;
// they need no interpreter lock.
ReadAt file_reads(int fd, uint64_t base);

// The plan as a tuple and back (ValueError for a tuple that is no plan's).
py::tuple plan_state(const CsvPlan& plan);
PlanObject plan_from_state(const py::tuple& state);

// Registers _CsvPlan.
void register_csv_plan(py::module_& m);

}  // namespace morvane
