// Scanning one text with several worker threads: the text is cut at line
// ends into pieces, workers take pieces in turn, and the pieces' tallies are
// merged in order at the end. The caller's thread only waits, so that it can
// poll for interruption and report progress between waits.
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

struct ProfileRun {
    std::string_view text;
    BlockSettings settings;
    std::vector<size_t> piece_ends;
    std::vector<BlockProfile> pieces;
    std::vector<ScanStatus> statuses;
    std::atomic<size_t> next_piece{0};
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> done_bytes{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t running = 0;
    std::vector<std::thread> workers;

    ProfileRun(std::string_view text_in, const BlockSettings& settings_in) : text(text_in), settings(settings_in) {}
    ProfileRun(const ProfileRun&) = delete;
    ProfileRun& operator=(const ProfileRun&) = delete;
    ~ProfileRun();  // cancels and joins the workers still running
};

// Cuts the text and starts up to `threads` workers (at least one piece per
// worker, pieces of at least a few hundred KiB). When the text is one piece,
// or no thread can be started, wait_run does the work in the calling thread.
// Throws std::bad_alloc only.
void start_run(ProfileRun& run, size_t threads);

// Waits at most `timeout` for the workers; true when all have finished.
bool wait_run(ProfileRun& run, std::chrono::milliseconds timeout);

// Joins the workers and merges the pieces in order into out. Returns the
// first status that is not done (cancelled, out of memory), else done.
ScanStatus finish_run(ProfileRun& run, BlockProfile& out);

}  // namespace morvane
