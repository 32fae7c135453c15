/*
 * Finds sections, lines and key patterns by byte offset, returning views into the caller's text,
 * which must stay alive while they are used. Three scans work as a start function plus a next
 * function: the start fills a small state record, and each next call yields one result and moves
 * the record on until it returns false. Scans keep the whole text beside the region's end, so they
 * can look at the byte just past a region. Whole-file reading walks every header, while selected
 * reading searches for one header and then scans its region.
 */
#include "config/section_scan.hpp"

#include <cstring>

#include "common/bytes.hpp"
#include "common/constants.hpp"

namespace morvane::ini {
namespace {

constexpr char line_feed = newline_char[0];
constexpr char open_bracket = section_open[0];
constexpr char close_bracket = section_close[0];

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

// Where the content of a line that stops at `stop` ends: a carriage return
// just before the line feed that ends the line belongs to the line break
// (CR LF). A carriage return anywhere else is content.
size_t content_end(std::string_view text, size_t start, size_t stop) noexcept {
    // The first test keeps text[stop - 1] inside the line, which matters for an empty line at
    // offset 0. A region that stops in mid-line has no line feed at `stop`, so its last carriage
    // return stays content.
    if (stop > start && stop < text.size() && text[stop] == line_feed && text[stop - 1] == '\r') return stop - 1;
    return stop;
}

// First occurrence of `needle` lying wholly inside [from, to), or no_position.
size_t find_text(std::string_view text, std::string_view needle, size_t from, size_t to) noexcept {
    if (to > text.size()) to = text.size();
    // The order matters: `to - from` is unsigned and would wrap if `from` were past `to`.
    if (needle.empty() || from >= to || needle.size() > to - from) return no_position;
    const size_t last_start = to - needle.size();
    size_t at = from;
    while (at <= last_start) {
        // Limiting the first byte to last_start leaves room for the whole needle, so memcmp stays
        // before `to`. With 3 bytes and `to` 10, the last start tried is 7.
        at = find_byte(text, needle[0], at, last_start + 1);
        if (at == no_position) return no_position;
        if (std::memcmp(text.data() + at, needle.data(), needle.size()) == 0) return at;
        ++at;
    }
    return no_position;
}

}  // namespace

size_t next_section_start(std::string_view text, size_t from) noexcept {
    // In a text that ends with a line feed this is the offset of that line feed, so the last line
    // is still complete.
    const size_t none = text.empty() ? 0 : text.size() - 1;
    size_t at = from;
    for (;;) {
        at = find_byte(text, open_bracket, at, text.size());
        if (at == no_position) return none;
        // In "[a]\nx = y[1]\n[b]" searched from 1, the "[" at 9 follows "y" and is passed over;
        // the one at 13 follows a line feed, giving 14.
        if (at == 0 || text[at - 1] == line_feed || text[at - 1] == ' ') return at + 1;
        ++at;
    }
}

std::string_view trim_blanks(std::string_view text) noexcept {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && is_blank(text[first])) ++first;
    while (last > first && is_blank(text[last - 1])) --last;
    // Even an all-blank text gives an empty view positioned inside the original, not a null one.
    return text.substr(first, last - first);
}

size_t line_number_at(std::string_view text, size_t offset) noexcept {
    const size_t end = offset < text.size() ? offset : text.size();
    size_t line = 1;
    for (size_t at = find_byte(text, line_feed, 0, end); at != no_position; at = find_byte(text, line_feed, at + 1, end)) {
        ++line;
    }
    return line;
}

LineScan start_line_scan(std::string_view text, size_t begin, size_t end) noexcept {
    if (end > text.size()) end = text.size();
    return LineScan{text, find_byte(text, line_feed, begin, end), end};
}

bool next_line(LineScan& scan, std::string_view& line) noexcept {
    if (scan.next_break == no_position) return false;
    const size_t start = scan.next_break + 1;
    const size_t stop_at = find_byte(scan.text, line_feed, start, scan.end);
    const size_t stop = stop_at == no_position ? scan.end : stop_at;
    line = scan.text.substr(start, content_end(scan.text, start, stop) - start);
    // A line feed that is the region's last byte still starts one more line, an empty one: "\nx\n"
    // yields "x" and then "".
    scan.next_break = stop_at;
    return true;
}

std::optional<EntryLine> parse_entry_line(std::string_view line) noexcept {
    const size_t hash = line.find('#');
    const size_t comment = hash == std::string_view::npos ? line.size() : hash;
    // Looking only before the "#" keeps an "=" inside a comment from making an entry. "k = a=b #
    // c" gives k and "a=b", and " = 5" gives an empty key.
    const size_t equals = line.substr(0, comment).find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    const std::string_view value = trim_blanks(line.substr(equals + 1, comment - equals - 1));
    if (value.empty()) return std::nullopt;
    return EntryLine{trim_blanks(line.substr(0, equals)), value};
}

SectionWalk start_section_walk(std::string_view text) noexcept {
    const size_t first = find_byte(text, open_bracket, 0, text.size());
    if (first == no_position) return SectionWalk{text, 0, no_position, false, true};
    return SectionWalk{text, first + 1, no_position, false, false};
}

bool next_section(SectionWalk& walk, SectionHeader& header) noexcept {
    if (walk.done) return false;
    const std::string_view text = walk.text;
    // The first "]" at or after pos is still the one found for an earlier pos
    // when it lies at or after the new pos; reusing it keeps a text with many
    // headers and one far "]" linear.
    if (!walk.close_known || (walk.close != no_position && walk.close < walk.pos)) {
        walk.close = find_byte(text, close_bracket, walk.pos, text.size());
        walk.close_known = true;
    }
    if (walk.close == no_position) {
        header = SectionHeader{text.substr(walk.pos), false, text.size(), text.size()};
        walk.done = true;
        return true;
    }
    // The next header is sought from pos, not from the "]", so an unclosed header does not swallow
    // the one after it. "[a\n[b]" first gives the name "a\n[b" with the empty region 5 to 4, then
    // b.
    const size_t end = next_section_start(text, walk.pos);
    header = SectionHeader{text.substr(walk.pos, walk.close - walk.pos), true, walk.close, end};
    // end > pos whenever another header opens; the second test only guards
    // against a walk that could not move on.
    if (end == text.size() - 1 || end <= walk.pos) {
        walk.done = true;
    } else {
        walk.pos = end;
    }
    return true;
}

std::optional<Region> find_selected_section(std::string_view text, std::string_view header) noexcept {
    const size_t needed = header.size() + 2;
    size_t at = 0;
    for (;;) {
        at = find_byte(text, open_bracket, at, text.size());
        // This also guarantees that the byte after the header text exists when it is compared
        // below. Later positions leave even less room, so the search can stop.
        if (at == no_position || text.size() - at < needed) return std::nullopt;
        if (text.compare(at + 1, header.size(), header) == 0 && text[at + 1 + header.size()] == close_bracket) break;
        ++at;
    }
    const size_t begin = at + 1 + header.size();
    size_t end = text.size();
    for (size_t lf = find_byte(text, line_feed, at + 1, text.size()); lf != no_position;
         lf = find_byte(text, line_feed, lf + 1, text.size())) {
        // Only a "[" at the start of a line ends the region, unlike in next_section_start. In
        // "[a]\nx=1\n [b]\n[c]" the region of a is 2 to 13, with the " [b]" line inside it.
        if (lf + 1 < text.size() && text[lf + 1] == open_bracket) {
            end = lf + 1;
            break;
        }
    }
    return Region{begin, end};
}

size_t leading_region_end(std::string_view prefixed_text) noexcept {
    // The inner call gives the offset after the first header's "[", and the outer one searches on
    // from there. "\nx=1\n[a]\ny=2\n[b]\n" gives 6, then 14. Without headers both give the length
    // minus 1.
    return next_section_start(prefixed_text, next_section_start(prefixed_text, 0));
}

PatternScan start_pattern_scan(std::string_view text, size_t begin, size_t end,
                               std::string_view pattern) noexcept {
    if (end > text.size()) end = text.size();
    size_t start = find_byte(text, line_feed, begin, end);
    // Starting at the end makes the first search fail, which is how an empty pattern or a region
    // without lines has no hits. Otherwise the start is the line feed itself, so a pattern
    // beginning with one can match the first line.
    if (start == no_position || pattern.empty()) start = end;
    return PatternScan{text, pattern, start, end, false, 0, 0};
}

bool next_pattern_hit(PatternScan& scan, PatternHit& hit) noexcept {
    const std::string_view text = scan.text;
    const size_t at = find_text(text, scan.pattern, scan.pos, scan.end);
    if (at == no_position) {
        scan.pos = scan.end;
        return false;
    }
    // No line feed lies between the previous hit and its line end, so a hit
    // before that end shares the line.
    size_t line_start;
    if (scan.have_line && at < scan.line_end) {
        line_start = scan.next_line_start;
    } else {
        const size_t lf = find_byte(text, line_feed, at + 1, scan.end);
        scan.line_end = lf == no_position ? scan.end : lf;
        // The test for 0 keeps at - 1 from wrapping. The backward search covers the whole text, so
        // a hit on the region's first line feed has a line_start before the region's lines.
        const size_t before = at == 0 ? std::string_view::npos : text.rfind(line_feed, at - 1);
        line_start = before == std::string_view::npos ? 0 : before + 1;
        scan.have_line = true;
    }
    // A hit that begins on a line feed reaches into the next line, so later hits before line_end
    // belong to the line starting at at + 1.
    scan.next_line_start = text[at] == line_feed ? at + 1 : line_start;

    const size_t line_end = scan.line_end;
    const size_t eq = find_byte(text, '=', at + 1, line_end);
    const size_t equals = eq == no_position ? line_end : eq;
    hit.at = at;
    hit.equals = equals;
    hit.line_start = line_start;
    hit.line_end = line_end;
    const size_t value_end = content_end(text, at, line_end);
    // Without an "=", equals is the line end and the value is a null view. A "#" is not cut off
    // here, unlike in parse_entry_line.
    hit.value = equals < value_end ? trim_blanks(text.substr(equals + 1, value_end - equals - 1)) : std::string_view{};
    scan.pos = equals;  // always > at
    return true;
}

// A hit inside a value makes the key longer than the pattern: in "\nk=k=3" the pattern "k" hits at
// 1 with key "k", then at 3 with key "k=k" and value "3".
std::string_view hit_line_key(std::string_view text, const PatternHit& hit) noexcept {
    return trim_blanks(text.substr(hit.line_start, hit.equals - hit.line_start));
}

}  // namespace morvane::ini
