/*
 * Spreads a conversion over the pieces of a chunk run and joins what they give. start_convert_run
 * sets up a result per piece and builders per worker before the run starts, and
 * finish_convert_run, called later with the same run and work, appends the results in line order.
 */
#include "arrow/convert_run.hpp"

namespace morvane {

void start_convert_run(ChunkRun& run, size_t threads, ConvertWork& work) {
    plan_run(run, threads);
    // Sized before the run starts, since the workers write to the elements by index while it goes
    // on.
    work.pieces.clear();
    work.pieces.resize(run.piece_count);
    while (work.workers.size() < run.worker_count) work.workers.push_back(std::make_unique<ConvertBuilders>());
    start_run(run, [&work](size_t piece, size_t worker, std::string_view lines, RunSignals& signals) {
        return convert_lines(lines, work.settings, work.pieces[piece], *work.workers[worker], &signals.cancel);
    });
}

ScanStatus finish_convert_run(ChunkRun& run, ConvertWork& work, ConvertedTable& table) {
    const ScanStatus status = finish_run(run);
    if (status == ScanStatus::done) {
        for (ConvertedBlock& piece : work.pieces) {
            if (table.refusal.any) break;
            if (piece.refusal.any) {
                table.refusal = std::move(piece.refusal);
                table.refusal.line += table.lines;
                break;
            }
            for (OwnedArray& batch : piece.batches) table.batches.push_back(std::move(batch));
            table.rows += piece.rows;
            table.lines += piece.line_count + piece.comment_lines;
        }
    }
    work.pieces.clear();
    return status;
}

}  // namespace morvane
