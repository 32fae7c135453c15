/*
 * Converts merged tallies, together with what is known of the input's head, into the one result
 * dict. A head is copied from a plan, and the heads of further inputs can be added to it before
 * the conversion. The conversion then walks the columns once, gathering each one's classes and
 * exceptions into a reused list of entries that is sorted twice, by frequency and by first line,
 * because dicts keep the order of insertion. The tallies must outlive the conversion, as the
 * entries only point into them.
 */
#include "csv/py_profile_result.hpp"

#include <algorithm>
#include <string_view>

#include "csv/py_column_stats.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// A class or exception of one column: its name, count and first line.
struct Entry {
    // A view of the class name table or of a named tally, never a copy.
    std::string_view name;
    uint64_t count;
    uint64_t first_line;
    // Chooses the dict the entry is counted in: counts when true, errors when false.
    bool is_value;
    size_t order;  // the class order, then the named tallies': first lines tie in it
};

// The dict takes its own references to key and value, so callers may pass temporaries that die at
// the end of the statement.
void set_item(PyObject* dict, PyObject* key, PyObject* value) { raise_if_failed(PyDict_SetItem(dict, key, value)); }

py::object number(uint64_t value) { return steal_or_raise(PyLong_FromUnsignedLongLong(value)); }

// The result's columns, kept out of the cyclic collector while they are
// made: a file may have tens of thousands of columns, and every collection
// started meanwhile would walk all those made so far. Nothing else can see
// them until they are tracked again at the end.
class UntrackedColumns {
  public:
    // The list starts with null places. Each index has to be set before finish(), which looks at
    // every item.
    explicit UntrackedColumns(size_t count)
        : list_(steal_or_raise<py::list>(PyList_New(static_cast<Py_ssize_t>(count)))) {
        PyObject_GC_UnTrack(list_.ptr());
    }
    void set(size_t index, py::dict column) {
        // Done when the column is complete, because storing a container in a dict can make CPython
        // track the dict again.
        PyObject_GC_UnTrack(column.ptr());  // only this list holds it
        PyList_SET_ITEM(list_.ptr(), static_cast<Py_ssize_t>(index), column.release().ptr());
    }
    py::list finish() {
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list_.ptr()); ++k) {
            PyObject* column = PyList_GET_ITEM(list_.ptr(), k);
            // CPython treats tracking an already tracked object as a fatal error, hence the test.
            if (!PyObject_GC_IsTracked(column)) PyObject_GC_Track(column);
        }
        PyObject_GC_Track(list_.ptr());
        return std::move(list_);
    }

  private:
    py::list list_;
};

// The names of the classes, made once per result and shared by its columns.
struct ClassNames {
    // Indexed by class, which is why an entry's order can pick its name object.
    std::vector<py::str> names;
    ClassNames() {
        names.reserve(cell_class_count);
        for (const std::string_view name : cell_class_names) names.emplace_back(name.data(), name.size());
    }
};

// One instance serves all columns, so the vector keeps its capacity from one to the next.
struct ColumnEntries {
    std::vector<Entry> entries;
    void collect(const ColumnTally* tally, const std::vector<const NamedTally*>& named) {
        entries.clear();
        // A null tally stands for a column the tallies do not reach, such as one only the first
        // line has; it can still have named entries.
        if (tally != nullptr) {
            for (size_t c = 0; c < cell_class_count; ++c) {
                if (tally->counts[c] == 0) continue;
                // Classes below value_class_count are values, the rest exceptions.
                entries.push_back({cell_class_names[c], tally->counts[c], tally->first_line[c], c < value_class_count, c});
            }
        }
        for (const NamedTally* extra : named)
            entries.push_back({extra->name, extra->count, extra->first_line, false, cell_class_count + entries.size()});
    }
};

}  // namespace

// The stats flag is not part of the plan: it stays false until the caller sets it.
ProfileHead head_of(const CsvPlan& plan) {
    ProfileHead head;
    head.content_length = plan.content_length;
    head.line_separator = plan.line_separator;
    head.column_separator = plan.column_separator;
    head.header = plan.header;
    head.header_lines = plan.header ? 1 : 0;
    head.bom = plan.bom;
    head.truncated = plan.truncated;
    head.skipped_lines = plan.skipped_lines;
    head.head_comment_lines = plan.head_comment_lines;
    head.names = plan.names;
    head.first_cells = plan.first_cells;
    head.data_line_number = plan.data_line_number;
    return head;
}

// The separators, the header flag and data_line_number stay those of the first input; only sums,
// flags and widths are merged.
void add_head(ProfileHead& total, const ProfileHead& next) {
    total.content_length += next.content_length;
    total.header_lines += next.header_lines;
    total.bom = total.bom || next.bom;
    total.truncated = total.truncated || next.truncated;
    total.skipped_lines += next.skipped_lines;
    total.head_comment_lines += next.head_comment_lines;
    // Widths do not add up: inputs of 3 and 5 cells make a set of 5 columns.
    total.first_cells = std::max(total.first_cells, next.first_cells);
    total.stats = total.stats || next.stats;
    if (total.names.empty()) total.names = next.names;
}

// Index n of lines_by_cells counts the lines of n cells, so the last index is the widest line: 6
// entries and a first line of 3 cells give 5 columns. The test for empty keeps size() - 1 from
// wrapping.
size_t column_count_of(const ProfileHead& head, const BlockProfile& tallies) noexcept {
    return std::max<size_t>(static_cast<size_t>(head.first_cells),
                            tallies.lines_by_cells.empty() ? 0 : tallies.lines_by_cells.size() - 1);
}

py::dict profile_result(const ProfileHead& head, const BlockProfile& tallies) {
    const size_t column_count = column_count_of(head, tallies);
    const uint64_t line_offset = head.data_line_number - 1;
    const ClassNames classes;
    const py::str name_key("name"), position_key("position"), counts_key("counts"), missing_key("missing"),
        errors_key("errors"), first_line_key("first_line");
    // Each column's dict is a copy of one with its six keys, then filled: a
    // copy takes the key table whole, where six insertions into a new dict
    // would outgrow its first table.
    const auto shape = steal_or_raise<py::dict>(PyDict_New());
    for (const py::str* key : {&name_key, &position_key, &counts_key, &missing_key, &errors_key, &first_line_key})
        set_item(shape.ptr(), key->ptr(), Py_None);

    // Grouped once by column, so that the loop below need not search all named tallies for each
    // column. The bound keeps the index within the vector.
    std::vector<std::vector<const NamedTally*>> named(column_count);
    for (const NamedTally& extra : tallies.named)
        if (extra.column < column_count) named[extra.column].push_back(&extra);

    UntrackedColumns columns(column_count);
    ColumnEntries column_entries;
    uint64_t missing = 0;
    for (size_t k = 0; k < column_count; ++k) {
        // A line lacks column k when it has at most k cells, so a running sum is enough. With {0,
        // 2, 3}, column 0 is missing on 0 lines, column 1 on 2, and column 2, if the first line
        // has one, on 5.
        if (k < tallies.lines_by_cells.size()) missing += tallies.lines_by_cells[k];
        column_entries.collect(k < tallies.columns.size() ? &tallies.columns[k] : nullptr, named[k]);
        std::vector<Entry>& entries = column_entries.entries;
        const auto name_object = [&](const Entry& entry) -> py::object {
            if (entry.order < cell_class_count) return classes.names[entry.order];
            return decode_utf8(entry.name);
        };
        auto counts = steal_or_raise<py::dict>(PyDict_New());
        auto errors = steal_or_raise<py::dict>(PyDict_New());
        auto first_lines = steal_or_raise<py::dict>(PyDict_New());
        // Sorted before insertion, which fixes the dict's order: int 5, str 9, float 5 come out as
        // str, float, int.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.count != b.count) return a.count > b.count;
            return a.name < b.name;
        });
        for (const Entry& entry : entries)
            set_item(entry.is_value ? counts.ptr() : errors.ptr(), name_object(entry).ptr(), number(entry.count).ptr());
        // Here ties fall back on order, which is unique within a column, so the result is fully
        // determined.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.first_line != b.first_line) return a.first_line < b.first_line;
            return a.order < b.order;
        });
        // The offset is the same for all entries, so adding it after the sort leaves their order
        // right.
        for (const Entry& entry : entries)
            set_item(first_lines.ptr(), name_object(entry).ptr(), number(entry.first_line + line_offset).ptr());

        auto column = steal_or_raise<py::dict>(PyDict_Copy(shape.ptr()));
        // Without a header, or past the last header cell, the name is None.
        const py::object name =
            head.header && k < head.names.size() ? py::object(decode_utf8(head.names[k])) : py::object(py::none());
        set_item(column.ptr(), name_key.ptr(), name.ptr());
        set_item(column.ptr(), position_key.ptr(), number(k).ptr());
        set_item(column.ptr(), counts_key.ptr(), counts.ptr());
        set_item(column.ptr(), missing_key.ptr(), number(missing).ptr());
        set_item(column.ptr(), errors_key.ptr(), errors.ptr());
        set_item(column.ptr(), first_line_key.ptr(), first_lines.ptr());
        if (head.stats) {
            const std::vector<ColumnStats>& stats = tallies.extras.stats;
            // A column beyond the collected statistics gets those of a default ColumnStats. This
            // comes before columns.set, which moves the dict away.
            add_column_stats(column, k < stats.size() ? stats[k] : ColumnStats{});
        }
        columns.set(k, std::move(column));
    }

    py::dict result;
    result["content_length"] = number(head.content_length);
    result["line_separator"] = py::str(head.line_separator);
    // Header lines are not in the tallies: two inputs with a header each and 200 tallied lines
    // give 202.
    result["line_count"] = number(tallies.line_count + head.header_lines);
    result["column_separator"] = py::str(&head.column_separator, 1);
    result["column_count"] = number(column_count);
    result["header"] = py::bool_(head.header);
    result["bom"] = py::bool_(head.bom);
    result["truncated"] = py::bool_(head.truncated);
    result["skipped_lines"] = number(head.skipped_lines);
    result["comment_lines"] = number(head.head_comment_lines + tallies.comment_lines);
    result["columns"] = columns.finish();
    return result;
}

}  // namespace morvane
