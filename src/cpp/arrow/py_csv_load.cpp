#include "arrow/py_csv_load.hpp"

#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/load_run.hpp"
#include "arrow/py_csv_convert.hpp"
#include "arrow/type_guess.hpp"
#include "csv/py_csv_input.hpp"
#include "csv/py_csv_plan.hpp"
#include "csv/py_csv_scan.hpp"
#include "csv/py_profile_result.hpp"
#include "module/py_errors.hpp"

namespace morvane {
namespace {

// The one pass's work: each piece's lines into tallies and batches, appended
// in order after each run; the cells only the interpreter can decide are
// decided after each run, as the profile's scan does.
struct LoadScanWork {
    LoadWork run;
    LoadedTable table;
    size_t text_piece_bytes = 0;  // 0: the run's own choice

    void start(ChunkRun& chunks, size_t threads, const CsvPlan& plan) {
        run.settings.convert.block = plan.block_settings();  // views into the plan, which stays where it is meanwhile
        run.settings.convert.block.extras = {false, true};
        if (chunks.file.fd < 0) chunks.text_piece_bytes = text_piece_bytes;
        start_load_run(chunks, threads, run);
    }
    ScanStatus finish(ChunkRun& chunks) { return finish_load_run(chunks, run, table); }
    void discard() noexcept { run.pieces.clear(); }
    void after_run() { resolve_deferred(table.profile, {false, true}); }
};

struct LoadObject {
    InputState input;
    LoadScanWork work;
};

LoadObject* make_load(const PlanObject& plan, const std::vector<std::string>& types, std::vector<bool> given,
                      size_t batch_rows, py::object name, size_t piece_bytes) {
    if (given.size() != types.size()) raise_bad_profile_argument("one guessed type and given flag per column");
    auto load = std::make_unique<LoadObject>();
    load->input.plan = plan.plan;
    load->input.name = std::move(name);
    LoadSettings& settings = load->work.run.settings;
    for (const std::string& type : types) {
        ColumnType parsed;
        if (!parse_column_type(type, parsed)) raise_unknown_column_type(type);
        settings.convert.types.push_back(parsed);
    }
    settings.given = std::move(given);
    settings.convert.batch_rows = batch_rows == 0 ? 1 : batch_rows;
    load->work.text_piece_bytes = piece_bytes;
    return load.release();
}

py::object load_result(LoadObject& load) {
    if (load.input.plan.empty) return py::none();
    return profile_result(head_of(load.input.plan), load.work.table.profile);
}

py::list load_column_types(LoadObject& load) { return column_types(head_of(load.input.plan), load.work.table.profile); }

// Whether the guess held for the decided columns: no guessed type refused a
// cell, and each decided type is its column's guessed one.
bool guess_held_for(const LoadObject& load, const TableColumns& decided) {
    const std::vector<ColumnType>& guessed = load.work.run.settings.convert.types;
    if (load.work.table.missed || decided.types.size() != guessed.size()) return false;
    for (size_t k = 0; k < guessed.size(); ++k)
        if (!guess_held(guessed[k], decided.types[k])) return false;
    return true;
}

// The table under the decided columns (names, type names, class lists), when
// the guess held for them: a cell its given type refused raises then. None
// when it did not: the conversion must read the input again, with the
// decided types. The load is left empty either way.
py::object take_table(LoadObject& load, std::vector<std::string> names, const std::vector<std::string>& types,
                      std::vector<std::string> classes) {
    if (load.input.busy) raise_scan_misused("the scan is in use by another thread");
    const TableColumns decided = table_columns(std::move(names), types, std::move(classes));
    ConvertedTable converted = std::move(load.work.table.converted);
    load.work.table.converted = ConvertedTable{};
    if (!guess_held_for(load, decided)) return py::none();
    if (converted.refusal.any) raise_refusal(converted.refusal, load.input.plan.data_line_number, decided);
    return py::cast(table_of(decided, converted));
}

// The guessed types of the columns of an input's first data bytes (`head`,
// from the plan's data start): its whole lines, or all of it when it is the
// whole data (`complete`). [type name, ...] and the data lines read.
py::tuple guess_types(const PlanObject& plan, py::buffer head, bool complete) {
    const py::buffer_info info = head.request();
    std::string_view lines = bytes_of(info);
    if (!complete) {
        const size_t last = lines.rfind(plan.plan.line_separator);
        lines = last == std::string_view::npos ? std::string_view() : lines.substr(0, last + plan.plan.line_separator.size());
    }
    TypeGuess guess;
    {
        py::gil_scoped_release release;
        guess = guess_column_types(lines, plan.plan.block_settings());
    }
    py::list names;
    for (const ColumnType& type : guess.types) names.append(py::str(type_name(type)));
    return py::make_tuple(names, guess.lines);
}

}  // namespace

void register_csv_load(py::module_& m) {
    using namespace pybind11::literals;
    py::class_<LoadObject> load_class(m, "_CsvLoad",
                                      "An input's lines profiled and converted to Arrow record batches of guessed "
                                      "column types in one pass (private).");
    load_class
        .def(py::init(&make_load), "plan"_a, "types"_a, "given"_a, "batch_rows"_a = 65536, "name"_a = py::none(),
             "piece_bytes"_a = 0)
        .def("result", &load_result)
        .def("column_types", &load_column_types)
        .def("table", &take_table, "names"_a, "types"_a, "classes"_a)
        .def_property_readonly("missed", [](const LoadObject& load) { return load.work.table.missed; });
    add_input_methods(load_class);
    m.def("_guess_column_types", &guess_types, "plan"_a, "head"_a, "complete"_a);
}

}  // namespace morvane
