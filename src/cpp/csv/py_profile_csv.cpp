/*
 * Checks the arguments Python passes for a CSV profile, runs the tally on worker threads and turns
 * its result into plain dicts and lists. Both scan entry points build the same settings, wrap
 * their input (a buffer or a file range) in a ProfileRun and hand it to run_to_python, which
 * starts it, waits, merges and converts. Waiting and merging happen with the interpreter lock
 * released; conversion needs the lock back, because it makes Python objects and evaluates the
 * cells the workers deferred. The head entry point stands apart: it classifies one line's cells on
 * the calling thread.
 */
#include "csv/py_profile_csv.hpp"

#include <chrono>
#include <string_view>
#include <vector>

#include "csv/csv_driver.hpp"
#include "csv/profile_run.hpp"
#include "evaluation/py_eval_type.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// The view borrows the exporter's memory, so the caller must keep info alive for as long as the
// view is used. With an item size of 1, info.size (a count of items) is also the length in bytes.
std::string_view view_of(const py::buffer_info& info) {
    if (info.ndim > 1 || info.itemsize != 1) raise_bad_profile_argument("a contiguous buffer of bytes is required");
    return {static_cast<const char*>(info.ptr), static_cast<size_t>(info.size)};
}

// The size is in bytes of the UTF-8 text, so a character outside ASCII is refused: "é" arrives as
// two bytes.
char separator_byte(const std::string& separator) {
    if (separator.size() != 1) raise_bad_profile_argument("the column separator is one character");
    return separator[0];
}

// "int", "decimal.Decimal", "morvane._types.datetime_ms": builtins by name,
// others with their module.
py::str qualified_name(py::handle cls) {
    const py::str module = cls.attr("__module__");
    const py::str name = cls.attr("__qualname__");
    if (std::string(module) == "builtins") return name;
    return py::str(std::string(module) + "." + std::string(name));
}

// The few cells only the interpreter can decide: evaluate them as eval_type
// does and count the value's class or the exception's name.
void count_deferred(const DeferredCell& cell, uint64_t line_offset, py::list& counts, py::list& firsts) {
    const uint64_t line = cell.line + line_offset;
    py::str name;
    // An exception is an outcome to count here, not a failure of the profile, so it must not leave
    // this function.
    try {
        const py::object value = eval_type(cell.text);
        name = qualified_name(py::type::handle_of(value));
    } catch (py::error_already_set& error) {
        // Exceptions go by their bare name, without the module that qualified_name puts before a
        // value's class.
        name = py::str(error.type().attr("__name__"));
    }
    // These are references to the dicts already in the lists, not copies, so the writes below
    // reach the result. The column must have its dict in place by now.
    py::dict column_counts = counts[cell.column];
    py::dict column_firsts = firsts[cell.column];
    if (column_counts.contains(name)) {
        column_counts[name] = py::int_(py::cast<uint64_t>(column_counts[name]) + 1);
        if (py::cast<uint64_t>(column_firsts[name]) > line) column_firsts[name] = py::int_(line);
    } else {
        column_counts[name] = py::int_(1);
        column_firsts[name] = py::int_(line);
    }
}

// The block's tallies, its first lines numbered from first_line_number.
py::dict to_python(const BlockProfile& profile, uint64_t first_line_number) {
    const uint64_t line_offset = first_line_number - 1;
    std::vector<py::str> names;  // made once per call, shared by every column's dicts
    names.reserve(cell_class_count);
    for (const std::string_view name : cell_class_names) names.emplace_back(name.data(), name.size());
    // A file may have tens of thousands of columns: the C API directly, the
    // lists made at their size (their empty places are never seen outside).
    const auto column_count = static_cast<Py_ssize_t>(profile.columns.size());
    auto counts = steal_or_raise<py::list>(PyList_New(column_count));
    auto firsts = steal_or_raise<py::list>(PyList_New(column_count));
    // PyDict_SetItem takes its own reference to the number, so the local one is dropped at the end
    // of each call.
    const auto set_number = [](const py::dict& dict, const py::str& name, uint64_t number) {
        const auto value = steal_or_raise(PyLong_FromUnsignedLongLong(number));
        raise_if_failed(PyDict_SetItem(dict.ptr(), name.ptr(), value.ptr()));
    };
    for (Py_ssize_t k = 0; k < column_count; ++k) {
        const ColumnTally& tally = profile.columns[static_cast<size_t>(k)];
        auto column_counts = steal_or_raise<py::dict>(PyDict_New());
        auto column_firsts = steal_or_raise<py::dict>(PyDict_New());
        for (size_t c = 0; c < cell_class_count; ++c) {
            // A class that was not met has no first line to report; leaving it out of both dicts
            // keeps their keys the same.
            if (tally.counts[c] == 0) continue;
            set_number(column_counts, names[c], tally.counts[c]);
            set_number(column_firsts, names[c], tally.first_line[c] + line_offset);
        }
        // PyList_SET_ITEM takes over the reference, hence release(): keeping it in the py::dict as
        // well would drop it twice.
        PyList_SET_ITEM(counts.ptr(), k, column_counts.release().ptr());
        PyList_SET_ITEM(firsts.ptr(), k, column_firsts.release().ptr());
    }
    // Only after the loop above: count_deferred looks up the columns' dicts, and until then the
    // lists have empty places.
    for (const DeferredCell& cell : profile.deferred) count_deferred(cell, line_offset, counts, firsts);
    py::list lines_by_cells;
    for (const uint64_t lines : profile.lines_by_cells) lines_by_cells.append(py::int_(lines));
    py::dict result;
    result["line_count"] = py::int_(profile.line_count);
    result["comment_lines"] = py::int_(profile.comment_lines);
    result["lines_by_cells"] = lines_by_cells;
    result["counts"] = counts;
    result["first_line"] = firsts;
    return result;
}

}  // namespace

py::tuple profile_head(py::buffer first_line, py::object header, size_t int_max_str_digits) {
    const py::buffer_info info = first_line.request();
    const std::string_view line = view_of(info);
    CellRules rules;
    rules.int_max_str_digits = int_max_str_digits;
    // None leaves the header decision to choose_columns; any other value is cast to bool and
    // settles it.
    const HeaderMode mode = header.is_none()         ? HeaderMode::automatic
                            : py::cast<bool>(header) ? HeaderMode::yes
                                                     : HeaderMode::no;
    // The callback that starts a new attempt is empty because nothing is kept from one cell to the
    // next here; eval_csv, which collects the row's codes, has to clear them there.
    const ColumnChoice choice =
        choose_columns(line, mode, [] {}, [&](std::string_view cell) { return classify_cell(cell, rules); });
    py::list names;
    if (choice.header)
        for_each_cell(line, choice.separator, [&](size_t, std::string_view cell) { names.append(decode_utf8(cell)); });
    return py::make_tuple(py::str(&choice.separator, 1), py::bool_(choice.header), py::int_(choice.cell_count),
                          names);
}

namespace {

// Zero would make the offset first_line_number - 1 wrap round to the largest uint64_t.
void check_first_line_number(uint64_t first_line_number) {
    if (first_line_number == 0) raise_bad_profile_argument("the first line number is at least 1");
}

// The checks shared by both scans, made before a ProfileRun exists, so a bad argument raises
// without any thread having been started.
BlockSettings block_settings(const std::string& line_separator, const std::string& column_separator,
                             const std::string& comment, size_t int_max_str_digits) {
    if (line_separator != "\n" && line_separator != "\r\n" && line_separator != "\r")
        raise_bad_profile_argument("the line separator is \"\\n\", \"\\r\\n\" or \"\\r\"");
    BlockSettings settings;
    settings.line_separator = line_separator;
    settings.column_separator = separator_byte(column_separator);
    settings.comment = comment;
    settings.rules.int_max_str_digits = int_max_str_digits;
    return settings;
}

// Runs the workers with the interpreter lock released, polling for Ctrl-C
// and reporting progress between waits, and turns the merged tallies into
// the Python answer.
py::dict run_to_python(ProfileRun& run, size_t threads, const py::object& progress, uint64_t first_line_number) {
    using clock = std::chrono::steady_clock;
    // The wait is kept short because signals are looked at only between waits. Progress has its
    // own, longer interval, so the callback is not called after each of them.
    constexpr auto poll = std::chrono::milliseconds(50);
    constexpr auto progress_interval = std::chrono::milliseconds(100);
    start_run(run, threads);
    auto last_progress = clock::now();
    for (;;) {
        bool done;
        {
            // The lock is held again at the end of this scope, as the signal check and the
            // callback below need it.
            py::gil_scoped_release release;
            done = wait_run(run, poll);
        }
        // Leaving before the progress step means there is no closing report: a run that ends
        // within the first interval never calls progress.
        if (done) break;
        // Ctrl-C, or an error raised by the progress callback, cancels the
        // workers; the run's destructor joins them before the error leaves.
        raise_if_failed(PyErr_CheckSignals());
        if (!progress.is_none() && clock::now() - last_progress >= progress_interval) {
            // Taken before the call, so the time the callback itself uses counts towards the next
            // interval.
            last_progress = clock::now();
            progress(py::int_(run.done_bytes.load()));
        }
    }
    BlockProfile profile;
    ScanStatus status;
    {
        // Merging touches no Python object, so other Python threads may run meanwhile. The
        // statuses are examined after this scope, since raising needs the lock.
        py::gil_scoped_release release;
        status = finish_run(run, profile);
    }
    if (status == ScanStatus::out_of_memory) raise_out_of_memory();
    if (status == ScanStatus::read_failed) raise_os_error(run.read_error.load());
    if (status == ScanStatus::cancelled) {
        // A pending signal's own exception, such as KeyboardInterrupt, goes before the general
        // cancellation error.
        raise_if_failed(PyErr_CheckSignals());
        raise_scan_cancelled();
    }
    return to_python(profile, first_line_number);
}

}  // namespace

py::dict profile_block(py::buffer data, const std::string& line_separator, const std::string& column_separator,
                       const std::string& comment, size_t threads, size_t int_max_str_digits,
                       py::object progress, uint64_t first_line_number) {
    const BlockSettings settings = block_settings(line_separator, column_separator, comment, int_max_str_digits);
    check_first_line_number(first_line_number);
    // Declared before run, so destroyed after it: the run's destructor joins the workers while the
    // buffer they read is still held.
    const py::buffer_info info = data.request();
    ProfileRun run(view_of(info), settings);
    return run_to_python(run, threads, progress, first_line_number);
}

py::dict profile_file(int fd, uint64_t start, uint64_t end, const std::string& line_separator,
                      const std::string& column_separator, const std::string& comment, size_t threads,
                      size_t int_max_str_digits, size_t piece_bytes, py::object progress,
                      uint64_t first_line_number) {
    const BlockSettings settings = block_settings(line_separator, column_separator, comment, int_max_str_digits);
    check_first_line_number(first_line_number);
    // The descriptor stays the caller's: nothing here closes it, and it has to remain open until
    // the call returns.
    if (fd < 0) raise_bad_profile_argument("the file descriptor is not negative");
    if (piece_bytes == 0) raise_bad_profile_argument("the piece size is at least one byte");
    FileRange file;
    file.fd = fd;
    file.start = start;
    file.end = end;
    file.piece_bytes = piece_bytes;
    ProfileRun run(file, settings);
    return run_to_python(run, threads, progress, first_line_number);
}

}  // namespace morvane
