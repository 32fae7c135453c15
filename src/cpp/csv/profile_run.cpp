/*
 * Runs the profile as a chunk run: the start gives each piece a tally and each worker a state, the
 * workers scan lines into them, and the finish joins the tallies in piece order. The piece
 * callback holds a reference to work, so work must stay alive and in place until finish_run has
 * returned. Total changes only when the status is done.
 */
#include "csv/profile_run.hpp"

#include "csv/column_memory.hpp"

namespace morvane {

void start_profile_run(ChunkRun& run, size_t threads, ProfileWork& work) {
    plan_run(run, threads);
    // Sized before the workers start, so each piece writes to its own element and the vector does
    // not move under them.
    work.pieces.assign(run.piece_count, BlockProfile{});
    while (work.workers.size() < run.worker_count) work.workers.push_back(std::make_unique<WorkerState>());
    start_run(run, [&work](size_t piece, size_t worker, std::string_view lines, RunSignals& signals) {
        WorkerState& state = *work.workers[worker];
        return profile_lines(lines, work.settings, work.pieces[piece], &signals.cancel, nullptr, state.memory,
                             &state.extras);
    });
}

ScanStatus finish_profile_run(ChunkRun& run, ProfileWork& work, BlockProfile& total) {
    const ScanStatus status = finish_run(run);
    if (status == ScanStatus::done) {
        for (BlockProfile& piece : work.pieces) append_profile(total, std::move(piece));
        for (const auto& worker : work.workers) merge_extras(total.extras, std::move(worker->extras));
    }
    work.pieces.clear();
    for (const auto& worker : work.workers) {
        // A memory's texts count as noted only while their statistics are
        // merged: after a run that did not finish, they are forgotten too.
        if (status != ScanStatus::done && work.settings.extras.stats) worker->memory.columns.clear();
        worker->extras = ColumnExtras{};
    }
    return status;
}

ScanStatus profile_run(ChunkRun& run, size_t threads, ProfileWork& work, BlockProfile& total) {
    start_profile_run(run, threads, work);
    while (!wait_run(run, std::chrono::milliseconds(50))) {
    }
    return finish_profile_run(run, work, total);
}

}  // namespace morvane
