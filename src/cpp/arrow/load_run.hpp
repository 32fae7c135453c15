// Typed loading's one pass as the work of a chunk run: each piece's lines
// profiled and converted into results of its own, each worker keeping its
// cell memory, facts and builders from piece to piece; at the end, the
// pieces' tallies appended in line order with the workers' facts, and
// their batches, while the guess holds.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "arrow/convert_run.hpp"
#include "arrow/load_lines.hpp"
#include "csv/chunk_run.hpp"

namespace morvane {

struct LoadWork {
    LoadSettings settings;
    std::vector<LoadedBlock> pieces;
    std::vector<std::unique_ptr<LoadWorker>> workers;  // may outlive the run
    std::atomic<bool> missed{false};                   // from run to run
};

// What the runs of a load have gathered, in line order.
struct LoadedTable {
    BlockProfile profile;       // the tallies of every line loaded, with the facts
    ConvertedTable converted;   // the batches, none once the guess missed; the first refusal
    bool missed = false;        // a guessed type refused a cell
};

// plan_run and start_run with the load's work. Throws std::bad_alloc only.
void start_load_run(ChunkRun& run, size_t threads, LoadWork& work);

// finish_run; when the run is done, the pieces' results are appended to
// table in order (a refusal's line numbered from the table's first line),
// and the workers' facts merged into its profile. Once the guess has
// missed, the batches and the workers' builders are let go. Throws
// std::bad_alloc only.
ScanStatus finish_load_run(ChunkRun& run, LoadWork& work, LoadedTable& table);

}  // namespace morvane
