/*
 * Merges, extends and serializes the tallies that block scans leave. Merging goes from left to
 * right: total's line and comment counts give the shift for next's line numbers, so the order of
 * the calls decides the numbers. Names evaluated for deferred cells are added by count_named,
 * which leaves the list of deferred cells as it is. The byte record is written and read field by
 * field in one fixed order, so the two functions must change together.
 */
#include "csv/profile_tallies.hpp"

#include <utility>

#include "common/byte_record.hpp"

namespace morvane {
namespace {

bool is_empty(const BlockProfile& profile) noexcept {
    return profile.line_count == 0 && profile.comment_lines == 0 && profile.columns.empty() &&
           profile.lines_by_cells.empty() && profile.deferred.empty() && profile.named.empty() &&
           profile.extras.stats.empty() && profile.extras.facts.empty();
}

// Adds to the tally of the name; `earliest`: its first line becomes the
// smaller of the two, else the one it has stands.
void add_named(BlockProfile& profile, size_t column, std::string_view name, uint64_t count, uint64_t first_line,
               bool earliest) {
    // A linear search, so that a column and name already listed share one tally; its cost grows
    // with the number of different names.
    for (NamedTally& tally : profile.named) {
        if (tally.column != column || tally.name != name) continue;
        if (earliest && tally.first_line > first_line) tally.first_line = first_line;
        tally.count += count;
        return;
    }
    profile.named.push_back(NamedTally{column, std::string(name), count, first_line});
}

constexpr uint64_t record_mark = 0x6D6F7276616E6502u;  // "morvane" and the layout's version

}  // namespace

void append_profile(BlockProfile& total, BlockProfile&& next, LineNumbers numbers) {
    if (is_empty(total)) {  // nothing to add to or move: a wide block's tallies are not copied
        // Moving next as it stands gives the same line numbers as merging, as the offset after an
        // empty total would be 0.
        total = std::move(next);
        return;
    }
    const uint64_t offset = numbers == LineNumbers::follow ? total.line_count + total.comment_lines : 0;
    if (next.columns.size() > total.columns.size()) total.columns.resize(next.columns.size());
    for (size_t k = 0; k < next.columns.size(); ++k) {
        ColumnTally& into = total.columns[k];
        const ColumnTally& from = next.columns[k];
        for (size_t c = 0; c < cell_class_count; ++c) {
            if (from.counts[c] == 0) continue;
            // Must be tested before the count is added. A class total has already met keeps its
            // line.
            if (into.counts[c] == 0) into.first_line[c] = from.first_line[c] + offset;
            into.counts[c] += from.counts[c];
        }
    }
    if (next.lines_by_cells.size() > total.lines_by_cells.size())
        total.lines_by_cells.resize(next.lines_by_cells.size());
    for (size_t c = 0; c < next.lines_by_cells.size(); ++c) total.lines_by_cells[c] += next.lines_by_cells[c];
    for (DeferredCell& cell : next.deferred) {
        cell.line += offset;
        total.deferred.push_back(std::move(cell));
    }
    // Total's lines come first, or total's inputs do: a name it already has keeps its first line.
    for (const NamedTally& tally : next.named) add_named(total, tally.column, tally.name, tally.count, tally.first_line + offset, false);
    merge_extras(total.extras, std::move(next.extras));
    total.line_count += next.line_count;
    total.comment_lines += next.comment_lines;
}

void count_named(BlockProfile& profile, size_t column, std::string_view name, uint64_t line) {
    if (column >= profile.columns.size()) profile.columns.resize(column + 1);
    for (size_t c = 0; c < cell_class_count; ++c) {
        // The deferred class's own name is passed over: a result of that name goes to a NamedTally
        // and leaves the deferred count untouched.
        if (cell_class_names[c] != name || c == static_cast<size_t>(CellClass::deferred)) continue;
        ColumnTally& tally = profile.columns[column];
        if (tally.counts[c]++ == 0 || tally.first_line[c] > line) tally.first_line[c] = line;
        return;
    }
    add_named(profile, column, name, 1, line, true);
}

std::string serialize_profile(const BlockProfile& profile) {
    std::string out;
    put_number(out, record_mark);
    // Written so that a reader with another number of classes refuses the record instead of
    // misreading the fixed-size arrays.
    put_number(out, cell_class_count);
    put_number(out, profile.line_count);
    put_number(out, profile.comment_lines);
    put_number(out, profile.columns.size());
    for (const ColumnTally& tally : profile.columns) {
        for (const uint64_t count : tally.counts) put_number(out, count);
        for (const uint64_t line : tally.first_line) put_number(out, line);
    }
    put_number(out, profile.lines_by_cells.size());
    for (const uint64_t lines : profile.lines_by_cells) put_number(out, lines);
    put_number(out, profile.deferred.size());
    for (const DeferredCell& cell : profile.deferred) {
        put_number(out, cell.column);
        put_number(out, cell.line);
        put_text(out, cell.text);
    }
    put_number(out, profile.named.size());
    for (const NamedTally& tally : profile.named) {
        put_number(out, tally.column);
        put_text(out, tally.name);
        put_number(out, tally.count);
        put_number(out, tally.first_line);
    }
    // The extras go in as one text, so that their own reader is handed just their bytes.
    std::string extras;
    serialize_extras(profile.extras, extras);
    put_text(out, extras);
    return out;
}

std::optional<BlockProfile> deserialize_profile(std::string_view bytes) {
    RecordReader in{bytes};
    if (in.number() != record_mark || in.number() != cell_class_count) return std::nullopt;
    BlockProfile profile;
    profile.line_count = in.number();
    profile.comment_lines = in.number();
    profile.columns.resize(in.count(2 * 8 * cell_class_count));
    for (ColumnTally& tally : profile.columns) {
        for (uint64_t& count : tally.counts) count = in.number();
        for (uint64_t& line : tally.first_line) line = in.number();
    }
    profile.lines_by_cells.resize(in.count(8));
    for (uint64_t& lines : profile.lines_by_cells) lines = in.number();
    // Eight bytes for each of the three fields; the named tallies below have four.
    profile.deferred.resize(in.count(3 * 8));
    for (DeferredCell& cell : profile.deferred) {
        cell.column = static_cast<size_t>(in.number());
        cell.line = in.number();
        cell.text = std::string(in.text());
    }
    profile.named.resize(in.count(4 * 8));
    for (NamedTally& tally : profile.named) {
        tally.column = static_cast<size_t>(in.number());
        tally.name = std::string(in.text());
        tally.count = in.number();
        tally.first_line = in.number();
    }
    std::optional<ColumnExtras> extras = deserialize_extras(in.text());
    if (!extras || !in.finished()) return std::nullopt;
    profile.extras = std::move(*extras);
    // Column indexes from the bytes are checked against the columns read: with 3 columns, index 3
    // gives nothing.
    for (const DeferredCell& cell : profile.deferred)
        if (cell.column >= profile.columns.size()) return std::nullopt;
    for (const NamedTally& tally : profile.named)
        if (tally.column >= profile.columns.size()) return std::nullopt;
    return profile;
}

}  // namespace morvane
