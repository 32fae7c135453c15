#include "csv/csv_scan.hpp"

#include <cstdint>
#include <cstring>

#include "module/bytes.hpp"

namespace morvane {
namespace {

constexpr size_t npos = std::string_view::npos;

size_t find_last_byte(std::string_view text, char byte) noexcept {
#ifdef __GLIBC__
    const void* hit = memrchr(text.data(), byte, text.size());
    return hit == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
#else
    return text.rfind(byte);
#endif
}

size_t find_separator(std::string_view text, std::string_view separator, size_t from) noexcept {
    if (separator.size() == 1) return find_byte(text, separator[0], from);
    // The two-byte separator "\r\n".
    for (size_t at = find_byte(text, separator[0], from); at != npos;
         at = find_byte(text, separator[0], at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == separator[1]) return at;
    }
    return npos;
}

// Most cells are short: eight bytes at a time while they lie inside the
// line (a word with the separator in a byte has that byte zero after the
// xor; the lowest flagged byte is the first match), a plain loop over the
// last few, and the library call only for long cells.
size_t find_cell_end(std::string_view line, char separator, size_t from) noexcept {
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
        return npos;
    }
#endif
    return find_byte(line, separator, i);
}

}  // namespace

std::string_view choose_line_separator(std::string_view text) noexcept {
    const size_t last_cr = find_last_byte(text, '\r');
    if (last_cr == npos) return "\n";
    const size_t last_lf = find_last_byte(text, '\n');
    if (last_lf != npos && last_lf == last_cr + 1) return "\r\n";
    if (last_lf == npos || last_cr > last_lf) return "\r";
    return "\n";
}

bool next_line(LineCursor& cursor, std::string_view& line) noexcept {
    if (cursor.done) return false;
    const size_t end = find_separator(cursor.text, cursor.separator, cursor.next);
    if (end == npos) {
        line = cursor.text.substr(cursor.next);
        cursor.done = true;
        return true;
    }
    line = cursor.text.substr(cursor.next, end - cursor.next);
    cursor.next = end + cursor.separator.size();
    if (cursor.next >= cursor.text.size()) cursor.done = true;  // a final separator opens no line
    return true;
}

bool next_cell(CellCursor& cursor, std::string_view& cell) noexcept {
    if (cursor.done) return false;
    const std::string_view line = cursor.line;
    const size_t start = cursor.next;
    size_t search_from = start;
    if (start < line.size() && (line[start] == '"' || line[start] == '\'')) {
        const size_t closing = find_byte(line, line[start], start + 1);
        search_from = closing == npos ? line.size() : closing;
    }
    const size_t end = find_cell_end(line, cursor.separator, search_from);
    if (end == npos) {
        cell = line.substr(start);
        cursor.done = true;
        return true;
    }
    cell = line.substr(start, end - start);
    cursor.next = end + 1;
    return true;
}

size_t count_cells(std::string_view line, char separator) noexcept {
    CellCursor cursor{line, separator};
    std::string_view cell;
    size_t count = 0;
    while (next_cell(cursor, cell)) ++count;
    return count;
}

}  // namespace morvane
