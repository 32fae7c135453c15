/*
 * Turns one column's native statistics into Python objects and stores them in the column's dict.
 * Each value class has a helper that builds the Python value of a bound, and add_column_stats
 * calls it only where the range has met a value. Because it creates Python objects, the caller
 * must hold the GIL, and a failure comes out as a C++ exception, possibly with some keys already
 * set.
 */
#include "csv/py_column_stats.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "evaluation/cell_class.hpp"
#include "evaluation/py_eval_datetime.hpp"
#include "module/py_errors.hpp"
#include "module/py_state.hpp"
#include "stats/layout_names.hpp"

namespace morvane {
namespace {

py::object int_value(const IntBound& bound) {
    // A bound outside the small form is passed as decimal digits, since a Python int has no upper
    // limit.
    if (!bound.big) return steal_or_raise(PyLong_FromLongLong(bound.small));
    const std::string text = integer_text(bound);
    return steal_or_raise(PyLong_FromString(text.c_str(), nullptr, 10));
}

// Built from the bound's text and not through a float, which would round most decimal fractions.
py::object decimal_value(const DecimalBound& bound) {
    return py::reinterpret_borrow<py::object>(python_objects().decimal_type)(py::str(bound.text));
}

// The bound stores only the parts, so the caller names the kind. A bound that yields no value is
// an internal error, hence SystemError.
py::object datetime_value(const DateTimeBound& bound, DateTimeKind kind) {
    DateTimeScan scan;
    scan.kind = kind;
    scan.parts = bound.parts;
    std::optional<py::object> value = build_datetime_value(scan);
    if (!value) raise_with(PyExc_SystemError, "a statistics bound that no value has");
    return std::move(*value);
}

py::list pair(py::object low, py::object high) {
    py::list both(2);
    both[0] = std::move(low);
    both[1] = std::move(high);
    return both;
}

// The pointer is used as a C string key, so each name in the table must be null-terminated.
const char* name_of(CellClass cls) noexcept { return cell_class_names[static_cast<size_t>(cls)].data(); }

}  // namespace

void add_column_stats(py::dict& column, const ColumnStats& stats) {
    const ValueRanges& ranges = stats.ranges;
    py::dict range;
    // Low and high are read only when any is set; a class without values gets no key. Ints 40, 3
    // and 7 give the pair 3 and 40.
    if (ranges.ints.any) range[name_of(CellClass::int_value)] = pair(int_value(ranges.ints.low), int_value(ranges.ints.high));
    if (ranges.floats.any)
        range[name_of(CellClass::float_value)] = pair(py::float_(ranges.floats.low), py::float_(ranges.floats.high));
    if (ranges.decimals.any)
        range[name_of(CellClass::decimal_value)] =
            pair(decimal_value(ranges.decimals.low), decimal_value(ranges.decimals.high));
    if (ranges.dates.any)
        range[name_of(CellClass::date_value)] = pair(datetime_value(ranges.dates.low, DateTimeKind::date),
                                                     datetime_value(ranges.dates.high, DateTimeKind::date));
    if (ranges.times.any)
        range[name_of(CellClass::time_value)] = pair(datetime_value(ranges.times.low, DateTimeKind::time),
                                                     datetime_value(ranges.times.high, DateTimeKind::time));
    if (ranges.datetimes.any)
        range[name_of(CellClass::datetime_value)] =
            pair(datetime_value(ranges.datetimes.low, DateTimeKind::datetime),
                 datetime_value(ranges.datetimes.high, DateTimeKind::datetime));
    column["range"] = range;
    // None stands for a column without lengths; both arms are cast to py::object to give the
    // conditional one type.
    column["length"] = stats.lengths.any ? py::object(pair(py::int_(stats.lengths.shortest), py::int_(stats.lengths.longest)))
                                         : py::object(py::none());
    const DistinctCount distinct = distinct_count(stats.distinct);
    column["distinct"] = py::int_(distinct.count);
    column["distinct_exact"] = py::bool_(distinct.exact);
    // Most cells first (ties by name): a column's main layout leads.
    std::vector<std::pair<uint64_t, std::string_view>> counted;
    for (size_t layout = 0; layout < stats.layout_cells.size(); ++layout)
        if (stats.layout_cells[layout] != 0) counted.emplace_back(stats.layout_cells[layout], layout_name(layout));
    // Cells of 5 for b, 9 for c and 5 for a come out as c, a, b. The dict keeps this order because
    // Python dicts keep insertion order.
    std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    py::dict layouts;
    for (const auto& [cells, name] : counted) layouts[py::str(name.data(), name.size())] = py::int_(cells);
    column["layouts"] = layouts;
}

}  // namespace morvane
