// Line and cell splitting of CSV text over byte offsets, without Python and
// without copies: lines and cells are views into the caller's text.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/byte_masks.hpp"
#include "common/bytes.hpp"
#include "csv/line_chunker.hpp"

namespace morvane {

// Walks the lines: each separator found ends a line, a final separator opens
// no line, and a text without separator is one line (the empty text too).
struct LineCursor {
    std::string_view text;
    std::string_view separator;
    size_t next = 0;  // where the next line starts
    bool done = false;
};
bool next_line(LineCursor& cursor, std::string_view& line) noexcept;

// Walks the cells of one line. A cell that starts with a double or single
// quote runs at least to the next same quote in the line; the cell keeps its
// quotes, and doubled quotes mean nothing special. A line gives at least one
// cell; a separator at the end of the line leaves one empty cell after it.
struct CellCursor {
    std::string_view line;
    char separator;
    size_t next = 0;  // where the next cell starts
    bool done = false;
};

// Most cells are short: eight bytes at a time while they lie inside the
// line (a word with the separator in a byte has that byte zero after the
// xor; the lowest flagged byte is the first match), a plain loop over the
// last few, and the library call only for long cells.
inline size_t find_cell_end(std::string_view line, char separator, size_t from) noexcept {
    const char* const data = line.data();
    const size_t n = line.size();
    size_t i = from;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    const uint64_t pattern = ones * static_cast<unsigned char>(separator);
    for (size_t words = 0; words < 4 && n - i >= 8; ++words, i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        const uint64_t x = word ^ pattern;
        const uint64_t found = (x - ones) & ~x & highs;
        if (found != 0) return i + static_cast<size_t>(__builtin_ctzll(found) >> 3);
    }
    if (n - i < 8) {
        for (; i < n; ++i)
            if (data[i] == separator) return i;
        return std::string_view::npos;
    }
#endif
    return find_byte(line, separator, i);
}

// Inline: it runs once per cell of every line.
inline bool next_cell(CellCursor& cursor, std::string_view& cell) noexcept {
    if (cursor.done) return false;
    const std::string_view line = cursor.line;
    const size_t start = cursor.next;
    size_t search_from = start;
    if (start < line.size() && (line[start] == '"' || line[start] == '\'')) {
        const size_t closing = find_byte(line, line[start], start + 1);
        search_from = closing == std::string_view::npos ? line.size() : closing;
    }
    const size_t end = find_cell_end(line, cursor.separator, search_from);
    if (end == std::string_view::npos) {
        cell = line.substr(start);
        cursor.done = true;
        return true;
    }
    cell = line.substr(start, end - start);
    cursor.next = end + 1;
    return true;
}

size_t count_cells(std::string_view line, char separator) noexcept;

// Where the line after the one that starts at `start` starts (the text's
// size after the last line).
inline size_t next_line_start(std::string_view text, size_t start, std::string_view line_separator) noexcept {
    const size_t end = find_line_separator(text, line_separator, start);
    return end == std::string_view::npos ? text.size() : end + line_separator.size();
}

// The line that starts at `start`, without its separator.
inline std::string_view line_at(std::string_view text, size_t start, std::string_view line_separator) noexcept {
    const size_t end = find_line_separator(text, line_separator, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// A line that starts with the comment text (none when it is empty) is left out.
inline bool is_comment_line(std::string_view line, std::string_view comment) noexcept {
    return !comment.empty() && line.substr(0, comment.size()) == comment;
}

// The same for the line that starts at `start` of a text: most lines are
// told apart by their first bytes, without looking for their end.
inline bool starts_comment_line(std::string_view text, size_t start, std::string_view line_separator,
                                std::string_view comment) noexcept {
    if (comment.empty() || text.substr(start, comment.size()) != comment) return false;
    // The comment text itself may hold a byte of the separator.
    return comment.find_first_of(line_separator) == std::string_view::npos ||
           is_comment_line(line_at(text, start, line_separator), comment);
}

// A scan outruns the memory's own read-ahead: the bytes 1 KiB ahead of
// each line are asked for, two cache lines a line (4% faster on a text read
// from memory). Never past the text's end, which holds a byte.
inline void prefetch_ahead(std::string_view text, size_t position) noexcept {
    constexpr size_t distance = 1024;
    const size_t last = text.size() - 1;
    __builtin_prefetch(text.data() + std::min(position + distance, last));
    __builtin_prefetch(text.data() + std::min(position + distance + 64, last));
}

struct LineWalk {
    size_t cells = 0;  // cells of the line
    size_t next = 0;   // where the next line starts (the text's size after the last)
};

// The line that starts at `start` (before the text's end), cell by cell:
// on_cell(index, cell) as for_each_cell over the line that LineCursor gives.
// Both kinds of separator are found together, as one mask of 64 bytes at a
// time, while 64 bytes can be read and no cell starts with a quote; the
// cursors above take the rest of the line.
template <typename OnCell>
LineWalk walk_line(std::string_view text, size_t start, std::string_view line_separator, char column_separator,
                   OnCell&& on_cell) {
    const size_t n = text.size();
    size_t index = 0;
    size_t cell_start = start;
#if MORVANE_SSE2
    const char* const data = text.data();
    const char end_mark = line_separator[0];
    if (n - start >= 64 && column_separator != end_mark) {
        const auto marks_at = [&](size_t at) noexcept {
            return Block64::load(data + at).equals_either(end_mark, column_separator);
        };
        // A line of common cells needs one or two masks.
        size_t chunk = start;
        uint64_t bits = marks_at(chunk);
        while (cell_start < n && data[cell_start] != '"' && data[cell_start] != '\'') {
            while (bits == 0) {
                chunk += 64;
                if (n - chunk < 64) goto rest_of_line;
                bits = marks_at(chunk);
            }
            const size_t at = chunk + static_cast<size_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            const bool line_ends = data[at] == end_mark;
            // A carriage return that no line feed follows, in a text of "\r\n" lines, is a byte of its cell.
            if (line_ends && line_separator.size() == 2 && (at + 1 == n || data[at + 1] != line_separator[1])) continue;
            // The cell lies inside the text: made directly, without substr's clamp (3% of a profile).
            on_cell(index++, std::string_view(data + cell_start, at - cell_start));
            cell_start = at + 1;
            if (line_ends) return {index, at + line_separator.size()};
        }
    }
rest_of_line:
#endif
    const size_t end = find_line_separator(text, line_separator, cell_start);
    const std::string_view line = text.substr(start, (end == std::string_view::npos ? n : end) - start);
    CellCursor cells{line, column_separator, cell_start - start};
    std::string_view cell;
    while (next_cell(cells, cell)) on_cell(index++, cell);
    return {index, end == std::string_view::npos ? n : end + line_separator.size()};
}

}  // namespace morvane
