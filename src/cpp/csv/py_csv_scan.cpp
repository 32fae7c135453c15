#include "csv/py_csv_scan.hpp"

#include <pybind11/stl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv/chunk_run.hpp"
#include "csv/csv_plan.hpp"
#include "csv/profile_run.hpp"
#include "csv/profile_scan.hpp"
#include "csv/py_profile_result.hpp"
#include "evaluation/py_eval_type.hpp"
#include "module/py_errors.hpp"

namespace morvane {
namespace {

using clock = std::chrono::steady_clock;
constexpr auto wait_interval = std::chrono::milliseconds(50);      // Ctrl-C is seen within this
constexpr auto progress_interval = std::chrono::milliseconds(100);  // at most 10 progress calls a second

// ---------------------------------------------------------------- inputs

std::string_view bytes_of(const py::buffer_info& info) {
    if (info.ndim > 1 || info.itemsize != 1) raise_bad_profile_argument("a contiguous buffer of bytes is required");
    return {static_cast<const char*>(info.ptr), static_cast<size_t>(info.size)};
}

ReadAt memory_reads(std::string_view data) {
    return [data](uint64_t offset, char* out, size_t length) {
        if (offset >= data.size()) return ReadResult{};
        const size_t count = std::min<uint64_t>(length, data.size() - offset);
        std::memcpy(out, data.data() + offset, count);
        return ReadResult{count, 0};
    };
}

ReadResult pread_at(int fd, uint64_t offset, char* out, size_t length) noexcept {
    for (;;) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
        if (got >= 0) return {static_cast<size_t>(got), 0};
        if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
    }
}

ReadAt file_reads(int fd, uint64_t base) {
    return [fd, base](uint64_t offset, char* out, size_t length) { return pread_at(fd, base + offset, out, length); };
}

// Reads through read(offset, length) -> bytes, called with the interpreter
// lock held; its Python error is kept for the caller to raise.
struct PythonReads {
    py::object read;
    std::optional<py::error_already_set> failure;

    ReadAt reads() {
        return [this](uint64_t offset, char* out, size_t length) -> ReadResult {
            try {
                const py::object got = read(py::int_(offset), py::int_(length));
                const py::buffer_info info = py::reinterpret_borrow<py::buffer>(got).request();
                const std::string_view bytes = bytes_of(info);
                const size_t count = std::min(bytes.size(), length);
                std::memcpy(out, bytes.data(), count);
                return {count, 0};
            } catch (py::error_already_set& error) {
                failure.emplace(std::move(error));
            } catch (const py::cast_error&) {
                failure.emplace([] {
                    PyErr_SetString(PyExc_TypeError, "a read of the input gave no bytes");
                    return py::error_already_set();
                }());
            }
            return {0, EIO};
        };
    }

    void raise_failure() {
        if (failure) throw std::move(*failure);
    }
};

// ---------------------------------------------------------------- the plan

struct PlanObject {
    CsvPlan plan;
};

CsvOptions options_of(std::optional<bool> header, uint64_t skip_lines, std::optional<std::string> comment,
                      std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
    CsvOptions options;
    options.header = !header ? HeaderMode::automatic : *header ? HeaderMode::yes
                                                               : HeaderMode::no;
    options.skip_lines = skip_lines;
    if (comment) {
        if (comment->empty()) raise_bad_profile_argument("comment must not be empty");
        options.comment = *comment;
    }
    if (max_bytes) {
        if (*max_bytes == 0) raise_bad_profile_argument("max_bytes must be at least 1");
        options.max_bytes = *max_bytes;
    }
    options.rules.int_max_str_digits = int_max_str_digits;
    return options;
}

PlanObject plan_or_raise(const ReadAt& reads, uint64_t size, const CsvOptions& options, const py::object& name,
                         PythonReads* python_reads = nullptr) {
    PlanObject made;
    const PlanResult result = make_plan(reads, size, options, made.plan);
    switch (result.outcome) {
        case PlanOutcome::ready: return made;
        case PlanOutcome::no_whole_line: raise_no_whole_line(options.max_bytes);
        case PlanOutcome::first_line_not_utf8: raise_first_line_not_utf8(result.first_line, result.first_line_start);
        case PlanOutcome::read_failed:
            if (python_reads != nullptr) python_reads->raise_failure();
            raise_read_failed(result.error, name);
        case PlanOutcome::input_ended: raise_input_ended(0, size, name);
        case PlanOutcome::out_of_memory: raise_out_of_memory();
    }
    raise_out_of_memory();
}

// The plan travels to other processes (Dask workers) as a tuple.
py::tuple plan_state(const CsvPlan& plan) {
    const CsvOptions& options = plan.options;
    py::list names;
    for (const std::string& name : plan.names) names.append(py::bytes(name));
    return py::make_tuple(static_cast<int>(options.header), options.skip_lines, py::bytes(options.comment),
                          options.max_bytes, options.rules.int_max_str_digits, plan.content_length,
                          py::bytes(plan.line_separator), py::bytes(&plan.column_separator, 1), plan.empty, plan.bom,
                          plan.truncated, plan.header, names, plan.first_cells, plan.data_start, plan.data_end,
                          plan.data_line_number, plan.skipped_lines, plan.head_comment_lines);
}

PlanObject plan_from_state(const py::tuple& state) {
    if (state.size() != 19) raise_bad_profile_argument("not the state of a plan");
    PlanObject made;
    CsvPlan& plan = made.plan;
    CsvOptions& options = plan.options;
    const int header = state[0].cast<int>();
    if (header < 0 || header > 2) raise_bad_profile_argument("not the state of a plan");
    options.header = static_cast<HeaderMode>(header);
    options.skip_lines = state[1].cast<uint64_t>();
    options.comment = state[2].cast<std::string>();
    options.max_bytes = state[3].cast<uint64_t>();
    options.rules.int_max_str_digits = state[4].cast<size_t>();
    plan.content_length = state[5].cast<uint64_t>();
    plan.line_separator = state[6].cast<std::string>();
    const std::string column_separator = state[7].cast<std::string>();
    if ((plan.line_separator != "\n" && plan.line_separator != "\r\n" && plan.line_separator != "\r") ||
        column_separator.size() != 1)
        raise_bad_profile_argument("not the state of a plan");
    plan.column_separator = column_separator[0];
    plan.empty = state[8].cast<bool>();
    plan.bom = state[9].cast<bool>();
    plan.truncated = state[10].cast<bool>();
    plan.header = state[11].cast<bool>();
    for (const py::handle name : state[12].cast<py::list>()) plan.names.push_back(name.cast<std::string>());
    plan.first_cells = state[13].cast<uint64_t>();
    plan.data_start = state[14].cast<uint64_t>();
    plan.data_end = state[15].cast<uint64_t>();
    plan.data_line_number = state[16].cast<uint64_t>();
    plan.skipped_lines = state[17].cast<uint64_t>();
    plan.head_comment_lines = state[18].cast<uint64_t>();
    if (plan.data_start > plan.data_end || plan.data_line_number == 0)
        raise_bad_profile_argument("not the state of a plan");
    return made;
}

// ---------------------------------------------------------------- the scan

struct ScanObject {
    CsvPlan plan;
    py::object name = py::none();  // the input's name in errors
    BlockProfile total;            // the tallies of the lines scanned so far, in order
    ProfileWork work;              // the workers' cell memories, kept from run to run
    LineFeed feed;
    uint64_t scanned = 0;  // bytes of the data whose lines are scanned
    bool stats = false;    // column statistics gathered beside the counts
    bool started = false;  // a scan of the whole data, or the first feed
    bool busy = false;
    clock::time_point last_report{};
};

// One call at a time: the workers run with the interpreter lock released.
class InUse {
  public:
    explicit InUse(ScanObject& scan) : scan_(scan) {
        if (scan.busy) raise_scan_misused("the scan is in use by another thread");
        scan.busy = true;
    }
    ~InUse() { scan_.busy = false; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

  private:
    ScanObject& scan_;
};

void start_once(ScanObject& scan) {
    if (scan.started) raise_scan_misused("the scan has already read its input");
    scan.started = true;
}

// progress(done, total), done and total counted from the input's first byte;
// at most 10 times a second, and always at the end.
void report(ScanObject& scan, const py::object& progress, uint64_t done, bool at_end) {
    if (progress.is_none()) return;
    const clock::time_point now = clock::now();
    if (!at_end && scan.last_report != clock::time_point{} && now - scan.last_report < progress_interval) return;
    scan.last_report = now;
    progress(py::int_(done), py::int_(scan.plan.content_length));
}

void report_end(ScanObject& scan, const py::object& progress) {
    report(scan, progress, scan.plan.content_length, true);
}

// The few cells only the interpreter can decide: evaluated as eval_type does,
// and counted under the value's class or the exception's name.
std::string qualified_name(py::handle cls) {
    const std::string module = py::str(cls.attr("__module__"));
    const std::string name = py::str(cls.attr("__qualname__"));
    return module == "builtins" ? name : module + "." + name;
}

void resolve_deferred(BlockProfile& profile, bool stats) {
    std::vector<DeferredCell> deferred = std::move(profile.deferred);
    profile.deferred.clear();
    for (const DeferredCell& cell : deferred) {
        std::string name;
        try {
            const py::object value = eval_type(cell.text);
            name = qualified_name(py::type::handle_of(value));
            if (stats && name == cell_class_names[static_cast<size_t>(CellClass::decimal_value)]) {
                std::vector<ColumnStats>& columns = profile.extras.stats;
                if (cell.column >= columns.size()) columns.resize(cell.column + 1);
                note_interpreted_decimal(columns[cell.column], cell.text, std::string(py::str(value)));
            }
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_Exception)) throw;  // KeyboardInterrupt, MemoryError of the interpreter
            name = py::str(error.type().attr("__name__"));
        }
        count_named(profile, cell.column, name, cell.line);
    }
}

void raise_for(ScanStatus status, const ChunkRun& run, const ScanObject& scan) {
    switch (status) {
        case ScanStatus::done: return;
        case ScanStatus::out_of_memory: raise_out_of_memory();
        case ScanStatus::read_failed: raise_read_failed(run.read_error.load(), scan.name);
        case ScanStatus::input_ended: raise_input_ended(run.ended_at.load(), scan.plan.data_end, scan.name);
        case ScanStatus::cancelled:
            raise_if_failed(PyErr_CheckSignals());
            raise_scan_cancelled();
    }
}

// Runs the workers over the run's pieces with the interpreter lock released,
// polling for Ctrl-C and reporting progress between waits (an error there
// cancels the workers, which are joined before it leaves), then appends the
// pieces' tallies to the scan's in order. `done_before`: the input offset
// the run's first byte stands for.
void run_pieces(ScanObject& scan, ChunkRun& run, size_t threads, const py::object& progress, uint64_t done_before) {
    ProfileWork& work = scan.work;
    struct StopFirst {  // the workers stop before the pieces they write to are cleared
        ChunkRun& run;
        ProfileWork& work;
        ~StopFirst() {
            stop_run(run);
            work.pieces.clear();
        }
    } stop_first{run, work};
    work.settings = scan.plan.block_settings();  // views into the plan, which stays where it is meanwhile
    work.settings.gather_stats = scan.stats;
    start_profile_run(run, threads, work);
    for (;;) {
        bool finished;
        {
            py::gil_scoped_release release;
            finished = wait_run(run, wait_interval);
        }
        if (finished) break;
        raise_if_failed(PyErr_CheckSignals());
        report(scan, progress, done_before + run.signals.done_bytes.load(), false);
    }
    ScanStatus status;
    {
        py::gil_scoped_release release;
        status = finish_profile_run(run, work, scan.total);
    }
    raise_for(status, run, scan);
    resolve_deferred(scan.total, scan.stats);
}

// Whole lines of text (or the final line), scanned as one run.
void scan_lines(ScanObject& scan, std::string_view lines, size_t threads, const py::object& progress) {
    if (lines.empty()) return;
    ChunkRun run(lines, scan.plan.line_separator);
    run_pieces(scan, run, threads, progress, scan.plan.data_start + scan.scanned);
    scan.scanned += lines.size();
}

void scan_bytes(ScanObject& scan, py::buffer data, size_t threads, py::object progress) {
    InUse in_use(scan);
    start_once(scan);
    const py::buffer_info info = data.request();
    const std::string_view bytes = bytes_of(info);
    if (bytes.size() < scan.plan.data_end) raise_input_ended(bytes.size(), scan.plan.data_end, scan.name);
    if (!scan.plan.empty) {
        const auto start = static_cast<size_t>(scan.plan.data_start);
        scan_lines(scan, bytes.substr(start, static_cast<size_t>(scan.plan.data_end) - start), threads, progress);
    }
    report_end(scan, progress);
}

void scan_file(ScanObject& scan, int fd, uint64_t base, size_t threads, py::object progress,
               std::optional<size_t> piece_bytes) {
    InUse in_use(scan);
    start_once(scan);
    if (fd < 0) raise_bad_profile_argument("the file descriptor is not negative");
    if (piece_bytes && *piece_bytes == 0) raise_bad_profile_argument("the piece size is at least one byte");
    if (!scan.plan.empty && scan.plan.data_end > scan.plan.data_start) {
        FileRange file;
        file.fd = fd;
        file.start = base + scan.plan.data_start;
        file.end = base + scan.plan.data_end;
        if (piece_bytes) file.piece_bytes = *piece_bytes;
        ChunkRun run(file, scan.plan.line_separator);
        run_pieces(scan, run, threads, progress, scan.plan.data_start);
        scan.scanned = scan.plan.data_end - scan.plan.data_start;
    }
    report_end(scan, progress);
}

// The next bytes of the data, from data_start on; bytes past data_end are
// left out.
void feed(ScanObject& scan, py::buffer data, size_t threads, py::object progress) {
    InUse in_use(scan);
    if (!scan.started) {
        scan.started = true;
        scan.feed.separator = scan.plan.line_separator;
    }
    if (scan.plan.empty) return;
    const py::buffer_info info = data.request();
    std::string_view block = bytes_of(info);
    const uint64_t data_size = scan.plan.data_end - scan.plan.data_start;
    const uint64_t fed_so_far = scan.scanned + scan.feed.tail.size;
    if (fed_so_far >= data_size) return;
    block = block.substr(0, static_cast<size_t>(std::min<uint64_t>(block.size(), data_size - fed_so_far)));
    const FedLines fed = feed_lines(scan.feed, block);
    scan_lines(scan, fed.completed, threads, progress);
    scan_lines(scan, fed.lines, threads, progress);
}

// After the last feed: the last line, which no separator ends.
void finish_feed(ScanObject& scan, size_t threads, py::object progress) {
    InUse in_use(scan);
    if (!scan.plan.empty) {
        std::string last(final_line(scan.feed));
        scan.feed.tail.size = 0;
        scan_lines(scan, last, threads, progress);
        const uint64_t data_size = scan.plan.data_end - scan.plan.data_start;
        if (scan.scanned < data_size)
            raise_input_ended(scan.plan.data_start + scan.scanned, scan.plan.data_end, scan.name);
    }
    report_end(scan, progress);
}

// The lines that start in [start, end) of the data, read through read(offset,
// length) -> bytes: one block of a file on another machine.
void scan_piece(ScanObject& scan, py::object read, uint64_t start, uint64_t end) {
    InUse in_use(scan);
    if (scan.plan.empty) return;
    PieceBounds bounds;
    bounds.data_start = scan.plan.data_start;
    bounds.data_end = scan.plan.data_end;
    bounds.from = std::max(start, bounds.data_start);
    bounds.to = std::min(end, bounds.data_end);
    PythonReads reads{std::move(read), std::nullopt};
    ReadBuffer buffer;
    const PieceLines piece = read_piece_lines(reads.reads(), bounds, scan.plan.line_separator, buffer);
    reads.raise_failure();
    if (piece.error != 0) raise_read_failed(piece.error, scan.name);
    if (piece.data_ended) raise_input_ended(piece.ended_at, scan.plan.data_end, scan.name);
    scan_lines(scan, piece.lines, 1, py::none());
}

// The tallies of `next`, whose lines follow this scan's, added (copied: next
// stays as it is, and may be this very scan).
void append_scan(ScanObject& scan, const ScanObject& next) {
    BlockProfile copy = next.total;
    append_profile(scan.total, std::move(copy));
}

py::object result(ScanObject& scan) {
    if (scan.plan.empty) return py::none();
    resolve_deferred(scan.total, scan.stats);
    ProfileHead head = head_of(scan.plan);
    head.stats = scan.stats;
    return profile_result(head, scan.total);
}

// One profile of several inputs of one data set (files that agree on their
// separators and names): counts added, each first line from the earliest
// input that has the class.
py::object combine_profiles(const std::vector<ScanObject*>& scans) {
    std::optional<ProfileHead> head;
    BlockProfile total;
    for (ScanObject* scan : scans) {
        if (scan->plan.empty) continue;
        resolve_deferred(scan->total, scan->stats);
        ProfileHead next = head_of(scan->plan);
        next.stats = scan->stats;
        if (!head)
            head = next;
        else
            add_head(*head, next);
        BlockProfile copy = scan->total;
        append_profile(total, std::move(copy), LineNumbers::keep);
    }
    if (!head) return py::none();
    return profile_result(*head, total);
}

py::tuple scan_state(const ScanObject& scan) {
    if (scan.busy || scan.feed.tail.size != 0) raise_scan_misused("a scan in progress cannot be pickled");
    return py::make_tuple(plan_state(scan.plan), py::bytes(serialize_profile(scan.total)), scan.scanned, scan.name,
                          scan.stats);
}

ScanObject scan_from_state(const py::tuple& state) {
    if (state.size() != 5) raise_bad_profile_argument("not the state of a scan");
    ScanObject scan;
    scan.plan = plan_from_state(state[0].cast<py::tuple>()).plan;
    std::optional<BlockProfile> tallies = deserialize_profile(state[1].cast<std::string>());
    if (!tallies) raise_bad_profile_argument("not the state of a scan");
    scan.total = std::move(*tallies);
    scan.scanned = state[2].cast<uint64_t>();
    scan.name = state[3];
    scan.stats = state[4].cast<bool>();
    scan.started = true;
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
    py::class_<PlanObject>(m, "_CsvPlan",
                           "Where the CSV rules put an input's separators, header and data (private).")
        .def_static(
            "of_bytes",
            [](py::buffer data, std::optional<bool> header, uint64_t skip_lines, std::optional<std::string> comment,
               std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
                const CsvOptions options = options_of(header, skip_lines, comment, max_bytes, int_max_str_digits);
                const py::buffer_info info = data.request();
                const std::string_view bytes = bytes_of(info);
                return plan_or_raise(memory_reads(bytes), bytes.size(), options, py::none());
            },
            "data"_a, py::kw_only(), "header"_a = py::none(), "skip_lines"_a = 0, "comment"_a = py::none(),
            "max_bytes"_a = py::none(), "int_max_str_digits"_a = 4300)
        .def_static(
            "of_file",
            [](int fd, uint64_t start, uint64_t size, py::object name, std::optional<bool> header, uint64_t skip_lines,
               std::optional<std::string> comment, std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
                if (fd < 0) raise_bad_profile_argument("the file descriptor is not negative");
                const CsvOptions options = options_of(header, skip_lines, comment, max_bytes, int_max_str_digits);
                return plan_or_raise(file_reads(fd, start), size, options, name);
            },
            "fd"_a, "start"_a, "size"_a, "name"_a = py::none(), py::kw_only(), "header"_a = py::none(),
            "skip_lines"_a = 0, "comment"_a = py::none(), "max_bytes"_a = py::none(), "int_max_str_digits"_a = 4300)
        .def_static(
            "of_reader",
            [](py::object read, uint64_t size, py::object name, std::optional<bool> header, uint64_t skip_lines,
               std::optional<std::string> comment, std::optional<uint64_t> max_bytes, size_t int_max_str_digits) {
                const CsvOptions options = options_of(header, skip_lines, comment, max_bytes, int_max_str_digits);
                PythonReads reads{std::move(read), std::nullopt};
                return plan_or_raise(reads.reads(), size, options, name, &reads);
            },
            "read"_a, "size"_a, "name"_a = py::none(), py::kw_only(), "header"_a = py::none(), "skip_lines"_a = 0,
            "comment"_a = py::none(), "max_bytes"_a = py::none(), "int_max_str_digits"_a = 4300)
        .def_property_readonly("empty", [](const PlanObject& p) { return p.plan.empty; })
        .def_property_readonly("content_length", [](const PlanObject& p) { return p.plan.content_length; })
        .def_property_readonly("line_separator", [](const PlanObject& p) { return p.plan.line_separator; })
        .def_property_readonly("column_separator",
                               [](const PlanObject& p) { return std::string(1, p.plan.column_separator); })
        .def_property_readonly("header", [](const PlanObject& p) { return p.plan.header; })
        .def_property_readonly("names",
                               [](const PlanObject& p) {
                                   py::list names;
                                   for (const std::string& name : p.plan.names) names.append(py::str(name));
                                   return names;
                               })
        .def_property_readonly("data_start", [](const PlanObject& p) { return p.plan.data_start; })
        .def_property_readonly("data_end", [](const PlanObject& p) { return p.plan.data_end; })
        .def(py::pickle([](const PlanObject& p) { return plan_state(p.plan); },
                        [](const py::tuple& state) { return plan_from_state(state); }));

    py::class_<ScanObject>(m, "_CsvScan", "The profile of one input's lines, scanned by native workers (private).")
        .def(py::init([](const PlanObject& plan, py::object name, bool stats) {
                 auto scan = std::make_unique<ScanObject>();
                 scan->plan = plan.plan;
                 scan->name = std::move(name);
                 scan->stats = stats;
                 return scan;
             }),
             "plan"_a, "name"_a = py::none(), "stats"_a = false)
        .def("scan_bytes", &scan_bytes, "data"_a, "threads"_a = 0, "progress"_a = py::none())
        .def("scan_file", &scan_file, "fd"_a, "base"_a = 0, "threads"_a = 0, "progress"_a = py::none(),
             "piece_bytes"_a = py::none())
        .def("feed", &feed, "data"_a, "threads"_a = 0, "progress"_a = py::none())
        .def("finish", &finish_feed, "threads"_a = 0, "progress"_a = py::none())
        .def("scan_piece", &scan_piece, "read"_a, "start"_a, "end"_a)
        .def("append", &append_scan, "next"_a)
        .def("result", &result)
        .def(py::pickle([](const ScanObject& scan) { return scan_state(scan); },
                        [](const py::tuple& state) { return scan_from_state(state); }));

    m.def("_combine_profiles", &combine_profiles, "scans"_a);
    m.attr("_VALUE_CLASSES") = value_class_names();
}

}  // namespace morvane
