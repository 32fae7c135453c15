// Scanning one text, or one range of an open file, with several worker
// threads: the input is cut into pieces, workers take pieces in turn, and the
// pieces' tallies are merged in order at the end. A text in memory is cut at
// line ends; a file range is cut at fixed offsets, and each worker reads the
// whole lines of its piece itself (see piece_reader.hpp), so that reading is
// spread over the workers and none waits for another's read. The caller's
// thread only waits, so that it can poll for interruption and report
// progress between waits.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "csv/profile_scan.hpp"

namespace morvane {

// [start, end) of an open file descriptor, start being the start of a line.
struct FileRange {
    int fd = -1;
    uint64_t start = 0;
    uint64_t end = 0;
    size_t piece_bytes = 256 * 1024;  // at least 1
};

struct ProfileRun {
    std::string_view text;
    FileRange file;  // read when file.fd >= 0, instead of the text
    BlockSettings settings;
    std::vector<size_t> piece_ends;  // the text's pieces
    std::vector<BlockProfile> pieces;
    std::vector<ScanStatus> statuses;
    std::atomic<size_t> next_piece{0};
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> done_bytes{0};
    std::atomic<int> read_error{0};  // the errno of the first failed read
    std::mutex mutex;
    std::condition_variable finished;
    size_t running = 0;
    std::vector<std::thread> workers;

    ProfileRun(std::string_view text_in, const BlockSettings& settings_in) : text(text_in), settings(settings_in) {}
    ProfileRun(const FileRange& file_in, const BlockSettings& settings_in) : file(file_in), settings(settings_in) {}
    ProfileRun(const ProfileRun&) = delete;
    ProfileRun& operator=(const ProfileRun&) = delete;
    ~ProfileRun();  // cancels and joins the workers still running
};

// Cuts the input and starts up to `threads` workers (0: one per core; a text:
// at least four pieces per worker, pieces of a few hundred KiB to a few MiB;
// a file range: pieces of file.piece_bytes). When the input is one piece, or
// no thread can be started, wait_run does the work in the calling thread.
// Throws std::bad_alloc only.
void start_run(ProfileRun& run, size_t threads);

// Waits at most `timeout` for the workers; true when all have finished.
bool wait_run(ProfileRun& run, std::chrono::milliseconds timeout);

// Joins the workers and merges the pieces in order into out. Returns the
// first status that is not done (cancelled, out of memory, read failed: the
// errno is in read_error), else done.
ScanStatus finish_run(ProfileRun& run, BlockProfile& out);

}  // namespace morvane
