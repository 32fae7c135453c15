#include "csv/csv_scan.hpp"

#include <cstring>

#include "common/bytes.hpp"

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

}  // namespace

size_t find_line_separator(std::string_view text, std::string_view separator, size_t from) noexcept {
    if (separator.size() == 1) return find_byte(text, separator[0], from);
    // The two-byte separator "\r\n".
    for (size_t at = find_byte(text, separator[0], from); at != npos;
         at = find_byte(text, separator[0], at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == separator[1]) return at;
    }
    return npos;
}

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
    const size_t end = find_line_separator(cursor.text, cursor.separator, cursor.next);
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

size_t count_cells(std::string_view line, char separator) noexcept {
    CellCursor cursor{line, separator};
    std::string_view cell;
    size_t count = 0;
    while (next_cell(cursor, cell)) ++count;
    return count;
}

}  // namespace morvane
