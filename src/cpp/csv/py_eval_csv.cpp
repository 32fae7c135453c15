#include "csv/py_eval_csv.hpp"

#include <vector>

#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"
#include "evaluation/py_datetime_ms.hpp"
#include "evaluation/py_eval_type.hpp"
#include "evaluation/type_decision.hpp"
#include "evaluation/utf8.hpp"
#include "common/constants.hpp"
#include "module/py_errors.hpp"
#include "module/py_state.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// The classes met during one call. A cell's class is decided without building
// its value wherever that gives the same class and the same errors as
// eval_type; otherwise the value is built and its class kept here, so that
// the borrowed class pointers stay valid for the whole call.
struct ClassTable {
    std::vector<py::object> held;
    PyObject* uuid_class = nullptr;
    PyObject* ipv4_class = nullptr;
    PyObject* ipv6_class = nullptr;
};

PyObject* hold_class(ClassTable& table, PyObject* cls) {
    for (const py::object& held : table.held)
        if (held.ptr() == cls) return cls;
    table.held.push_back(py::reinterpret_borrow<py::object>(cls));
    return cls;
}

// The class of the value that eval_type builds for this decision.
PyObject* built_class(ClassTable& table, const TypeDecision& decision) {
    const py::object value = build_value(decision);
    return hold_class(table, reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())));
}

// The class of eval_type(cell), raising whatever eval_type would raise.
PyObject* class_of_cell(ClassTable& table, std::string_view cell) {
    const TypeDecision decision = decide_type(cell);
    const PythonObjects& objects = python_objects();
    switch (decision.kind) {
        case ValueKind::none:
            return reinterpret_cast<PyObject*>(Py_TYPE(Py_None));
        case ValueKind::single_char:
            return reinterpret_cast<PyObject*>(&PyUnicode_Type);
        case ValueKind::small_integer:
            return reinterpret_cast<PyObject*>(&PyLong_Type);
        case ValueKind::real:
            return reinterpret_cast<PyObject*>(&PyFloat_Type);
        case ValueKind::boolean:
            return reinterpret_cast<PyObject*>(&PyBool_Type);
        case ValueKind::decimal:
            // Digits and one point: Decimal() always accepts these.
            if (decision.plain_decimal) return objects.decimal_type;
            return built_class(table, decision);
        case ValueKind::big_integer:  // int() may refuse it (its digit limit)
        case ValueKind::no_float:     // raise "stod"
        case ValueKind::float_range:
            return built_class(table, decision);
        // The patterns admit only texts these constructors accept, so the
        // first value built tells the class of all the others.
        case ValueKind::uuid:
            if (table.uuid_class == nullptr) table.uuid_class = built_class(table, decision);
            return table.uuid_class;
        case ValueKind::ipv4:
            if (table.ipv4_class == nullptr) table.ipv4_class = built_class(table, decision);
            return table.ipv4_class;
        case ValueKind::ipv6:
            if (table.ipv6_class == nullptr) table.ipv6_class = built_class(table, decision);
            return table.ipv6_class;
        // The fields were checked as the constructors check them.
        case ValueKind::date:
            return reinterpret_cast<PyObject*>(objects.datetime_api->DateType);
        case ValueKind::time:
            return reinterpret_cast<PyObject*>(objects.datetime_api->TimeType);
        case ValueKind::datetime:
            return reinterpret_cast<PyObject*>(objects.datetime_api->DateTimeType);
        case ValueKind::datetime_ms:
            return reinterpret_cast<PyObject*>(datetime_ms_type());
        case ValueKind::text:
            if (is_valid_utf8(decision.text)) return reinterpret_cast<PyObject*>(&PyUnicode_Type);
            return built_class(table, decision);  // raises UnicodeDecodeError
    }
    return built_class(table, decision);
}

// What the header test needs of a class: whether it is str.
CellClass header_class(PyObject* cls) {
    const bool text_value = cls == reinterpret_cast<PyObject*>(&PyUnicode_Type) ||
                            PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls), &PyUnicode_Type);
    return text_value ? CellClass::str_value : CellClass::none_value;
}

void append(py::list& list, PyObject* item) {
    raise_if_failed(PyList_Append(list.ptr(), item));
}

// A column list that starts with one None per earlier data line.
py::list column_with_nones(size_t count) {
    py::list column(count);
    for (size_t i = 0; i < count; ++i) {
        Py_INCREF(Py_None);
        PyList_SET_ITEM(column.ptr(), static_cast<Py_ssize_t>(i), Py_None);
    }
    return column;
}

}  // namespace

py::object eval_csv(std::string_view text) {
    if (text.empty()) return py::none();

    const std::string_view line_separator = choose_line_separator(text);
    LineCursor lines{text, line_separator};
    std::string_view first_line;
    next_line(lines, first_line);
    // The first line's cells become str objects; a first line that is not
    // UTF-8 fails before any cell is evaluated.
    if (!is_valid_utf8(first_line)) raise_undecodable_first_line();

    ClassTable table;
    std::vector<PyObject*> first_row;  // classes of line 0, borrowed from table or static types
    const ColumnChoice choice = choose_columns(
        first_line, HeaderMode::automatic, [&] { first_row.clear(); },
        [&](std::string_view cell) {
            PyObject* cls = class_of_cell(table, cell);
            first_row.push_back(cls);
            return header_class(cls);
        });
    const size_t best_count = choice.cell_count;
    const char column_separator = choice.separator;
    const bool header = choice.header;

    std::vector<py::object> names;
    for_each_cell(first_line, column_separator, [&](size_t index, std::string_view cell) {
        if (header)
            names.push_back(decode_utf8(cell));
        else if (index >= first_row.size())  // the cells after the one that failed
            first_row.push_back(class_of_cell(table, cell));
    });

    std::vector<py::list> columns;
    columns.reserve(best_count);
    size_t data_lines = 0;
    if (!header) {
        for (PyObject* cls : first_row) {
            columns.emplace_back();
            append(columns.back(), cls);
        }
        data_lines = 1;
    } else {
        for (size_t k = 0; k < best_count; ++k) columns.emplace_back();
    }

    size_t line_count = 1;
    std::string_view line;
    while (next_line(lines, line)) {
        ++line_count;
        const size_t cell_count = for_each_cell(line, column_separator, [&](size_t k, std::string_view cell) {
            PyObject* cls = class_of_cell(table, cell);
            if (k >= columns.size()) columns.push_back(column_with_nones(data_lines));
            append(columns[k], cls);
        });
        pad_short_line(cell_count, columns.size(), [&](size_t k) { append(columns[k], Py_None); });
        ++data_lines;
    }

    const size_t column_count = columns.size();
    py::list schema(column_count);
    for (size_t k = 0; k < column_count; ++k) {
        py::dict entry;
        entry["name"] = k < names.size() ? names[k] : py::none();
        entry["position"] = py::int_(k);
        entry["types"] = columns[k];
        PyList_SET_ITEM(schema.ptr(), static_cast<Py_ssize_t>(k), entry.release().ptr());
    }

    py::dict result;
    result["content_length"] = py::int_(text.size());
    result["line_seperator"] = py::str(line_separator.data(), line_separator.size());
    result["line_count"] = py::int_(line_count);
    result["column_seperator"] = py::str(&column_separator, 1);
    result["column_count"] = py::int_(column_count);
    result["schema"] = schema;
    return std::move(result);
}

}  // namespace morvane
