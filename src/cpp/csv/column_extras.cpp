/*
 * Merges the per-column records of separate scans, and turns them into bytes and back. Records are
 * matched by column index, so the two sides of a merge may have seen different numbers of columns.
 * The byte form is the statistics, then the facts, each list led by its length, and the reading
 * functions take the fields in exactly the order the writing ones put them.
 */
#include "csv/column_extras.hpp"

#include "common/byte_record.hpp"
#include "stats/column_stats_bytes.hpp"

namespace morvane {

void merge_extras(ColumnExtras& into, ColumnExtras&& from) {
    if (into.stats.empty()) {
        into.stats = std::move(from.stats);
    } else {
        // With 2 columns in into and 5 in from, into grows to 5 and columns 2 to 4 merge into
        // fresh records.
        if (from.stats.size() > into.stats.size()) into.stats.resize(from.stats.size());
        for (size_t k = 0; k < from.stats.size(); ++k) merge(into.stats[k], from.stats[k]);
    }
    // The merge branch leaves from's records in place, so they are cleared here.
    from.stats.clear();
    if (from.facts.size() > into.facts.size()) into.facts.resize(from.facts.size());
    for (size_t k = 0; k < from.facts.size(); ++k) merge(into.facts[k], from.facts[k]);
    from.facts.clear();
}

namespace {

void put_facts(std::string& out, const ColumnFacts& facts) {
    // The number of counts is not written: writer and reader must agree on it.
    for (const uint64_t count : facts.counts) put_number(out, count);
    // Four flags share one number: ints_fit_int64 with times_at_utc gives 1 + 8 = 9.
    put_number(out, (facts.ints_fit_int64 ? 1u : 0u) | (facts.ints_exact_in_double ? 2u : 0u) |
                        (facts.numbers_read_as_decimals ? 4u : 0u) | (facts.times_at_utc ? 8u : 0u));
    put_number(out, facts.int_max_digits);
    put_number(out, facts.max_integer_digits);
    put_number(out, facts.max_scale);
}

void get_facts(RecordReader& reader, ColumnFacts& facts) noexcept {
    for (uint64_t& count : facts.counts) count = reader.number();
    const uint64_t flags = reader.number();
    facts.ints_fit_int64 = (flags & 1u) != 0;
    facts.ints_exact_in_double = (flags & 2u) != 0;
    facts.numbers_read_as_decimals = (flags & 4u) != 0;
    facts.times_at_utc = (flags & 8u) != 0;
    facts.int_max_digits = static_cast<uint32_t>(reader.number());
    facts.max_integer_digits = static_cast<uint32_t>(reader.number());
    facts.max_scale = static_cast<uint32_t>(reader.number());
}

// The class counts, then four numbers: the flags and three maxima. It has to change along with
// put_facts.
constexpr size_t facts_bytes = 8 * (cell_class_count + 4);

}  // namespace

void serialize_extras(const ColumnExtras& extras, std::string& out) {
    put_number(out, extras.stats.size());
    for (const ColumnStats& stats : extras.stats) put_stats(out, stats);
    put_number(out, extras.facts.size());
    for (const ColumnFacts& facts : extras.facts) put_facts(out, facts);
}

std::optional<ColumnExtras> deserialize_extras(std::string_view bytes) {
    RecordReader reader{bytes};
    ColumnExtras extras;
    // Each record takes more than 64 bytes.
    extras.stats.resize(reader.count(64));
    for (ColumnStats& stats : extras.stats)
        if (!get_stats(reader, stats)) return std::nullopt;
    extras.facts.resize(reader.count(facts_bytes));
    for (ColumnFacts& facts : extras.facts) get_facts(reader, facts);
    // get_facts returns no status, so this is the only check made after the facts are read.
    if (!reader.finished()) return std::nullopt;
    return extras;
}

}  // namespace morvane
