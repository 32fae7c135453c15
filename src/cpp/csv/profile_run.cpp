#include "csv/profile_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

#include "csv/piece_reader.hpp"
#include "common/thread_priming.hpp"

namespace morvane {
namespace {

// A text is cut into pieces of a few hundred KiB to a few MiB, and at least
// four per worker: small pieces keep the workers busy to the end (one that
// finishes early takes the next), and each piece costs only its merge.
constexpr size_t min_piece_bytes = 512 * 1024;
constexpr size_t text_piece_bytes = 1024 * 1024;

// pread of the run's file, going on after an interruption by a signal.
ReadResult read_file_at(int fd, uint64_t offset, char* out, size_t length) noexcept {
    for (;;) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
        if (got >= 0) return {static_cast<size_t>(got), 0};
        if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
    }
}

ScanStatus scan_file_piece(ProfileRun& run, size_t index, ReadBuffer& buffer, CellMemory& memory) noexcept {
    const FileRange& file = run.file;
    PieceBounds bounds;
    bounds.data_start = file.start;
    bounds.data_end = file.end;
    bounds.from = file.start + index * static_cast<uint64_t>(file.piece_bytes);
    bounds.to = std::min<uint64_t>(bounds.from + file.piece_bytes, file.end);
    std::string_view lines;
    try {
        const int error = read_piece_lines(
            [&](uint64_t offset, char* out, size_t length) { return read_file_at(file.fd, offset, out, length); },
            bounds, run.settings.line_separator, buffer, lines);
        if (error != 0) {
            int none = 0;
            run.read_error.compare_exchange_strong(none, error);
            return ScanStatus::read_failed;
        }
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
    // Progress counts the bytes the piece owns, once it is scanned: its
    // lines may begin after its start and end past its end.
    const ScanStatus status = profile_lines(lines, run.settings, run.pieces[index], &run.cancel, nullptr, memory);
    if (status == ScanStatus::done) run.done_bytes.fetch_add(bounds.to - bounds.from, std::memory_order_relaxed);
    return status;
}

void work(ProfileRun& run) noexcept {
    const bool from_file = run.file.fd >= 0;
    ReadBuffer buffer;  // one per worker, kept from piece to piece
    CellMemory memory;
    for (;;) {
        const size_t index = run.next_piece.fetch_add(1);
        if (index >= run.pieces.size()) return;
        if (run.cancel.load(std::memory_order_relaxed)) {
            run.statuses[index] = ScanStatus::cancelled;
            return;
        }
        if (from_file) {
            run.statuses[index] = scan_file_piece(run, index, buffer, memory);
        } else {
            const size_t start = index == 0 ? 0 : run.piece_ends[index - 1];
            const std::string_view piece = run.text.substr(start, run.piece_ends[index] - start);
            run.statuses[index] =
                profile_lines(piece, run.settings, run.pieces[index], &run.cancel, &run.done_bytes, memory);
        }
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

// The cores are counted only when they are needed: counting reads a file,
// which costs more than scanning a small input.
size_t threads_or_cores(size_t threads) {
    return threads != 0 ? threads : std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

}  // namespace

ProfileRun::~ProfileRun() {
    cancel.store(true);
    join_all(*this);
}

void start_run(ProfileRun& run, size_t threads) {
    size_t piece_count;
    if (run.file.fd >= 0) {
        const uint64_t length = run.file.end > run.file.start ? run.file.end - run.file.start : 0;
        const uint64_t piece_bytes = std::max<size_t>(run.file.piece_bytes, 1);
        run.file.piece_bytes = static_cast<size_t>(piece_bytes);
        piece_count = static_cast<size_t>((length + piece_bytes - 1) / piece_bytes);
    } else {
        const size_t by_size = std::max<size_t>(run.text.size() / min_piece_bytes, 1);
        threads = by_size > 1 ? threads_or_cores(threads) : 1;  // one piece needs no worker
        const size_t wanted = std::max(threads * 4, run.text.size() / text_piece_bytes);
        run.piece_ends = cut_at_line_ends(run.text, run.settings.line_separator, std::min(wanted, by_size));
        piece_count = run.piece_ends.size();
    }
    run.pieces.resize(piece_count);
    run.statuses.assign(piece_count, ScanStatus::done);
    // One piece (under a few hundred KiB) is scanned by the waiting thread
    // itself: starting a thread would cost more than the scan.
    if (piece_count <= 1) return;
    threads = std::min(threads_or_cores(threads), piece_count);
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
    // A failure cancels the other workers: report it, not their cancellation.
    for (const ScanStatus status : run.statuses)
        if (status != ScanStatus::done && status != ScanStatus::cancelled) return status;
    if (run.cancel.load()) return ScanStatus::cancelled;
    for (BlockProfile& piece : run.pieces) append_profile(out, std::move(piece));
    return ScanStatus::done;
}

}  // namespace morvane
