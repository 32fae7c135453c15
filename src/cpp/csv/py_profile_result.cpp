#include "csv/py_profile_result.hpp"

#include <algorithm>
#include <vector>

#include "module/py_errors.hpp"

namespace morvane {
namespace {

// A tally entry: its name and number object (borrowed from the tally, which
// is not changed meanwhile) and the number's value.
struct Entry {
    PyObject* name;
    PyObject* number;
    unsigned long long value;
};

std::vector<Entry> entries_of(PyObject* tally) {
    if (!PyDict_Check(tally)) raise_with(PyExc_TypeError, "a tally is a dict");
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(PyDict_GET_SIZE(tally)));
    Py_ssize_t position = 0;
    PyObject *name, *number;
    while (PyDict_Next(tally, &position, &name, &number)) {
        if (!PyUnicode_Check(name)) raise_with(PyExc_TypeError, "a tally's names are str");
        const unsigned long long value = PyLong_AsUnsignedLongLong(number);
        if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) raise_pending();
        entries.push_back({name, number, value});
    }
    return entries;
}

void set_item(PyObject* dict, PyObject* key, PyObject* value) { raise_if_failed(PyDict_SetItem(dict, key, value)); }

// The item of a list, or nullptr past its end.
PyObject* item_or_null(const py::list& list, size_t index) {
    return index < static_cast<size_t>(PyList_GET_SIZE(list.ptr())) ? PyList_GET_ITEM(list.ptr(), index) : nullptr;
}

struct ColumnTallies {
    py::object values, errors, first_line;
};

// A column of more than one class or of errors: its counts split and sorted,
// its first lines ordered by line. The caller's own number objects are kept.
ColumnTallies sorted_tallies(PyObject* counts, PyObject* first_lines, PyObject* value_class_names) {
    std::vector<Entry> by_count = entries_of(counts);
    std::stable_sort(by_count.begin(), by_count.end(), [](const Entry& a, const Entry& b) {
        if (a.value != b.value) return a.value > b.value;
        return PyUnicode_Compare(a.name, b.name) < 0;  // str and str: no error
    });
    ColumnTallies tallies{steal_or_raise(PyDict_New()), steal_or_raise(PyDict_New()),
                          steal_or_raise(PyDict_New())};
    for (const Entry& entry : by_count) {
        const int is_value = PySet_Contains(value_class_names, entry.name);
        if (is_value < 0) raise_pending();
        set_item(is_value ? tallies.values.ptr() : tallies.errors.ptr(), entry.name, entry.number);
    }
    std::vector<Entry> by_line = entries_of(first_lines);
    std::stable_sort(by_line.begin(), by_line.end(), [](const Entry& a, const Entry& b) { return a.value < b.value; });
    for (const Entry& entry : by_line) set_item(tallies.first_line.ptr(), entry.name, entry.number);
    return tallies;
}

bool single_value_class(PyObject* counts, PyObject* value_class_names) {
    if (PyDict_GET_SIZE(counts) != 1) return false;
    Py_ssize_t position = 0;
    PyObject *name, *number;
    PyDict_Next(counts, &position, &name, &number);
    const int is_value = PySet_Contains(value_class_names, name);
    if (is_value < 0) raise_pending();
    return is_value != 0;
}

// The result's columns, kept out of the cyclic collector while they are
// made: a file may have tens of thousands of columns, and every collection
// started meanwhile would walk all those made so far. Nothing else can see
// them until they are tracked again at the end.
class UntrackedColumns {
  public:
    explicit UntrackedColumns(size_t count)
        : list_(steal_or_raise<py::list>(PyList_New(static_cast<Py_ssize_t>(count)))) {
        PyObject_GC_UnTrack(list_.ptr());
    }
    void set(size_t index, py::dict column) {
        PyObject_GC_UnTrack(column.ptr());  // only this list holds it
        PyList_SET_ITEM(list_.ptr(), static_cast<Py_ssize_t>(index), column.release().ptr());
    }
    py::list finish() {
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list_.ptr()); ++k) {
            PyObject* column = PyList_GET_ITEM(list_.ptr(), k);
            if (!PyObject_GC_IsTracked(column)) PyObject_GC_Track(column);
        }
        PyObject_GC_Track(list_.ptr());
        return std::move(list_);
    }

  private:
    py::list list_;
};

}  // namespace

py::list profile_columns(py::list names, py::list counts, py::list first_lines, py::list lines_by_cells,
                         size_t column_count, py::handle value_class_names) {
    if (!PyAnySet_Check(value_class_names.ptr())) raise_with(PyExc_TypeError, "value_class_names is a set");
    const py::str name_key("name"), position_key("position"), counts_key("counts"), missing_key("missing"),
        errors_key("errors"), first_line_key("first_line");
    // Each column's dict is a copy of one with its six keys, then filled: a
    // copy takes the key table whole, where six insertions into a new dict
    // would outgrow its first table.
    const auto shape = steal_or_raise<py::dict>(PyDict_New());
    for (const py::str* key : {&name_key, &position_key, &counts_key, &missing_key, &errors_key, &first_line_key})
        set_item(shape.ptr(), key->ptr(), Py_None);
    UntrackedColumns columns(column_count);
    unsigned long long missing = 0;
    for (size_t k = 0; k < column_count; ++k) {
        if (PyObject* lines = item_or_null(lines_by_cells, k)) {
            const unsigned long long count = PyLong_AsUnsignedLongLong(lines);
            if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred()) raise_pending();
            missing += count;
        }
        PyObject* column_counts = item_or_null(counts, k);
        PyObject* column_firsts = item_or_null(first_lines, k);
        if ((column_counts == nullptr) != (column_firsts == nullptr))
            raise_with(PyExc_ValueError, "the counts and first lines cover the same columns");
        ColumnTallies tallies;
        if (column_counts != nullptr && PyDict_Check(column_counts) &&
            single_value_class(column_counts, value_class_names.ptr())) {
            // The common case: one class, no error. The tallies are this
            // call's own, so they are handed over as they are.
            tallies = {py::reinterpret_borrow<py::object>(column_counts), steal_or_raise(PyDict_New()),
                       py::reinterpret_borrow<py::object>(column_firsts)};
        } else if (column_counts != nullptr) {
            tallies = sorted_tallies(column_counts, column_firsts, value_class_names.ptr());
        } else {
            tallies = {steal_or_raise(PyDict_New()), steal_or_raise(PyDict_New()), steal_or_raise(PyDict_New())};
        }
        PyObject* name = item_or_null(names, k);
        auto column = steal_or_raise<py::dict>(PyDict_Copy(shape.ptr()));
        set_item(column.ptr(), name_key.ptr(), name != nullptr ? name : Py_None);
        set_item(column.ptr(), position_key.ptr(), steal_or_raise(PyLong_FromSize_t(k)).ptr());
        set_item(column.ptr(), counts_key.ptr(), tallies.values.ptr());
        set_item(column.ptr(), missing_key.ptr(), steal_or_raise(PyLong_FromUnsignedLongLong(missing)).ptr());
        set_item(column.ptr(), errors_key.ptr(), tallies.errors.ptr());
        set_item(column.ptr(), first_line_key.ptr(), tallies.first_line.ptr());
        columns.set(k, std::move(column));
    }
    return columns.finish();
}

}  // namespace morvane
