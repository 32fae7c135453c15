// Per-column records gathered beside the class counts when a scan asks for
// them: the column statistics of profile_csv(stats=True), and the facts the
// verdict of typed loading needs beyond the classes. Unlike the counts they
// do not depend on line order, so a worker keeps its own from piece to
// piece, and they are merged in any grouping (workers, blocks, files).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/column_facts.hpp"
#include "evaluation/cell_class.hpp"
#include "stats/column_stats.hpp"

namespace morvane {

struct ColumnExtras {
    std::vector<ColumnStats> stats;  // per column, when statistics are gathered
    std::vector<ColumnFacts> facts;  // per column, when typed loading's facts are
};

// What a scan gathers beside the counts.
struct ExtrasWanted {
    bool stats = false;
    bool facts = false;
};

// The facts of one cell of a column, with its class, the layout that read a
// dated cell (no_layout when unknown) and the shape of a plain number the
// scan read. Allocates; throws std::bad_alloc only. Always inlined into the
// scans' loops: the link-time optimiser of the module's build kept it a
// call, which cost the profile with facts a tenth of its instructions.
__attribute__((always_inline)) inline void note_facts(ColumnExtras& extras, size_t column, std::string_view cell,
                                                      CellClass cls, uint8_t layout, NumberShape number = {}) {
    if (column >= extras.facts.size()) extras.facts.resize(column + 1);
    if (!number.read || !note_number_shape(extras.facts[column], cls, number))
        note(extras.facts[column], cell, cls, layout);
}

// The same cell into the records the scan wants: its statistics, its facts.
inline void note_extras(ColumnExtras& extras, ExtrasWanted wanted, size_t column, std::string_view cell,
                        CellClass cls, uint8_t layout, NumberShape number = {}) {
    if (wanted.stats) {
        if (column >= extras.stats.size()) extras.stats.resize(column + 1);
        note_cell(extras.stats[column], cell, cls, layout);
    }
    if (wanted.facts) note_facts(extras, column, cell, cls, layout, number);
}

// A cell whose text the scan has noted already (the column memory knew it):
// the facts hold nothing new, the statistics count its layout.
inline void note_known_extras(ColumnExtras& extras, ExtrasWanted wanted, size_t column, std::string_view cell,
                              CellClass cls, uint8_t layout) {
    if (!wanted.stats) return;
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
