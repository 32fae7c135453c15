#include "csv/profile_run.hpp"

namespace morvane {

void start_profile_run(ChunkRun& run, size_t threads, ProfileWork& work) {
    plan_run(run, threads);
    work.pieces.assign(run.piece_count, BlockProfile{});
    while (work.memories.size() < run.worker_count) work.memories.push_back(std::make_unique<CellMemory>());
    start_run(run, [&work](size_t piece, size_t worker, std::string_view lines, RunSignals& signals) {
        return profile_lines(lines, work.settings, work.pieces[piece], &signals.cancel, nullptr,
                             *work.memories[worker]);
    });
}

ScanStatus finish_profile_run(ChunkRun& run, ProfileWork& work, BlockProfile& total) {
    const ScanStatus status = finish_run(run);
    if (status == ScanStatus::done)
        for (BlockProfile& piece : work.pieces) append_profile(total, std::move(piece));
    work.pieces.clear();
    return status;
}

ScanStatus profile_run(ChunkRun& run, size_t threads, ProfileWork& work, BlockProfile& total) {
    start_profile_run(run, threads, work);
    while (!wait_run(run, std::chrono::milliseconds(50))) {
    }
    return finish_profile_run(run, work, total);
}

}  // namespace morvane
