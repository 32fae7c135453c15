#include "csv/column_extras.hpp"

#include "common/byte_record.hpp"
#include "stats/column_stats_bytes.hpp"

namespace morvane {

void merge_extras(ColumnExtras& into, ColumnExtras&& from) {
    if (into.stats.empty()) {
        into.stats = std::move(from.stats);
    } else {
        if (from.stats.size() > into.stats.size()) into.stats.resize(from.stats.size());
        for (size_t k = 0; k < from.stats.size(); ++k) merge(into.stats[k], from.stats[k]);
    }
    from.stats.clear();
}

void serialize_extras(const ColumnExtras& extras, std::string& out) {
    put_number(out, extras.stats.size());
    for (const ColumnStats& stats : extras.stats) put_stats(out, stats);
}

std::optional<ColumnExtras> deserialize_extras(std::string_view bytes) {
    RecordReader reader{bytes};
    ColumnExtras extras;
    // Each record takes more than 64 bytes.
    extras.stats.resize(reader.count(64));
    for (ColumnStats& stats : extras.stats)
        if (!get_stats(reader, stats)) return std::nullopt;
    if (!reader.finished()) return std::nullopt;
    return extras;
}

}  // namespace morvane
