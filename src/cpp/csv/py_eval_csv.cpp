#include "csv/py_eval_csv.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include "csv/column_memory.hpp"
#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "evaluation/py_cell_class_objects.hpp"
#include "evaluation/py_eval_type.hpp"
#include "evaluation/utf8.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// A column's entries are kept as one byte each while the text is scanned
// (the value class, or missing for a line without the cell) and become the
// list of class objects at the end, made at its size: appending to lists
// cell by cell spent a third of the time growing and copying them.
using ClassCode = uint8_t;
constexpr ClassCode missing_cell = 0xFF;

// The codes of the classes met in one call: a value class is its own code;
// a class eval_type's value turned out to have beyond those (none is known:
// the load-time table holds every class of its values) gets the next code.
struct ClassCodes {
    const CellClassObjects& table;
    std::vector<py::object> others;

    ClassCode code_of(PyObject* type) {
        for (size_t c = 0; c < table.size(); ++c)
            if (table[c] == type) return static_cast<ClassCode>(c);
        for (size_t i = 0; i < others.size(); ++i)
            if (others[i].ptr() == type) return static_cast<ClassCode>(table.size() + i);
        if (table.size() + others.size() >= missing_cell) raise_too_many_classes();
        others.push_back(py::reinterpret_borrow<py::object>(type));
        return static_cast<ClassCode>(table.size() + others.size() - 1);
    }

    PyObject* object_of(ClassCode code) const noexcept {
        if (code == missing_cell) return Py_None;
        return code < table.size() ? table[code] : others[code - table.size()].ptr();
    }
};

// The class code of eval_type(cell) for a cell the classifier could not
// answer with a value class: the value is built as eval_type builds it,
// which raises the very exception eval_type raises, or gives the class (a
// long integer within the limit in force, a deferred Decimal text). Out of
// line: a rare path.
__attribute__((noinline)) ClassCode built_code(ClassCodes& codes, std::string_view cell) {
    const py::object value = eval_type(cell);
    return codes.code_of(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())));
}

// The class code of eval_type(cell), raising whatever eval_type raises for
// it, for a cell that the classifier put in class cls.
inline ClassCode class_code(ClassCodes& codes, CellClass cls, std::string_view cell) {
    const auto index = static_cast<size_t>(cls);
    if (index < value_class_count) return static_cast<ClassCode>(index);
    return built_code(codes, cell);
}

py::list class_list(const ClassCodes& codes, const std::vector<ClassCode>& column) {
    auto list = steal_or_raise<py::list>(PyList_New(static_cast<Py_ssize_t>(column.size())));
    for (size_t i = 0; i < column.size(); ++i) {
        PyObject* const type = codes.object_of(column[i]);
        Py_INCREF(type);
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), type);
    }
    return list;
}

}  // namespace

py::object eval_csv(std::string_view text) {
    if (text.empty()) return py::none();

    const std::string_view line_separator = choose_line_separator(text);
    const size_t first_end = find_line_separator(text, line_separator, 0);
    const std::string_view first_line = text.substr(0, first_end);
    // The first line's cells become str objects; a first line that is not
    // UTF-8 fails before any cell is evaluated.
    if (!is_valid_utf8(first_line)) raise_undecodable_first_line();

    ClassCodes codes{cell_class_objects(), {}};
    // Every digit limit the interpreter takes allows this many digits: a
    // longer integer text is classed value_error and so built, and int()
    // itself applies the limit in force at the call (which
    // sys.set_int_max_str_digits may change between calls).
    CellRules rules;
    rules.int_max_str_digits = least_int_max_str_digits;
    std::vector<ClassCode> first_row;
    const ColumnChoice choice = choose_columns(
        first_line, HeaderMode::automatic, [&] { first_row.clear(); },
        [&](std::string_view cell) {
            const CellClass cls = classify_cell(cell, rules);
            const ClassCode code = class_code(codes, cls, cell);
            first_row.push_back(code);
            // A built value: only whether it is a str matters to the header test.
            return code == static_cast<ClassCode>(CellClass::str_value) ? CellClass::str_value : cls;
        });
    const char column_separator = choice.separator;
    const bool header = choice.header;

    std::vector<py::object> names;
    for_each_cell(first_line, column_separator, [&](size_t index, std::string_view cell) {
        if (header)
            names.push_back(decode_utf8(cell));
        else if (index >= first_row.size())  // the cells after the one that failed
            first_row.push_back(class_code(codes, classify_cell(cell, rules), cell));
    });

    std::vector<std::vector<ClassCode>> columns(choice.cell_count);
    size_t data_lines = 0;
    if (!header) {
        for (size_t k = 0; k < first_row.size(); ++k) columns[k].push_back(first_row[k]);
        data_lines = 1;
    }

    // The other lines, walked and classified as the profile walks and
    // classifies them, each column with its own memory of recent cells. The
    // memories live for one call here, not from block to block: they are
    // made only for texts of some length, where they pay for their making.
    const char* const text_end = text.data() + text.size();
    std::vector<std::unique_ptr<ColumnCache>> memory(columns.size());
    size_t position = first_end == std::string_view::npos ? text.size() : first_end + line_separator.size();
    uint64_t line_number = 0;         // of the lines after the first
    while (position < text.size()) {  // a final separator opens no line
        ++line_number;
        const LineWalk walk =
            walk_line(text, position, line_separator, column_separator, [&](size_t k, std::string_view cell) {
                if (k >= columns.size()) {
                    columns.emplace_back(data_lines, missing_cell);
                    memory.resize(columns.size());
                }
                const CellClass cls = classify_in_column(cell, text_end, k, line_number, rules, memory[k], wide_cache_line);
                columns[k].push_back(class_code(codes, cls, cell));
            });
        pad_short_line(walk.cells, columns.size(), [&](size_t k) { columns[k].push_back(missing_cell); });
        ++data_lines;
        position = walk.next;
    }
    memory.clear();

    const size_t column_count = columns.size();
    py::list schema(column_count);
    for (size_t k = 0; k < column_count; ++k) {
        py::dict entry;
        entry["name"] = k < names.size() ? names[k] : py::none();
        entry["position"] = py::int_(k);
        entry["types"] = class_list(codes, columns[k]);
        std::vector<ClassCode>().swap(columns[k]);  // freed as soon as it is listed
        PyList_SET_ITEM(schema.ptr(), static_cast<Py_ssize_t>(k), entry.release().ptr());
    }

    py::dict result;
    result["content_length"] = py::int_(text.size());
    result["line_seperator"] = py::str(line_separator.data(), line_separator.size());
    result["line_count"] = py::int_(1 + line_number);
    result["column_seperator"] = py::str(&column_separator, 1);
    result["column_count"] = py::int_(column_count);
    result["schema"] = schema;
    return std::move(result);
}

}  // namespace morvane
