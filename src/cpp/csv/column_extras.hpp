// Per-column records gathered beside the class counts when a scan asks for
// them: the column statistics of profile_csv(stats=True). Unlike the counts
// they do not depend on line order, so a worker keeps its own from piece to
// piece, and they are merged in any grouping (workers, blocks, files).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/cell_class.hpp"
#include "stats/column_stats.hpp"

namespace morvane {

struct ColumnExtras {
    std::vector<ColumnStats> stats;  // per column, when statistics are gathered
};

// One cell of a column, with its class and the layout that read a dated
// cell (no_layout when unknown). Allocates; throws std::bad_alloc only.
inline void note_extras(ColumnExtras& extras, size_t column, std::string_view cell, CellClass cls, uint8_t layout) {
    if (column >= extras.stats.size()) extras.stats.resize(column + 1);
    note_cell(extras.stats[column], cell, cls, layout);
}

// A cell whose text the scan has noted already (the column memory knew it).
inline void note_known_extras(ColumnExtras& extras, size_t column, std::string_view cell, CellClass cls,
                              uint8_t layout) {
    if (column >= extras.stats.size()) extras.stats.resize(column + 1);
    note_known_cell(extras.stats[column], cell, cls, layout);
}

// Adds from to into, and leaves from empty. Allocates; throws std::bad_alloc only.
void merge_extras(ColumnExtras& into, ColumnExtras&& from);

// The records as bytes and back, for other processes; nothing for bytes that
// are not such records. Throws std::bad_alloc only.
void serialize_extras(const ColumnExtras& extras, std::string& out);
std::optional<ColumnExtras> deserialize_extras(std::string_view bytes);

}  // namespace morvane
