/*
 * Runs the one-pass load over the pieces of a chunk run and gathers the results. Tallies, batches
 * and refusals belong to the pieces and are joined in line order; facts belong to the workers and
 * are merged once after that. start_load_run comes first, then finish_load_run with the same run
 * and work, which also readies the workers for a next run.
 */
#include "arrow/load_run.hpp"

#include <utility>

#include "csv/column_memory.hpp"

namespace morvane {

void start_load_run(ChunkRun& run, size_t threads, LoadWork& work) {
    plan_run(run, threads);
    work.pieces.clear();
    // Results and workers must be in place before the run starts, as its tasks reach them by
    // index.
    work.pieces.resize(run.piece_count);
    while (work.workers.size() < run.worker_count) work.workers.push_back(std::make_unique<LoadWorker>());
    start_run(run, [&work](size_t piece, size_t worker, std::string_view lines, RunSignals& signals) {
        return load_lines(lines, work.settings, work.pieces[piece], *work.workers[worker], work.missed,
                          &signals.cancel);
    });
}

ScanStatus finish_load_run(ChunkRun& run, LoadWork& work, LoadedTable& table) {
    const ScanStatus status = finish_run(run);
    if (status == ScanStatus::done) {
        ConvertedTable& converted = table.converted;
        for (LoadedBlock& piece : work.pieces) {
            // The piece's lines follow those of the table's profile, which counts every line.
            const uint64_t lines_before = table.profile.line_count + table.profile.comment_lines;
            if (piece.missed) table.missed = true;
            // Only the first refusal is kept, but the loop goes on: the profile needs the tallies
            // of the later pieces too.
            if (piece.converted.refusal.any && !converted.refusal.any) {
                converted.refusal = std::move(piece.converted.refusal);
                converted.refusal.line += lines_before;
            }
            append_profile(table.profile, std::move(piece.profile));
            for (OwnedArray& batch : piece.converted.batches) converted.batches.push_back(std::move(batch));
            converted.rows += piece.converted.rows;
        }
        for (const auto& worker : work.workers) merge_extras(table.profile.extras, std::move(worker->extras));
        converted.lines = table.profile.line_count + table.profile.comment_lines;
    }
    work.pieces.clear();
    for (const auto& worker : work.workers) {
        // A memory's texts count as noted only while their facts are merged:
        // after a run that did not finish, they are forgotten too.
        if (status != ScanStatus::done) worker->memory.columns.clear();
        // The facts were moved from or belong to a run that did not finish; either way the next
        // run has to start with none.
        worker->extras = ColumnExtras{};
        if (table.missed) worker->builders = ConvertBuilders{};
    }
    // Tested whatever this run's status, and table.missed stays set from run to run, so batches
    // converted before the miss was found are dropped as well.
    if (table.missed) {
        table.converted.batches.clear();
        table.converted.rows = 0;
    }
    return status;
}

}  // namespace morvane
