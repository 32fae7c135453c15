/*
 * Turns a small table of Python cells into Arrow capsules. arrow_from_cells stores the texts by
 * column and settles each column's type, from the column's facts or from the caller's name for it.
 * arrow_c_stream and arrow_c_schema then build from that table, which they leave unchanged, so it
 * can be exported repeatedly. Arrow structures on the way are held by owners that release them
 * when a raise unwinds; a structure passed on has its release callback nulled.
 */
#include "arrow/py_arrow_cell_table.hpp"

#include <memory>

#include "arrow/batch_stream.hpp"
#include "arrow/column_builder.hpp"
#include "arrow/column_facts.hpp"
#include "arrow/column_verdict.hpp"
#include "arrow/py_arrow_capsules.hpp"
#include "arrow/record_batch.hpp"
#include "arrow/table_schema.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// Released on the way out unless moved on (release left null).
struct OwnedSchema {
    ArrowSchema schema;
    OwnedSchema() noexcept { schema.release = nullptr; }
    ~OwnedSchema() {
        if (schema.release != nullptr) schema.release(&schema);
    }
};

// Arrays under construction. An element needs its release set, to null while it is empty, before
// anything can raise, since the destructor reads it.
struct OwnedArrays {
    std::vector<ArrowArray> arrays;
    ~OwnedArrays() {
        for (ArrowArray& array : arrays)
            if (array.release != nullptr) array.release(&array);
    }
};

void check(BuildStatus status) {
    if (status != BuildStatus::ok) raise_arrow_build_failure(status);
}

std::string type_name(const ColumnType& type) {
    char name[32];
    return std::string(name, column_type_name(type, name));
}

void make_schema(const ArrowCellTable& table, ArrowSchema* out) {
    std::vector<FieldSpec> fields;
    for (size_t i = 0; i < table.names.size(); ++i) fields.push_back({table.names[i], table.types[i], table.classes[i]});
    check(make_table_schema(fields.data(), fields.size(), out));
}

// The rows [first, first + count) as one record batch.
void make_batch(const ArrowCellTable& table, size_t first, size_t count, ArrowArray* out) {
    const size_t width = table.names.size();
    OwnedArrays columns;
    columns.arrays.resize(width);
    for (ArrowArray& array : columns.arrays) array.release = nullptr;
    for (size_t c = 0; c < width; ++c) {
        ColumnBuilder builder;
        check(builder.start(table.types[c]));
        check(builder.reserve(count));
        for (size_t r = first; r < first + count; ++r) {
            const std::string& cell = table.cells[c][r];
            const BuildStatus status = builder.append_cell(cell, table.rules);
            // Handled before check, because the message needs the cell's place and text; r counts
            // from 0 and the row named from 1, so r = 4 is reported as row 5.
            if (status == BuildStatus::refused) raise_refused_cell(r + 1, table.names[c], cell, type_name(table.types[c]));
            check(status);
        }
        check(builder.finish(&columns.arrays[c]));
    }
    check(make_record_batch(columns.arrays.data(), width, static_cast<int64_t>(count), out));
}

}  // namespace

ArrowCellTable arrow_from_cells(const py::list& names, const py::list& types, const py::list& rows,
                                size_t batch_rows, size_t int_max_str_digits) {
    ArrowCellTable table;
    table.rules.int_max_str_digits = int_max_str_digits;
    table.batch_rows = batch_rows;
    const size_t width = names.size();
    if (types.size() != width) raise_bad_cell_table("one type per column");
    for (const py::handle name : names) table.names.push_back(py::cast<std::string>(name));
    table.cells.resize(width);
    // Rows become columns: [a, b] and [c, d] are stored as cells[0] = {a, c} and cells[1] = {b,
    // d}. The width test comes before any cell of the row is stored, which keeps the columns
    // equally long.
    for (const py::handle row : rows) {
        if (!PySequence_Check(row.ptr())) raise_bad_cell_table("one cell per column in every row");
        const auto cells = py::reinterpret_borrow<py::sequence>(row);
        if (cells.size() != width) raise_bad_cell_table("one cell per column in every row");
        for (size_t c = 0; c < width; ++c) table.cells[c].emplace_back(text_view(cells[c]));
        ++table.rows;
    }
    // The facts are gathered for a column with a named type too, as its class list goes into the
    // schema either way.
    for (size_t c = 0; c < width; ++c) {
        ColumnFacts facts;
        for (const std::string& cell : table.cells[c]) note(facts, cell, classify_cell(cell, table.rules));
        table.classes.emplace_back(class_list(facts).view());
        const std::string type = py::cast<std::string>(types[c]);
        ColumnType column_type;
        if (type == "auto")
            column_type = decide_column_type(facts);
        else if (!parse_column_type(type, column_type))
            raise_unknown_column_type(type);
        table.types.push_back(column_type);
    }
    return table;
}

py::capsule arrow_c_stream(const ArrowCellTable& table, const py::object&) {
    OwnedSchema schema;
    make_schema(table, &schema.schema);
    OwnedArrays batches;
    // With 5 rows, batch_rows 2 gives batches of 2, 2 and 1 rows, and 0 gives one of 5. A table
    // without rows can make step 0, but then the loop body does not run.
    const size_t step = table.batch_rows == 0 ? table.rows : table.batch_rows;
    for (size_t first = 0; first < table.rows; first += step) {
        batches.arrays.push_back(ArrowArray{});
        batches.arrays.back().release = nullptr;
        make_batch(table, first, std::min(step, table.rows - first), &batches.arrays.back());
    }
    ArrowArrayStream stream;
    check(make_batch_stream(&schema.schema, batches.arrays.data(), batches.arrays.size(), &stream));
    return stream_capsule(&stream);
}

py::capsule arrow_c_schema(const ArrowCellTable& table) {
    OwnedSchema schema;
    make_schema(table, &schema.schema);
    // The move into the capsule nulls the release callback here, so the owner's destructor has
    // nothing left to do.
    return schema_capsule(&schema.schema);
}

}  // namespace morvane
