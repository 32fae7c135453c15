// The profile as the work of a chunk run: each piece's lines scanned into
// tallies of their own, each worker keeping its cell memory from piece to
// piece (and from run to run), the pieces' tallies appended in order at the
// end.
#pragma once
#include <memory>
#include <vector>

#include "csv/chunk_run.hpp"
#include "csv/profile_scan.hpp"

namespace morvane {

// What a worker keeps from piece to piece (and from run to run).
struct WorkerState {
    CellMemory memory;
    ColumnExtras extras;  // statistics, when gathered: merged into the total after each run
};

struct ProfileWork {
    BlockSettings settings;
    std::vector<BlockProfile> pieces;
    std::vector<std::unique_ptr<WorkerState>> workers;  // may outlive the run
};

// plan_run and start_run with the profile's work. Throws std::bad_alloc only.
void start_profile_run(ChunkRun& run, size_t threads, ProfileWork& work);

// finish_run; when the run is done, the pieces' tallies are appended to
// total in order, and the workers' statistics merged into it. Throws
// std::bad_alloc only.
ScanStatus finish_profile_run(ChunkRun& run, ProfileWork& work, BlockProfile& total);

// A whole run in the calling thread's sight, for callers that need no
// progress or interruption between waits (tests, fuzz targets).
ScanStatus profile_run(ChunkRun& run, size_t threads, ProfileWork& work, BlockProfile& total);

}  // namespace morvane
