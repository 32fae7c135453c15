// How every scan object reads its input, whatever it does with the lines
// (the profile's tallies, typed loading's arrays): the whole data of bytes or
// of a file, blocks fed in turn, or one block of a file read through Python.
// Each run of workers goes through run_pieces, which releases the
// interpreter lock while they work, polls for Ctrl-C, reports progress and
// raises their failures.
//
// The work of a scan object provides:
//   void start(ChunkRun& run, size_t threads, const CsvPlan& plan);  plan_run and start_run with its per-piece work
//   ScanStatus finish(ChunkRun& run);           finish_run and the merge of the pieces (no interpreter lock)
//   void discard() noexcept;                    the pieces' results, once stopped workers left them unmerged
//   void after_run();                           with the interpreter lock, after a run that finished
#pragma once
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "csv/chunk_run.hpp"
#include "csv/csv_plan.hpp"
#include "csv/line_chunker.hpp"
#include "csv/py_csv_plan.hpp"
#include "module/py_errors.hpp"

namespace morvane {
namespace py = pybind11;

struct InputState {
    CsvPlan plan;
    py::object name = py::none();  // the input's name in errors
    LineFeed feed;
    uint64_t scanned = 0;  // bytes of the data whose lines are scanned
    bool started = false;  // a scan of the whole data, or the first feed
    bool busy = false;
    std::chrono::steady_clock::time_point last_report{};
};

// One call at a time: the workers run with the interpreter lock released.
class InUse {
  public:
    explicit InUse(InputState& input) : input_(input) {
        if (input.busy) raise_scan_misused("the scan is in use by another thread");
        input.busy = true;
    }
    ~InUse() { input_.busy = false; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

  private:
    InputState& input_;
};

inline void start_once(InputState& input) {
    if (input.started) raise_scan_misused("the scan has already read its input");
    input.started = true;
}

// progress(done, total), done and total counted from the input's first byte;
// at most 10 times a second, and always at the end.
inline void report(InputState& input, const py::object& progress, uint64_t done, bool at_end) {
    constexpr auto progress_interval = std::chrono::milliseconds(100);
    if (progress.is_none()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!at_end && input.last_report != std::chrono::steady_clock::time_point{} &&
        now - input.last_report < progress_interval)
        return;
    input.last_report = now;
    progress(py::int_(done), py::int_(input.plan.content_length));
}

inline void report_end(InputState& input, const py::object& progress) {
    report(input, progress, input.plan.content_length, true);
}

inline void raise_for(ScanStatus status, const ChunkRun& run, const InputState& input) {
    switch (status) {
        case ScanStatus::done: return;
        case ScanStatus::out_of_memory: raise_out_of_memory();
        case ScanStatus::read_failed: raise_read_failed(run.read_error.load(), input.name);
        case ScanStatus::input_ended: raise_input_ended(run.ended_at.load(), input.plan.data_end, input.name);
        case ScanStatus::too_large: raise_batch_too_large();
        case ScanStatus::cancelled:
            raise_if_failed(PyErr_CheckSignals());
            raise_scan_cancelled();
    }
}

// Runs the work's workers over the run's pieces with the interpreter lock
// released, polling for Ctrl-C and reporting progress between waits (an
// error there cancels the workers, which are joined before it leaves).
// `done_before`: the input offset the run's first byte stands for.
template <class Work>
void run_pieces(InputState& input, Work& work, ChunkRun& run, size_t threads, const py::object& progress,
                uint64_t done_before) {
    constexpr auto wait_interval = std::chrono::milliseconds(50);  // Ctrl-C is seen within this
    struct StopFirst {  // the workers stop before the results they write to are dropped
        ChunkRun& run;
        Work& work;
        ~StopFirst() {
            stop_run(run);
            work.discard();
        }
    } stop_first{run, work};
    work.start(run, threads, input.plan);
    for (;;) {
        bool finished;
        {
            py::gil_scoped_release release;
            finished = wait_run(run, wait_interval);
        }
        if (finished) break;
        raise_if_failed(PyErr_CheckSignals());
        report(input, progress, done_before + run.signals.done_bytes.load(), false);
    }
    ScanStatus status;
    {
        py::gil_scoped_release release;
        status = work.finish(run);
    }
    raise_for(status, run, input);
    work.after_run();
}

// Whole lines of text (or the final line), as one run.
template <class Work>
void scan_lines(InputState& input, Work& work, std::string_view lines, size_t threads, const py::object& progress) {
    if (lines.empty()) return;
    ChunkRun run(lines, input.plan.line_separator);
    run_pieces(input, work, run, threads, progress, input.plan.data_start + input.scanned);
    input.scanned += lines.size();
}

// The plan's data in bytes (the whole input).
template <class Work>
void scan_bytes(InputState& input, Work& work, py::buffer data, size_t threads, const py::object& progress) {
    InUse in_use(input);
    start_once(input);
    const py::buffer_info info = data.request();
    const std::string_view bytes = bytes_of(info);
    if (bytes.size() < input.plan.data_end) raise_input_ended(bytes.size(), input.plan.data_end, input.name);
    if (!input.plan.empty) {
        const auto start = static_cast<size_t>(input.plan.data_start);
        scan_lines(input, work, bytes.substr(start, static_cast<size_t>(input.plan.data_end) - start), threads,
                   progress);
    }
    report_end(input, progress);
}

// The plan's data in an open file whose input starts at `base`, read by the
// workers in pieces (of the run's own size unless given).
template <class Work>
void scan_file(InputState& input, Work& work, int fd, uint64_t base, size_t threads, const py::object& progress,
               std::optional<size_t> piece_bytes) {
    InUse in_use(input);
    start_once(input);
    if (fd < 0) raise_bad_profile_argument("the file descriptor is not negative");
    if (piece_bytes && *piece_bytes == 0) raise_bad_profile_argument("the piece size is at least one byte");
    if (!input.plan.empty && input.plan.data_end > input.plan.data_start) {
        FileRange file;
        file.fd = fd;
        file.start = base + input.plan.data_start;
        file.end = base + input.plan.data_end;
        if (piece_bytes) file.piece_bytes = *piece_bytes;
        ChunkRun run(file, input.plan.line_separator);
        run_pieces(input, work, run, threads, progress, input.plan.data_start);
        input.scanned = input.plan.data_end - input.plan.data_start;
    }
    report_end(input, progress);
}

// The next bytes of the data, from data_start on; bytes past data_end are
// left out.
template <class Work>
void feed(InputState& input, Work& work, py::buffer data, size_t threads, const py::object& progress) {
    InUse in_use(input);
    if (!input.started) {
        input.started = true;
        input.feed.separator = input.plan.line_separator;
    }
    if (input.plan.empty) return;
    const py::buffer_info info = data.request();
    std::string_view block = bytes_of(info);
    const uint64_t data_size = input.plan.data_end - input.plan.data_start;
    const uint64_t fed_so_far = input.scanned + input.feed.tail.size;
    if (fed_so_far >= data_size) return;
    block = block.substr(0, static_cast<size_t>(std::min<uint64_t>(block.size(), data_size - fed_so_far)));
    const FedLines fed = feed_lines(input.feed, block);
    scan_lines(input, work, fed.completed, threads, progress);
    scan_lines(input, work, fed.lines, threads, progress);
}

// After the last feed: the last line, which no separator ends; an input that
// ended before its planned end raises.
template <class Work>
void finish_feed(InputState& input, Work& work, size_t threads, const py::object& progress) {
    InUse in_use(input);
    if (!input.plan.empty) {
        const std::string last(final_line(input.feed));
        input.feed.tail.size = 0;
        scan_lines(input, work, last, threads, progress);
        const uint64_t data_size = input.plan.data_end - input.plan.data_start;
        if (input.scanned < data_size)
            raise_input_ended(input.plan.data_start + input.scanned, input.plan.data_end, input.name);
    }
    report_end(input, progress);
}

// The bounds of the piece [start, end) of the plan's data.
inline PieceBounds piece_bounds(const CsvPlan& plan, uint64_t start, uint64_t end) {
    PieceBounds bounds;
    bounds.data_start = plan.data_start;
    bounds.data_end = plan.data_end;
    bounds.from = std::max(start, bounds.data_start);
    bounds.to = std::min(end, bounds.data_end);
    return bounds;
}

// The piece's lines, read, scanned in one run.
template <class Work>
void scan_piece_lines(InputState& input, Work& work, const PieceLines& piece) {
    if (piece.error != 0) raise_read_failed(piece.error, input.name);
    if (piece.data_ended) raise_input_ended(piece.ended_at, input.plan.data_end, input.name);
    scan_lines(input, work, piece.lines, 1, py::none());
}

// The lines that start in [start, end) of the data, read through read(offset,
// length) -> bytes: one block of a file on another machine.
template <class Work>
void scan_piece(InputState& input, Work& work, py::object read, uint64_t start, uint64_t end) {
    InUse in_use(input);
    if (input.plan.empty) return;
    PythonReads reads{std::move(read), std::nullopt};
    ReadBuffer buffer;
    const PieceLines piece = read_piece_lines(reads.reads(), piece_bounds(input.plan, start, end),
                                              input.plan.line_separator, buffer);
    reads.raise_failure();
    scan_piece_lines(input, work, piece);
}

// The same of an open file whose input starts at `base`, read here by offset
// without the interpreter lock and with no copy through Python: in pieces of
// a few hundred KiB, as scan_file reads, each scanned while it is still in
// the core's cache (read whole, a block of 64 MiB was scanned from fresh
// memory at half the speed).
template <class Work>
void scan_file_piece(InputState& input, Work& work, int fd, uint64_t base, uint64_t start, uint64_t end) {
    InUse in_use(input);
    if (fd < 0) raise_bad_profile_argument("the file descriptor is not negative");
    if (input.plan.empty) return;
    const PieceBounds bounds = piece_bounds(input.plan, start, end);
    if (bounds.from >= bounds.to) return;
    FileRange file;
    file.fd = fd;
    file.start = base + bounds.data_start;
    file.end = base + bounds.data_end;
    file.lines_from = base + bounds.from;
    file.lines_to = base + bounds.to;
    ChunkRun run(file, input.plan.line_separator);
    run_pieces(input, work, run, 1, py::none(), input.plan.data_start + input.scanned);
    input.scanned += bounds.to - bounds.from;
}

// The reading methods of a scan object whose record has `input` and `work`.
template <class Object>
void add_input_methods(py::class_<Object>& cls) {
    using namespace pybind11::literals;
    cls.def(
           "scan_bytes",
           [](Object& self, py::buffer data, size_t threads, py::object progress) {
               scan_bytes(self.input, self.work, std::move(data), threads, progress);
           },
           "data"_a, "threads"_a = 0, "progress"_a = py::none())
        .def(
            "scan_file",
            [](Object& self, int fd, uint64_t base, size_t threads, py::object progress,
               std::optional<size_t> piece_bytes) {
                scan_file(self.input, self.work, fd, base, threads, progress, piece_bytes);
            },
            "fd"_a, "base"_a = 0, "threads"_a = 0, "progress"_a = py::none(), "piece_bytes"_a = py::none())
        .def(
            "feed",
            [](Object& self, py::buffer data, size_t threads, py::object progress) {
                feed(self.input, self.work, std::move(data), threads, progress);
            },
            "data"_a, "threads"_a = 0, "progress"_a = py::none())
        .def(
            "finish",
            [](Object& self, size_t threads, py::object progress) {
                finish_feed(self.input, self.work, threads, progress);
            },
            "threads"_a = 0, "progress"_a = py::none())
        .def(
            "scan_piece",
            [](Object& self, py::object read, uint64_t start, uint64_t end) {
                scan_piece(self.input, self.work, std::move(read), start, end);
            },
            "read"_a, "start"_a, "end"_a)
        .def(
            "scan_file_piece",
            [](Object& self, int fd, uint64_t start, uint64_t end, uint64_t base) {
                scan_file_piece(self.input, self.work, fd, base, start, end);
            },
            "fd"_a, "start"_a, "end"_a, "base"_a = 0);
}

}  // namespace morvane
