// A private test hook of the Arrow export: a small table made from cell
// texts and column types, handed out through the Arrow PyCapsule interface,
// so that the tests can read it with pyarrow, polars and DuckDB. Each export
// converts the cells anew, as typed loading converts a file's pieces: one
// builder per column per batch, the batches then streamed in order.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "arrow/column_type.hpp"
#include "evaluation/cell_class.hpp"

namespace morvane {

namespace py = pybind11;

struct ArrowCellTable {
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    std::vector<std::string> classes;             // per column: the "morvane.classes" metadata
    std::vector<std::vector<std::string>> cells;  // per column, in row order
    size_t rows = 0;
    size_t batch_rows = 0;  // rows per batch; 0 for one batch
    CellRules rules;
};

// names: the column names; types: a type name per column (column_type_name's
// names) or "auto", the verdict of the column's cells; rows: sequences of
// str or bytes, one cell per column.
ArrowCellTable arrow_from_cells(const py::list& names, const py::list& types, const py::list& rows,
                                size_t batch_rows, size_t int_max_str_digits);

// __arrow_c_stream__(requested_schema=None): a capsule of a stream of the
// table's batches. A requested schema is not honoured (the interface lets a
// producer decline it): the consumer casts if it wants another.
py::capsule arrow_c_stream(const ArrowCellTable& table, const py::object& requested_schema);

// __arrow_c_schema__(): a capsule of the table's schema.
py::capsule arrow_c_schema(const ArrowCellTable& table);

}  // namespace morvane
