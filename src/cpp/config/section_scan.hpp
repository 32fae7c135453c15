// Byte-offset scanning of configuration texts: where sections open, which
// lines a region holds, how a "key = value" line splits, and where a key
// pattern hits. Plain C++; the dict work happens in the py_ readers.
//
// A region of a text is [begin, end). Its lines start just after a line feed
// and end at the next line feed or at `end`, counting from the first line feed
// at or after `begin`; so the rest of a header line after its "]" is never a
// line of the region. `begin` >= `end` is an empty region. A carriage return
// just before the line feed that ends a line is part of the line break: it is
// neither in the line nor in a value (Windows files read like Unix ones).
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace morvane::ini {

inline constexpr size_t no_position = std::string_view::npos;

// Offset just after the next "[" at or after `from` that opens a section: one
// that follows a line feed or a space (or starts the text). A "[" after any
// other byte (x = y[1]) is body text. With none, the text length minus 1 (0
// for an empty text).
size_t next_section_start(std::string_view text, size_t from) noexcept;

// Leading and trailing spaces and tabs removed (a carriage return stays).
std::string_view trim_blanks(std::string_view text) noexcept;

// The 1-based number of the line that holds byte `offset` of `text`: one more
// than the line feeds before it (an offset past the end counts them all). A CR
// LF is one line break; a lone CR breaks no line, as for the readers.
size_t line_number_at(std::string_view text, size_t offset) noexcept;

// ---- Lines of a region ---------------------------------------------------

struct LineScan {
    std::string_view text;
    size_t next_break;  // the line feed that starts the next line, or no_position
    size_t end;
};

LineScan start_line_scan(std::string_view text, size_t begin, size_t end) noexcept;
bool next_line(LineScan& scan, std::string_view& line) noexcept;

// ---- "key = value" lines ---------------------------------------------------

struct EntryLine {
    std::string_view key;    // trimmed; may be empty
    std::string_view value;  // trimmed; never empty
};

// A "#" starts a comment up to the line end. The key runs up to the first
// "=" before the comment, the value from there to the comment. No "=", an "="
// as the first byte, or a blank value: no entry.
std::optional<EntryLine> parse_entry_line(std::string_view line) noexcept;

// ---- Walking every section ---------------------------------------------------

struct SectionHeader {
    std::string_view name;  // from just after "[" to the "]", untrimmed
    bool closed;            // false: no "]" follows; the name runs to the end of the text
    size_t begin;           // region: from the "]" ...
    size_t end;             // ... to just after the next opening "["
};

struct SectionWalk {
    std::string_view text;
    size_t pos;            // just after the "[" of the next header
    size_t close;          // first "]" at or after some earlier pos (no_position: none left)
    bool close_known;
    bool done;
};

// The walk starts at the first "[" anywhere in the text (whatever precedes
// it); done at once when the text has no "[".
SectionWalk start_section_walk(std::string_view text) noexcept;

// The next header. A header without "]" is the last one. The walk also ends
// after a region that reaches the text length minus 1.
bool next_section(SectionWalk& walk, SectionHeader& header) noexcept;

// ---- Selected sections ------------------------------------------------------

struct Region {
    size_t begin;
    size_t end;
};

// The first "[" + header + "]" anywhere in the text (a plain byte search). The
// region runs from its "]" to just before the "[" of the next line that starts
// with "[" (the end of the text when none does).
std::optional<Region> find_selected_section(std::string_view text, std::string_view header) noexcept;

// For a text with a line feed in front: the region of the text before the
// first header plus the whole first section, ending just after the "[" of the
// second header (or at the text length minus 1).
size_t leading_region_end(std::string_view prefixed_text) noexcept;

// ---- Key pattern hits ----------------------------------------------------------

struct PatternHit {
    size_t at;               // where the pattern starts
    size_t equals;           // the first "=" after `at` on its line, or the line end
    size_t line_start;       // just after the last line feed before `at` (0 when none)
    size_t line_end;         // the first line feed after `at`, or the region end
    std::string_view value;  // trimmed text after the "=" up to the line end (before a CR LF); may be empty
};

struct PatternScan {
    std::string_view text;
    std::string_view pattern;
    size_t pos;
    size_t end;
    // The line of the previous hit, reused while hits stay before its end, so
    // a long line with many hits is not searched again for each of them.
    bool have_line;
    size_t line_end;
    size_t next_line_start;  // just after the last line feed at or before the previous hit
};

// Hits of the pattern in the region, searched from the first line feed at or
// after `begin`; each hit lies wholly before `end`. After a hit the search
// goes on from its "=" (or line end), always strictly after the hit, so no
// pattern can make the scan stand still. An empty pattern has no hits.
PatternScan start_pattern_scan(std::string_view text, size_t begin, size_t end,
                               std::string_view pattern) noexcept;
bool next_pattern_hit(PatternScan& scan, PatternHit& hit) noexcept;

// The whole key of the hit's line: from the line start to the "=", trimmed.
std::string_view hit_line_key(std::string_view text, const PatternHit& hit) noexcept;

}  // namespace morvane::ini
