#include "csv/profile_run.hpp"

#include <algorithm>
#include <system_error>

#include "module/thread_priming.hpp"

namespace morvane {
namespace {

constexpr size_t min_piece_bytes = 512 * 1024;

void work(ProfileRun& run) noexcept {
    for (;;) {
        const size_t index = run.next_piece.fetch_add(1);
        if (index >= run.piece_ends.size()) return;
        const size_t start = index == 0 ? 0 : run.piece_ends[index - 1];
        const std::string_view piece = run.text.substr(start, run.piece_ends[index] - start);
        run.statuses[index] = profile_lines(piece, run.settings, run.pieces[index], &run.cancel, &run.done_bytes);
        if (run.statuses[index] != ScanStatus::done) run.cancel.store(true);
    }
}

void worker_main(ProfileRun* run) noexcept {
    // Set up this thread's exception storage before anything can fail, so
    // that running out of memory in the scan is reported, not an abort.
    prime_thread_exception_storage();
    work(*run);
    std::lock_guard<std::mutex> lock(run->mutex);
    if (--run->running == 0) run->finished.notify_all();
}

void join_all(ProfileRun& run) noexcept {
    for (std::thread& worker : run.workers)
        if (worker.joinable()) worker.join();
}

}  // namespace

ProfileRun::~ProfileRun() {
    cancel.store(true);
    join_all(*this);
}

void start_run(ProfileRun& run, size_t threads) {
    threads = std::max<size_t>(threads, 1);
    const size_t by_size = std::max<size_t>(run.text.size() / min_piece_bytes, 1);
    run.piece_ends = cut_at_line_ends(run.text, run.settings.line_separator, std::min(threads * 4, by_size));
    run.pieces.resize(run.piece_ends.size());
    run.statuses.assign(run.piece_ends.size(), ScanStatus::done);
    // One piece (under a few hundred KiB) is scanned by the waiting thread
    // itself: starting a thread would cost more than the scan.
    if (run.piece_ends.size() <= 1) return;
    threads = std::min(threads, run.piece_ends.size());
    run.workers.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            ++run.running;
        }
        try {
            run.workers.emplace_back(worker_main, &run);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(run.mutex);
            --run.running;
            break;  // the workers already started take all the pieces
        }
    }
}

bool wait_run(ProfileRun& run, std::chrono::milliseconds timeout) {
    if (run.workers.empty()) {
        work(run);
        return true;
    }
    std::unique_lock<std::mutex> lock(run.mutex);
    return run.finished.wait_for(lock, timeout, [&] { return run.running == 0; });
}

ScanStatus finish_run(ProfileRun& run, BlockProfile& out) {
    join_all(run);
    for (const ScanStatus status : run.statuses)
        if (status != ScanStatus::done) return status;
    if (run.cancel.load()) return ScanStatus::cancelled;
    for (BlockProfile& piece : run.pieces) append_profile(out, std::move(piece));
    return ScanStatus::done;
}

}  // namespace morvane
