// Section scanning and the entry readers' line logic on any bytes, against
// the rules restated one step at a time: where sections open, the walk over
// every header (names, regions, the end of the walk), the region of a
// selected header, the leading region, the lines of a region (a CR LF ends a
// line as a LF does), how a
// "key = value" line splits, and every hit of a key pattern (its line, "=",
// value and whole key). Every offset stays inside the text and every walk ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "require.hpp"
#include "config/section_scan.hpp"

using namespace morvane::ini;

namespace {

constexpr size_t npos = std::string_view::npos;

std::string_view trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Just after the next "[" that starts a line or follows a space; else the
// text length minus 1.
size_t reference_section_start(std::string_view text, size_t from) {
    for (size_t at = from; at < text.size(); ++at) {
        if (text[at] != '[') continue;
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == ' ') return at + 1;
    }
    return text.empty() ? 0 : text.size() - 1;
}

void check_section_walk(std::string_view text) {
    SectionWalk walk = start_section_walk(text);
    SectionHeader header;
    const size_t first = text.find('[');
    if (first == npos) {
        require(!next_section(walk, header));
        return;
    }
    size_t pos = first + 1;
    for (size_t count = 0;; ++count) {
        require(count <= text.size());
        require(next_section(walk, header));
        const size_t close = text.find(']', pos);
        if (close == npos) {
            // A header without "]": its name runs to the end, and it is the last.
            require(!header.closed && header.name == text.substr(pos));
            break;
        }
        const size_t end = reference_section_start(text, pos);
        require(header.closed && header.name == text.substr(pos, close - pos));
        require(header.begin == close && header.end == end);
        if (end == text.size() - 1) break;
        pos = end;
    }
    require(!next_section(walk, header));
}

void check_selected_section(std::string_view text, std::string_view name) {
    const std::string needle = "[" + std::string(name) + "]";
    const size_t at = text.find(needle);
    const std::optional<Region> region = find_selected_section(text, name);
    require(region.has_value() == (at != npos));
    if (at == npos) return;
    const size_t next_header = text.find("\n[", at);
    require(region->begin == at + name.size() + 1);
    require(region->end == (next_header == npos ? text.size() : next_header + 1));
}

// A line's content stops before a carriage return that directly precedes the
// line feed ending the line (CR LF is one line break).
size_t reference_content_end(std::string_view text, size_t start, size_t stop) {
    const bool crlf = stop > start && stop < text.size() && text[stop] == '\n' && text[stop - 1] == '\r';
    return crlf ? stop - 1 : stop;
}

std::vector<std::string_view> reference_lines(std::string_view text, size_t begin, size_t end) {
    std::vector<std::string_view> lines;
    end = std::min(end, text.size());
    if (begin >= end) return lines;
    size_t lf = text.find('\n', begin);
    while (lf != npos && lf < end) {
        const size_t start = lf + 1;
        size_t stop = text.find('\n', start);
        if (stop == npos || stop >= end) stop = npos;
        lines.push_back(text.substr(start, reference_content_end(text, start, stop == npos ? end : stop) - start));
        lf = stop;
    }
    return lines;
}

struct Entry {
    std::string_view key, value;
};

std::optional<Entry> reference_entry(std::string_view line) {
    const size_t h = std::min(line.find('#'), line.size());
    const size_t eq = line.substr(0, h).find('=');
    if (eq == npos || eq == 0) return std::nullopt;
    const std::string_view value = trim(line.substr(eq + 1, h - eq - 1));
    if (value.empty()) return std::nullopt;
    return Entry{trim(line.substr(0, eq)), value};
}

void check_lines(std::string_view text, size_t begin, size_t end) {
    const std::vector<std::string_view> expected = reference_lines(text, begin, end);
    LineScan scan = start_line_scan(text, begin, end);
    std::string_view line;
    size_t count = 0;
    while (next_line(scan, line)) {
        require(count < expected.size());
        require(line.data() == expected[count].data() && line.size() == expected[count].size());
        const std::optional<EntryLine> entry = parse_entry_line(line);
        const std::optional<Entry> reference = reference_entry(line);
        require(entry.has_value() == reference.has_value());
        if (entry) require(entry->key == reference->key && entry->value == reference->value);
        ++count;
    }
    require(count == expected.size());
}

void check_pattern_hits(std::string_view text, size_t begin, size_t end, std::string_view pattern) {
    PatternScan scan = start_pattern_scan(text, begin, end, pattern);
    PatternHit hit;
    end = std::min(end, text.size());
    size_t pos = text.find('\n', begin);
    if (pos == npos || pos >= end || begin >= end || pattern.empty()) pos = end;  // no lines: no hits
    for (size_t count = 0;; ++count) {
        require(count <= text.size());
        size_t m = npos;
        if (pos < end && pattern.size() <= end - pos) {
            m = text.substr(0, end).find(pattern, pos);
        }
        if (m == npos) {
            require(!next_pattern_hit(scan, hit));
            return;
        }
        require(next_pattern_hit(scan, hit));
        size_t le = text.find('\n', m + 1);
        if (le == npos || le >= end) le = end;
        size_t eq = text.find('=', m + 1);
        if (eq == npos || eq >= le) eq = le;
        const size_t before = m == 0 ? npos : text.rfind('\n', m - 1);
        const size_t ls = before == npos ? 0 : before + 1;
        require(hit.at == m && hit.line_end == le && hit.equals == eq && hit.line_start == ls);
        const size_t ve = reference_content_end(text, m, le);
        require(hit.value == (eq < ve ? trim(text.substr(eq + 1, ve - eq - 1)) : std::string_view{}));
        require(hit_line_key(text, hit) == trim(text.substr(ls, eq - ls)));
        pos = eq;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string pattern = input.ConsumeRandomLengthString(8);
    const size_t begin = input.ConsumeIntegralInRange<size_t>(0, 4200);
    const size_t end = input.ConsumeIntegralInRange<size_t>(0, 4200);
    const std::string owned = input.ConsumeRemainingBytesAsString();
    const std::string_view text(owned);

    for (size_t from = 1; from <= text.size() && from < 48; ++from)
        require(next_section_start(text, from) == reference_section_start(text, from));
    check_section_walk(text);
    check_selected_section(text, pattern);
    const std::string prefixed = "\n" + owned;
    require(leading_region_end(prefixed) ==
            reference_section_start(prefixed, reference_section_start(prefixed, 0)));
    check_lines(text, begin, end);
    check_lines(text, 0, text.size());
    check_pattern_hits(text, begin, end, pattern);
    check_pattern_hits(text, 0, text.size(), pattern);
    return 0;
}
