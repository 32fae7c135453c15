// One run of a scan over the pieces of one input, on worker threads. The
// input is a text in memory, cut at line ends, or a range of an open file
// cut at fixed offsets, each worker reading the whole lines of its own
// pieces (read_piece_lines), so that reading is spread over the workers and
// none waits for another's read. Workers take pieces in turn and hand each
// piece's lines to the caller's work, which keeps one result per piece; the
// caller merges them in piece order after the run. The caller's thread only
// waits, so that it can poll for interruption and report progress between
// waits.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "csv/line_chunker.hpp"
#include "csv/profile_scan.hpp"

namespace morvane {

// [start, end) of an open file descriptor, start being the start of a line.
struct FileRange {
    int fd = -1;
    uint64_t start = 0;
    uint64_t end = 0;
    // At least 1. A piece this small is still in the core's cache when it
    // is scanned after its read.
    size_t piece_bytes = 256 * 1024;
    // The run's pieces: [first_piece, first_piece + most_pieces) of the
    // range's (0: to its end), so that a range can be read window by window.
    size_t first_piece = 0;
    size_t most_pieces = 0;
    // The run scans the lines that start in [lines_from, lines_to) of the
    // range (all of it by default; a Dask block is a part), its pieces cut
    // from lines_from.
    uint64_t lines_from = 0;
    uint64_t lines_to = UINT64_MAX;
};

// What the workers and the waiting thread share while a run goes on.
struct RunSignals {
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> done_bytes{0};  // bytes of the input whose pieces are scanned
};

// The work on one piece: its index (results are merged in that order), the
// index of the worker (for state kept from piece to piece), and its whole
// lines. It polls signals.cancel now and then.
using PieceWork = std::function<ScanStatus(size_t piece, size_t worker, std::string_view lines, RunSignals& signals)>;

struct ChunkRun {
    std::string_view text;
    FileRange file;  // read when file.fd >= 0, instead of the text
    std::string_view line_separator = "\n";
    size_t text_piece_bytes = 0;      // the text's pieces' size; 0: chosen by the text's size and the threads
    std::vector<size_t> piece_ends;  // the text's pieces
    size_t piece_count = 0;
    size_t worker_count = 1;
    PieceWork work;
    std::vector<ScanStatus> statuses;
    std::atomic<size_t> next_piece{0};
    RunSignals signals;
    std::atomic<int> read_error{0};      // the errno of the first failed read
    std::atomic<uint64_t> ended_at{0};  // where a file that ended early ended
    std::mutex mutex;
    std::condition_variable finished;
    size_t running = 0;
    std::vector<std::thread> workers;

    ChunkRun(std::string_view text_in, std::string_view separator) : text(text_in), line_separator(separator) {}
    ChunkRun(const FileRange& file_in, std::string_view separator) : file(file_in), line_separator(separator) {}
    ChunkRun(const ChunkRun&) = delete;
    ChunkRun& operator=(const ChunkRun&) = delete;
    ~ChunkRun();  // cancels and joins the workers still running
};

// Cuts the input into pieces and sets piece_count and worker_count: up to
// `threads` workers (0: one per core; one for a single piece). A text gets
// at least four pieces per worker, of a few hundred KiB to a few MiB; a file
// range pieces of file.piece_bytes. Throws std::bad_alloc only.
void plan_run(ChunkRun& run, size_t threads);

// Starts the workers on `work` (the caller has made room for the results of
// piece_count pieces and the state of worker_count workers). With a single
// piece, or when no thread can be started, wait_run does the work in the
// calling thread. Throws std::bad_alloc only.
void start_run(ChunkRun& run, PieceWork work);

// Waits at most `timeout` for the workers; true when all have finished.
bool wait_run(ChunkRun& run, std::chrono::milliseconds timeout);

// Cancels the workers and joins them (the run's destructor does too; a
// caller whose piece results die before the run calls it first).
void stop_run(ChunkRun& run) noexcept;

// Joins the workers. Returns the first status that is not done (a failure
// rather than the cancellations it caused; read_failed with the errno in
// read_error, input_ended with its offset in ended_at), else done.
ScanStatus finish_run(ChunkRun& run);

}  // namespace morvane
