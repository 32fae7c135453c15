#include "arrow/py_csv_convert.hpp"

#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "arrow/column_type.hpp"
#include "arrow/convert_run.hpp"
#include "arrow/py_arrow_capsules.hpp"
#include "arrow/shared_arrays.hpp"
#include "arrow/table_schema.hpp"
#include "csv/py_csv_input.hpp"
#include "csv/py_csv_plan.hpp"
#include "module/py_errors.hpp"

namespace morvane {
namespace {

void check(BuildStatus status) {
    if (status != BuildStatus::ok) raise_arrow_build_failure(status);
}

std::string type_name(const ColumnType& type) {
    char name[32];
    return std::string(name, column_type_name(type, name));
}

struct Columns {
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    std::vector<std::string> classes;  // the "morvane.classes" metadata of each field
};

// The conversion's work: each piece's lines into batches, appended in order
// after each run; a refused cell raises once the run is over.
struct ConvertScanWork {
    ConvertWork run;
    ConvertedTable table;
    const Columns* columns = nullptr;
    uint64_t data_line_number = 1;
    size_t text_piece_bytes = 0;  // 0: the run's own choice

    void start(ChunkRun& chunks, size_t threads, const CsvPlan& plan) {
        run.settings.block = plan.block_settings();  // views into the plan, which stays where it is meanwhile
        data_line_number = plan.data_line_number;
        if (chunks.file.fd < 0) chunks.text_piece_bytes = text_piece_bytes;
        start_convert_run(chunks, threads, run);
    }
    ScanStatus finish(ChunkRun& chunks) { return finish_convert_run(chunks, run, table); }
    void discard() noexcept { run.pieces.clear(); }
    void after_run() {
        const Refusal& refusal = table.refusal;
        if (!refusal.any) return;
        const uint64_t line = refusal.line + data_line_number - 1;
        if (refusal.cells != 0) raise_extra_cells(line, refusal.cells, columns->names.size());
        raise_refused_cell(line, columns->names[refusal.column], refusal.text,
                           type_name(columns->types[refusal.column]));
    }
};

struct ConvertObject {
    InputState input;
    ConvertScanWork work;
    Columns columns;
};

struct TableObject {
    std::shared_ptr<const TableData> data;
};

// The table of the batches converted so far; the conversion is left empty.
TableObject take_table(ConvertObject& convert) {
    if (convert.input.busy) raise_scan_misused("the scan is in use by another thread");
    const Columns& columns = convert.columns;
    auto data = std::make_shared<TableData>();
    std::vector<FieldSpec> fields;
    for (size_t k = 0; k < columns.names.size(); ++k)
        fields.push_back({columns.names[k], columns.types[k], columns.classes[k]});
    check(make_table_schema(fields.data(), fields.size(), data->schema.get()));
    data->batches = std::move(convert.work.table.batches);
    data->rows = convert.work.table.rows;
    convert.work.table = ConvertedTable{};
    return {std::move(data)};
}

ConvertObject* make_convert(const PlanObject& plan, std::vector<std::string> names, const std::vector<std::string>& types,
                            std::vector<std::string> classes, size_t batch_rows, py::object name,
                            bool refuse_extra_cells, size_t piece_bytes) {
    if (types.size() != names.size() || classes.size() != names.size())
        raise_bad_profile_argument("one name, type and class list per column");
    if (names.empty()) raise_bad_profile_argument("at least one column");
    auto convert = std::make_unique<ConvertObject>();
    convert->input.plan = plan.plan;
    convert->input.name = std::move(name);
    Columns& columns = convert->columns;
    columns.names = std::move(names);
    columns.classes = std::move(classes);
    for (const std::string& type : types) {
        ColumnType parsed;
        if (!parse_column_type(type, parsed)) raise_unknown_column_type(type);
        columns.types.push_back(parsed);
    }
    ConvertSettings& settings = convert->work.run.settings;
    settings.types = columns.types;
    settings.batch_rows = batch_rows == 0 ? 1 : batch_rows;
    settings.refuse_extra_cells = refuse_extra_cells;
    convert->work.columns = &convert->columns;  // the object stays where pybind11 puts it
    convert->work.text_piece_bytes = piece_bytes;
    return convert.release();
}

// A type name as typed loading writes it ("decimal128(5,2)" -> "decimal128(5, 2)"), checked before any
// scan runs; ValueError for a name of no type.
std::string canonical_type_name(const std::string& name) {
    ColumnType parsed;
    if (!parse_column_type(name, parsed)) raise_unknown_column_type(name);
    return type_name(parsed);
}

py::capsule table_stream(const TableObject& table, const py::object&) {
    ArrowArrayStream stream;
    check(export_table_stream(table.data, &stream));
    return stream_capsule(&stream);
}

py::capsule table_schema(const TableObject& table) {
    ArrowSchema schema;
    check(export_table_schema(*table.data, &schema));
    return schema_capsule(&schema);
}

}  // namespace

void register_csv_convert(py::module_& m) {
    using namespace pybind11::literals;
    py::class_<TableObject>(m, "_ArrowTable", "Record batches of a loaded CSV input (private).")
        .def("__arrow_c_stream__", &table_stream, "requested_schema"_a = py::none())
        .def("__arrow_c_schema__", &table_schema)
        .def_property_readonly("num_rows", [](const TableObject& table) { return table.data->rows; })
        .def_property_readonly("num_batches", [](const TableObject& table) { return table.data->batches.size(); });

    py::class_<ConvertObject> convert_class(m, "_CsvConvert",
                                            "An input's lines converted to Arrow record batches (private).");
    convert_class
        .def(py::init(&make_convert), "plan"_a, "names"_a, "types"_a, "classes"_a, "batch_rows"_a = 65536,
             "name"_a = py::none(), "refuse_extra_cells"_a = false, "piece_bytes"_a = 0)
        .def("table", &take_table)
        .def_property_readonly("type_names", [](const ConvertObject& convert) {
            py::list names;
            for (const ColumnType& type : convert.columns.types) names.append(py::str(type_name(type)));
            return names;
        });
    add_input_methods(convert_class);
    m.def("_column_type_name", &canonical_type_name, "name"_a);
}

}  // namespace morvane
