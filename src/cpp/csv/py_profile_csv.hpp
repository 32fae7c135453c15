// The native side of profile_csv: the first line's separator and header
// choice, and the threaded block scan with the interpreter lock released.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;

// (column separator, header flag, first line's cell count, header names).
py::tuple profile_head(py::buffer first_line, py::object header, size_t int_max_str_digits);

// Tallies of the whole lines in data (see the Python wrapper for the shape),
// their first lines numbered from first_line_number (the number of data's
// first line in its file).
py::dict profile_block(py::buffer data, const std::string& line_separator, const std::string& column_separator,
                       const std::string& comment, size_t threads, size_t int_max_str_digits,
                       py::object progress, uint64_t first_line_number);

// The same tallies of the whole lines in [start, end) of an open file (start
// is the start of a line), read by the workers in pieces of piece_bytes.
py::dict profile_file(int fd, uint64_t start, uint64_t end, const std::string& line_separator,
                      const std::string& column_separator, const std::string& comment, size_t threads,
                      size_t int_max_str_digits, size_t piece_bytes, py::object progress,
                      uint64_t first_line_number);
}  // namespace morvane
