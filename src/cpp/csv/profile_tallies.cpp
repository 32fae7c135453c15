#include "csv/profile_tallies.hpp"

#include <cstring>
#include <utility>

namespace morvane {
namespace {

bool is_empty(const BlockProfile& profile) noexcept {
    return profile.line_count == 0 && profile.comment_lines == 0 && profile.columns.empty() &&
           profile.lines_by_cells.empty() && profile.deferred.empty() && profile.named.empty();
}

// Adds to the tally of the name; `earliest`: its first line becomes the
// smaller of the two, else the one it has stands.
void add_named(BlockProfile& profile, size_t column, std::string_view name, uint64_t count, uint64_t first_line,
               bool earliest) {
    for (NamedTally& tally : profile.named) {
        if (tally.column != column || tally.name != name) continue;
        if (earliest && tally.first_line > first_line) tally.first_line = first_line;
        tally.count += count;
        return;
    }
    profile.named.push_back(NamedTally{column, std::string(name), count, first_line});
}

// ---------------------------------------------------------------- bytes

constexpr uint64_t record_mark = 0x6D6F7276616E6501u;  // "morvane" and the layout's version

void put(std::string& out, uint64_t value) {
    char bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<char>(value >> (8 * k));
    out.append(bytes, 8);
}

void put_text(std::string& out, std::string_view text) {
    put(out, text.size());
    out.append(text);
}

struct Reader {
    std::string_view bytes;
    size_t at = 0;
    bool ok = true;

    uint64_t get() noexcept {
        if (!ok || bytes.size() - at < 8) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (int k = 0; k < 8; ++k)
            value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + static_cast<size_t>(k)])) << (8 * k);
        at += 8;
        return value;
    }
    // A count of records of at least `record_bytes` each that the rest can hold.
    size_t get_count(size_t record_bytes) noexcept {
        const uint64_t count = get();
        if (!ok || count > (bytes.size() - at) / record_bytes) {
            ok = false;
            return 0;
        }
        return static_cast<size_t>(count);
    }
    std::string get_text() {
        const size_t size = get_count(1);
        if (!ok) return {};
        std::string text(bytes.substr(at, size));
        at += size;
        return text;
    }
};

}  // namespace

void append_profile(BlockProfile& total, BlockProfile&& next, LineNumbers numbers) {
    if (is_empty(total)) {  // nothing to add to or move: a wide block's tallies are not copied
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
    total.line_count += next.line_count;
    total.comment_lines += next.comment_lines;
}

void count_named(BlockProfile& profile, size_t column, std::string_view name, uint64_t line) {
    if (column >= profile.columns.size()) profile.columns.resize(column + 1);
    for (size_t c = 0; c < cell_class_count; ++c) {
        if (cell_class_names[c] != name || c == static_cast<size_t>(CellClass::deferred)) continue;
        ColumnTally& tally = profile.columns[column];
        if (tally.counts[c]++ == 0 || tally.first_line[c] > line) tally.first_line[c] = line;
        return;
    }
    add_named(profile, column, name, 1, line, true);
}

std::string serialize_profile(const BlockProfile& profile) {
    std::string out;
    put(out, record_mark);
    put(out, cell_class_count);
    put(out, profile.line_count);
    put(out, profile.comment_lines);
    put(out, profile.columns.size());
    for (const ColumnTally& tally : profile.columns) {
        for (const uint64_t count : tally.counts) put(out, count);
        for (const uint64_t line : tally.first_line) put(out, line);
    }
    put(out, profile.lines_by_cells.size());
    for (const uint64_t lines : profile.lines_by_cells) put(out, lines);
    put(out, profile.deferred.size());
    for (const DeferredCell& cell : profile.deferred) {
        put(out, cell.column);
        put(out, cell.line);
        put_text(out, cell.text);
    }
    put(out, profile.named.size());
    for (const NamedTally& tally : profile.named) {
        put(out, tally.column);
        put_text(out, tally.name);
        put(out, tally.count);
        put(out, tally.first_line);
    }
    return out;
}

std::optional<BlockProfile> deserialize_profile(std::string_view bytes) {
    Reader in{bytes};
    if (in.get() != record_mark || in.get() != cell_class_count) return std::nullopt;
    BlockProfile profile;
    profile.line_count = in.get();
    profile.comment_lines = in.get();
    profile.columns.resize(in.get_count(2 * 8 * cell_class_count));
    for (ColumnTally& tally : profile.columns) {
        for (uint64_t& count : tally.counts) count = in.get();
        for (uint64_t& line : tally.first_line) line = in.get();
    }
    profile.lines_by_cells.resize(in.get_count(8));
    for (uint64_t& lines : profile.lines_by_cells) lines = in.get();
    profile.deferred.resize(in.get_count(3 * 8));
    for (DeferredCell& cell : profile.deferred) {
        cell.column = static_cast<size_t>(in.get());
        cell.line = in.get();
        cell.text = in.get_text();
    }
    profile.named.resize(in.get_count(4 * 8));
    for (NamedTally& tally : profile.named) {
        tally.column = static_cast<size_t>(in.get());
        tally.name = in.get_text();
        tally.count = in.get();
        tally.first_line = in.get();
    }
    if (!in.ok || in.at != bytes.size()) return std::nullopt;
    for (const DeferredCell& cell : profile.deferred)
        if (cell.column >= profile.columns.size()) return std::nullopt;
    for (const NamedTally& tally : profile.named)
        if (tally.column >= profile.columns.size()) return std::nullopt;
    return profile;
}

}  // namespace morvane
