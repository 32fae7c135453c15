// Typed loading as the work of a chunk run: each piece's lines converted
// into batches of its own, each worker keeping its column builders, the
// pieces' batches appended in line order at the end.
#pragma once
#include <memory>
#include <vector>

#include "arrow/convert_lines.hpp"
#include "csv/chunk_run.hpp"

namespace morvane {

struct ConvertWork {
    ConvertSettings settings;
    std::vector<ConvertedBlock> pieces;
    std::vector<std::unique_ptr<ConvertBuilders>> workers;  // may outlive the run
};

// The batches of the lines converted so far, in order.
struct ConvertedTable {
    std::vector<OwnedArray> batches;
    uint64_t rows = 0;
    uint64_t lines = 0;  // data and comment lines, for numbering the next ones
    Refusal refusal;     // the first refusal, its line numbered from the table's first line
};

// plan_run and start_run with the conversion's work. Throws std::bad_alloc only.
void start_convert_run(ChunkRun& run, size_t threads, ConvertWork& work);

// finish_run; when the run is done, the pieces' batches are appended to
// table in order, up to the first refusal. Throws std::bad_alloc only.
ScanStatus finish_convert_run(ChunkRun& run, ConvertWork& work, ConvertedTable& table);

}  // namespace morvane
