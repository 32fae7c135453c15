// A loaded table is read by several consumers (pyarrow, then polars, then
// DuckDB): each export hands out arrays that share the table's buffers
// instead of moving them out, and keep the table alive until the consumer
// releases them.
#pragma once
#include <memory>
#include <vector>

#include <nanoarrow/nanoarrow.h>

#include "arrow/build_status.hpp"
#include "arrow/owned_arrow.hpp"

namespace morvane {

struct TableData {
    OwnedSchema schema;
    std::vector<OwnedArray> batches;
    uint64_t rows = 0;
};

// An array in `out` (uninitialised on entry) that views source's buffers and
// children; releasing it drops one hold on `keeper`, which owns source.
BuildStatus share_array(const ArrowArray& source, const std::shared_ptr<const void>& keeper,
                        ArrowArray* out) noexcept;

// A stream over the table's schema (copied) and batches (shared), in `out`.
BuildStatus export_table_stream(const std::shared_ptr<const TableData>& table, ArrowArrayStream* out) noexcept;

// A copy of the table's schema in `out`.
BuildStatus export_table_schema(const TableData& table, ArrowSchema* out) noexcept;

}  // namespace morvane
