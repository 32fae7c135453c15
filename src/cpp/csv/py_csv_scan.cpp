#include "csv/py_csv_scan.hpp"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrow/column_facts.hpp"
#include "arrow/column_type.hpp"
#include "arrow/column_verdict.hpp"
#include "csv/chunk_run.hpp"
#include "csv/csv_plan.hpp"
#include "csv/profile_run.hpp"
#include "csv/profile_scan.hpp"
#include "csv/py_csv_input.hpp"
#include "csv/py_csv_plan.hpp"
#include "csv/py_profile_result.hpp"
#include "evaluation/py_eval_type.hpp"
#include "module/py_errors.hpp"

namespace morvane {
namespace {

// The qualified name of a value's class, as the profile names classes.
std::string qualified_name(py::handle cls) {
    const std::string module = py::str(cls.attr("__module__"));
    const std::string name = py::str(cls.attr("__qualname__"));
    return module == "builtins" ? name : module + "." + name;
}

}  // namespace

void resolve_deferred(BlockProfile& profile, ExtrasWanted wanted) {
    std::vector<DeferredCell> deferred = std::move(profile.deferred);
    profile.deferred.clear();
    for (const DeferredCell& cell : deferred) {
        std::string name;
        try {
            const py::object value = eval_type(cell.text);
            name = qualified_name(py::type::handle_of(value));
            if (name == cell_class_names[static_cast<size_t>(CellClass::decimal_value)]) {
                if (wanted.stats) {
                    std::vector<ColumnStats>& columns = profile.extras.stats;
                    if (cell.column >= columns.size()) columns.resize(cell.column + 1);
                    note_interpreted_decimal(columns[cell.column], cell.text, std::string(py::str(value)));
                }
                if (wanted.facts) note_extras(profile.extras, {false, true}, cell.column, cell.text,
                                              CellClass::decimal_value, no_layout);
            }
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_Exception)) throw;  // KeyboardInterrupt, MemoryError of the interpreter
            name = py::str(error.type().attr("__name__"));
        }
        count_named(profile, cell.column, name, cell.line);
    }
}

// The type of each column by the verdict of typed loading, from its class
// counts and facts, with the classes it was decided from: [(type name,
// "int,float"), ...]. A column with a class the interpreter named beyond the
// known ones is a string column.
py::list column_types(const ProfileHead& head, const BlockProfile& tallies) {
    const size_t count = column_count_of(head, tallies);
    py::list types;
    for (size_t k = 0; k < count; ++k) {
        ColumnFacts facts = k < tallies.extras.facts.size() ? tallies.extras.facts[k] : ColumnFacts{};
        facts.counts = k < tallies.columns.size() ? tallies.columns[k].counts : decltype(facts.counts){};
        std::string classes(class_list(facts).view());
        bool other_names = false;
        for (const NamedTally& named : tallies.named) {
            if (named.column != k) continue;
            other_names = true;
            classes += (classes.empty() ? "" : ",") + named.name;
        }
        const ColumnType type = other_names ? ColumnType{ColumnKind::string} : decide_column_type(facts);
        char name[32];
        types.append(py::make_tuple(py::str(name, column_type_name(type, name)), py::str(classes)));
    }
    return types;
}

namespace {

// The profile's work: each piece's lines into tallies, appended in order
// to the total after each run, with the workers' statistics.
struct ProfileScanWork {
    ProfileWork run;
    BlockProfile total;    // the tallies of the lines scanned so far, in order
    ExtrasWanted wanted;  // statistics, typed loading's facts, gathered beside the counts

    void start(ChunkRun& chunks, size_t threads, const CsvPlan& plan) {
        run.settings = plan.block_settings();  // views into the plan, which stays where it is meanwhile
        run.settings.extras = wanted;
        start_profile_run(chunks, threads, run);
    }
    ScanStatus finish(ChunkRun& chunks) { return finish_profile_run(chunks, run, total); }
    void discard() noexcept { run.pieces.clear(); }
    void after_run() { resolve_deferred(total, wanted); }
};

struct ScanObject {
    InputState input;
    ProfileScanWork work;
};

// The tallies of `next`, whose lines follow this scan's, added (copied: next
// stays as it is, and may be this very scan).
void append_scan(ScanObject& scan, const ScanObject& next) {
    BlockProfile copy = next.work.total;
    append_profile(scan.work.total, std::move(copy));
}

py::object result(ScanObject& scan) {
    if (scan.input.plan.empty) return py::none();
    scan.work.after_run();
    ProfileHead head = head_of(scan.input.plan);
    head.stats = scan.work.wanted.stats;
    return profile_result(head, scan.work.total);
}

void require_facts(const ScanObject& scan) {
    if (!scan.work.wanted.facts) raise_scan_misused("the scan gathered no facts for column types");
}

py::list scan_column_types(ScanObject& scan) {
    require_facts(scan);
    scan.work.after_run();
    return column_types(head_of(scan.input.plan), scan.work.total);
}

// Several inputs of one data set (files that agree on their separators and
// names) as one: counts added, each first line from the earliest input that
// has the class.
struct Combined {
    std::optional<ProfileHead> head;
    BlockProfile total;
};

Combined combine_scans(const std::vector<ScanObject*>& scans) {
    Combined combined;
    std::optional<ProfileHead>& head = combined.head;
    BlockProfile& total = combined.total;
    for (ScanObject* scan : scans) {
        if (scan->input.plan.empty) continue;
        scan->work.after_run();
        ProfileHead next = head_of(scan->input.plan);
        next.stats = scan->work.wanted.stats;
        if (!head)
            head = next;
        else
            add_head(*head, next);
        BlockProfile copy = scan->work.total;
        append_profile(total, std::move(copy), LineNumbers::keep);
    }
    return combined;
}

py::object combine_profiles(const std::vector<ScanObject*>& scans) {
    const Combined combined = combine_scans(scans);
    if (!combined.head) return py::none();
    return profile_result(*combined.head, combined.total);
}

py::list combine_column_types(const std::vector<ScanObject*>& scans) {
    for (const ScanObject* scan : scans) require_facts(*scan);
    const Combined combined = combine_scans(scans);
    if (!combined.head) return py::list();
    return column_types(*combined.head, combined.total);
}

py::tuple scan_state(const ScanObject& scan) {
    if (scan.input.busy || scan.input.feed.tail.size != 0) raise_scan_misused("a scan in progress cannot be pickled");
    return py::make_tuple(plan_state(scan.input.plan), py::bytes(serialize_profile(scan.work.total)),
                          scan.input.scanned, scan.input.name, scan.work.wanted.stats, scan.work.wanted.facts);
}

ScanObject scan_from_state(const py::tuple& state) {
    if (state.size() != 6) raise_bad_profile_argument("not the state of a scan");
    ScanObject scan;
    scan.input.plan = plan_from_state(state[0].cast<py::tuple>()).plan;
    std::optional<BlockProfile> tallies = deserialize_profile(state[1].cast<std::string>());
    if (!tallies) raise_bad_profile_argument("not the state of a scan");
    scan.work.total = std::move(*tallies);
    scan.input.scanned = state[2].cast<uint64_t>();
    scan.input.name = state[3];
    scan.work.wanted.stats = state[4].cast<bool>();
    scan.work.wanted.facts = state[5].cast<bool>();
    scan.input.started = true;
    return scan;
}

py::tuple value_class_names() {
    py::tuple names(value_class_count);
    for (size_t c = 0; c < value_class_count; ++c)
        names[c] = py::str(cell_class_names[c].data(), cell_class_names[c].size());
    return names;
}

}  // namespace

void register_csv_scan(py::module_& m) {
    using namespace pybind11::literals;
    register_csv_plan(m);
    py::class_<ScanObject> scan_class(m, "_CsvScan", "The profile of one input's lines, scanned by native workers (private).");
    scan_class
        .def(py::init([](const PlanObject& plan, py::object name, bool stats, bool facts) {
                 auto scan = std::make_unique<ScanObject>();
                 scan->input.plan = plan.plan;
                 scan->input.name = std::move(name);
                 scan->work.wanted = {stats, facts};
                 return scan;
             }),
             "plan"_a, "name"_a = py::none(), "stats"_a = false, "facts"_a = false)
        .def("column_types", &scan_column_types)
        .def("append", &append_scan, "next"_a)
        .def("result", &result)
        .def(py::pickle([](const ScanObject& scan) { return scan_state(scan); },
                        [](const py::tuple& state) { return scan_from_state(state); }));
    add_input_methods(scan_class);

    m.def("_combine_profiles", &combine_profiles, "scans"_a);
    m.def("_combine_column_types", &combine_column_types, "scans"_a);
    m.attr("_VALUE_CLASSES") = value_class_names();
}

}  // namespace morvane
