// Typed loading as Python sees it (private to the package): a conversion
// object that reads an input's lines through its plan, like the profile's
// scan, into record batches of the given column types, and the table it
// gives, handed to Arrow consumers through the PyCapsule interface.
#pragma once
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "arrow/column_type.hpp"
#include "arrow/convert_run.hpp"
#include "arrow/shared_arrays.hpp"

namespace morvane {
namespace py = pybind11;

// The columns of a table: names, types, and the "morvane.classes" metadata
// of each field.
struct TableColumns {
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    std::vector<std::string> classes;
};

// The columns of these names, type names and class lists (one each, at least
// one column); raises for a type name of no type.
TableColumns table_columns(std::vector<std::string> names, const std::vector<std::string>& types,
                           std::vector<std::string> classes);

// The loaded table as Python holds it (_ArrowTable).
struct TableObject {
    std::shared_ptr<const TableData> data;
};

// The table of the converted batches (moved out) under the columns' schema.
TableObject table_of(const TableColumns& columns, ConvertedTable& converted);

// Raises the ValueError of a refused cell or of a line with extra cells;
// first_line: the input's line number of the converted data's first line.
[[noreturn]] void raise_refusal(const Refusal& refusal, uint64_t first_line, const TableColumns& columns);

// The name typed loading writes for a type ("decimal128(10, 2)").
std::string type_name(const ColumnType& type);

// Registers _CsvConvert, _ArrowTable and _column_type_name.
void register_csv_convert(py::module_& m);

}  // namespace morvane
