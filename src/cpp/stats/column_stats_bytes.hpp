// A column's statistics as bytes and back, for another process (a Dask
// worker's block). The ranges travel as their bounds' texts and fields and
// are noted again on arrival, so a record read back is one the notes could
// have made.
#pragma once
#include <string>

#include "common/byte_record.hpp"
#include "stats/column_stats.hpp"

namespace morvane {

// Throws std::bad_alloc only.
void put_stats(std::string& out, const ColumnStats& stats);

// False (and `reader.ok` false) for bytes that are no such record. Throws std::bad_alloc only.
bool get_stats(RecordReader& reader, ColumnStats& stats);

}  // namespace morvane
