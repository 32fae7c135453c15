#include "csv/chunk_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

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

// Where the lines that the run scans may start: [lines_from, lines_to) within the range.
uint64_t scanned_from(const FileRange& file) noexcept { return std::max(file.start, file.lines_from); }
uint64_t scanned_to(const FileRange& file) noexcept { return std::min(file.end, file.lines_to); }

// Piece `index` of the run, within the range's data.
PieceBounds file_piece_bounds(const FileRange& file, size_t index) noexcept {
    PieceBounds bounds;
    bounds.data_start = file.start;
    bounds.data_end = file.end;
    bounds.from = scanned_from(file) + (file.first_piece + index) * static_cast<uint64_t>(file.piece_bytes);
    bounds.to = std::min<uint64_t>(bounds.from + file.piece_bytes, scanned_to(file));
    return bounds;
}

ScanStatus run_file_piece(ChunkRun& run, size_t index, size_t worker, ReadBuffer& buffer) noexcept {
    const FileRange& file = run.file;
    const PieceBounds bounds = file_piece_bounds(file, index);
    PieceLines piece;
    try {
        const ReadAt read_at = [fd = file.fd](uint64_t offset, char* out, size_t length) {
            return read_file_at(fd, offset, out, length);
        };
        piece = read_piece_lines(read_at, bounds, run.line_separator, buffer);
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
    if (piece.error != 0) {
        int none = 0;
        run.read_error.compare_exchange_strong(none, piece.error);
        return ScanStatus::read_failed;
    }
    if (piece.data_ended) {
        run.ended_at.store(piece.ended_at);
        return ScanStatus::input_ended;
    }
    try {
        return run.work(index, worker, piece.lines, run.signals);
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
}

ScanStatus run_text_piece(ChunkRun& run, size_t index, size_t worker) noexcept {
    const size_t start = index == 0 ? 0 : run.piece_ends[index - 1];
    try {
        return run.work(index, worker, run.text.substr(start, run.piece_ends[index] - start), run.signals);
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
}

uint64_t piece_bytes_of(const ChunkRun& run, size_t index) noexcept {
    if (run.file.fd >= 0) {
        const PieceBounds bounds = file_piece_bounds(run.file, index);
        return bounds.to - bounds.from;
    }
    return run.piece_ends[index] - (index == 0 ? 0 : run.piece_ends[index - 1]);
}

void work(ChunkRun& run, size_t worker) noexcept {
    ReadBuffer buffer;  // one per worker, kept from piece to piece
    for (;;) {
        const size_t index = run.next_piece.fetch_add(1);
        if (index >= run.piece_count) return;
        if (run.signals.cancel.load(std::memory_order_relaxed)) {
            run.statuses[index] = ScanStatus::cancelled;
            return;
        }
        const ScanStatus status =
            run.file.fd >= 0 ? run_file_piece(run, index, worker, buffer) : run_text_piece(run, index, worker);
        run.statuses[index] = status;
        if (status != ScanStatus::done) {
            run.signals.cancel.store(true);
            return;
        }
        // Progress counts the bytes a piece owns once it is scanned: a file
        // piece's lines may begin after its start and end past its end.
        run.signals.done_bytes.fetch_add(piece_bytes_of(run, index), std::memory_order_relaxed);
    }
}

void worker_main(ChunkRun* run, size_t worker) noexcept {
    // Set up this thread's exception storage before anything can fail, so
    // that running out of memory in the scan is reported, not an abort.
    prime_thread_exception_storage();
    work(*run, worker);
    std::lock_guard<std::mutex> lock(run->mutex);
    if (--run->running == 0) run->finished.notify_all();
}

void join_all(ChunkRun& run) noexcept {
    for (std::thread& worker : run.workers)
        if (worker.joinable()) worker.join();
}

// The cores are counted only when they are needed: counting reads a file,
// which costs more than scanning a small input.
size_t threads_or_cores(size_t threads) {
    return threads != 0 ? threads : std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

}  // namespace

ChunkRun::~ChunkRun() { stop_run(*this); }

void stop_run(ChunkRun& run) noexcept {
    run.signals.cancel.store(true);
    join_all(run);
}

void plan_run(ChunkRun& run, size_t threads) {
    if (run.file.fd >= 0) {
        const uint64_t from = scanned_from(run.file), to = scanned_to(run.file);
        const uint64_t length = to > from ? to - from : 0;
        const uint64_t piece_bytes = std::max<size_t>(run.file.piece_bytes, 1);
        run.file.piece_bytes = static_cast<size_t>(piece_bytes);
        const auto all = static_cast<size_t>((length + piece_bytes - 1) / piece_bytes);
        run.piece_count = run.file.first_piece >= all ? 0 : all - run.file.first_piece;
        if (run.file.most_pieces != 0) run.piece_count = std::min(run.piece_count, run.file.most_pieces);
    } else if (run.text_piece_bytes != 0) {
        run.piece_ends = cut_at_line_ends(run.text, run.line_separator, run.text.size() / run.text_piece_bytes + 1);
        run.piece_count = run.piece_ends.size();
    } else {
        const size_t by_size = std::max<size_t>(run.text.size() / min_piece_bytes, 1);
        threads = by_size > 1 ? threads_or_cores(threads) : 1;  // one piece needs no worker
        const size_t wanted = std::max(threads * 4, run.text.size() / text_piece_bytes);
        run.piece_ends = cut_at_line_ends(run.text, run.line_separator, std::min(wanted, by_size));
        run.piece_count = run.piece_ends.size();
    }
    // One piece (under a few hundred KiB) is scanned by the waiting thread
    // itself: starting a thread would cost more than the scan.
    run.worker_count = run.piece_count <= 1 ? 1 : std::min(threads_or_cores(threads), run.piece_count);
}

void start_run(ChunkRun& run, PieceWork work_in) {
    run.work = std::move(work_in);
    run.statuses.assign(run.piece_count, ScanStatus::done);
    // Several pieces get a worker even when one is wanted, so that the
    // waiting thread can report progress and see an interruption.
    if (run.piece_count <= 1) return;
    run.workers.reserve(run.worker_count);
    for (size_t i = 0; i < run.worker_count; ++i) {
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            ++run.running;
        }
        try {
            run.workers.emplace_back(worker_main, &run, i);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(run.mutex);
            --run.running;
            break;  // the workers already started take all the pieces
        }
    }
}

bool wait_run(ChunkRun& run, std::chrono::milliseconds timeout) {
    if (run.workers.empty()) {
        work(run, 0);
        return true;
    }
    std::unique_lock<std::mutex> lock(run.mutex);
    return run.finished.wait_for(lock, timeout, [&] { return run.running == 0; });
}

ScanStatus finish_run(ChunkRun& run) {
    join_all(run);
    // A failure cancels the other workers: report it, not their cancellation.
    for (const ScanStatus status : run.statuses)
        if (status != ScanStatus::done && status != ScanStatus::cancelled) return status;
    if (run.signals.cancel.load()) return ScanStatus::cancelled;
    return ScanStatus::done;
}

}  // namespace morvane
