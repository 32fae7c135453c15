// Line separator choice, line walking and cell splitting of CSV text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "csv/csv_scan.hpp"
#include "reference_csv.hpp"

using namespace morvane;

namespace {

std::vector<std::string> lines_of(std::string_view text) {
    LineCursor cursor{text, choose_line_separator(text)};
    std::vector<std::string> lines;
    std::string_view line;
    while (next_line(cursor, line)) lines.emplace_back(line);
    return lines;
}

std::vector<std::string> cells_of(std::string_view line, char separator) {
    CellCursor cursor{line, separator};
    std::vector<std::string> cells;
    std::string_view cell;
    while (next_cell(cursor, cell)) cells.emplace_back(cell);
    return cells;
}

using Texts = std::vector<std::string>;

void line_separator() {
    CHECK_EQ(choose_line_separator("a,b\n1,2"), "\n");
    CHECK_EQ(choose_line_separator("no breaks"), "\n");
    CHECK_EQ(choose_line_separator("x\r\ny\r\n"), "\r\n");
    CHECK_EQ(choose_line_separator("x\ry"), "\r");
    CHECK_EQ(choose_line_separator("x\ry\r"), "\r");
    // Only the last CR and the last LF count.
    CHECK_EQ(choose_line_separator("a\r\nb\r\nc\n"), "\n");
    CHECK_EQ(choose_line_separator("a\nb\nc\r"), "\r");
    CHECK_EQ(choose_line_separator("a\r\nb\n\r"), "\r");
    CHECK_EQ(choose_line_separator("a\n\rb\r\n"), "\r\n");
    CHECK_EQ(choose_line_separator("\r\n"), "\r\n");
    CHECK_EQ(choose_line_separator("\n\r"), "\r");
}

void lines() {
    CHECK(lines_of("a,b\n1,2\n3") == (Texts{"a,b", "1,2", "3"}));
    CHECK(lines_of("x,y\r\n1,2\r\n") == (Texts{"x,y", "1,2"}));
    CHECK(lines_of("x,y\r1,2") == (Texts{"x,y", "1,2"}));
    CHECK(lines_of("a\n\nb") == (Texts{"a", "", "b"}));
    CHECK(lines_of("\n") == (Texts{""}));
    CHECK(lines_of("\n\n\n") == (Texts{"", "", ""}));
    CHECK(lines_of("\r\n\r\n") == (Texts{"", ""}));
    CHECK(lines_of("single") == (Texts{"single"}));
    CHECK(lines_of("") == (Texts{""}));
    // Mixed line ends: the other characters stay inside the lines.
    CHECK(lines_of("a\r\nb\nc") == (Texts{"a\r", "b", "c"}));
    CHECK(lines_of("a\r\nb\r") == (Texts{"a", "\nb"}));
    CHECK(lines_of("a\r\nb\r\nc\rd\r\n") == (Texts{"a", "b", "c\rd"}));
    // A NUL byte is an ordinary byte.
    CHECK(lines_of(std::string_view("a\0b\nc", 5)) == (Texts{std::string("a\0b", 3), "c"}));
}

void cells() {
    CHECK(cells_of("a,b,c", ',') == (Texts{"a", "b", "c"}));
    CHECK(cells_of("", ',') == (Texts{""}));
    CHECK(cells_of(",", ',') == (Texts{"", ""}));
    CHECK(cells_of("a,", ',') == (Texts{"a", ""}));
    CHECK(cells_of("a;b", ',') == (Texts{"a;b"}));
    // A quoted cell runs to its closing quote before the separator is sought.
    CHECK(cells_of("'a,b',c", ',') == (Texts{"'a,b'", "c"}));
    CHECK(cells_of("\"a,b\",c", ',') == (Texts{"\"a,b\"", "c"}));
    CHECK(cells_of("\"a,b\"x,y,c", ',') == (Texts{"\"a,b\"x", "y", "c"}));
    // Doubled quotes: the first closing quote ends the quoted part.
    CHECK(cells_of("\"a\"\",b\",c", ',') == (Texts{"\"a\"\"", "b\"", "c"}));
    // An unclosed quote runs to the line end.
    CHECK(cells_of("\"a,b,c", ',') == (Texts{"\"a,b,c"}));
    CHECK(cells_of("a,\"", ',') == (Texts{"a", "\""}));
    // A quote inside a cell is not an opening quote.
    CHECK(cells_of("a'b,c'd", ',') == (Texts{"a'b", "c'd"}));
    CHECK(cells_of("'x\",y", ',') == (Texts{"'x\",y"}));
    CHECK(cells_of("a\bb", '\b') == (Texts{"a", "b"}));
    CHECK_EQ(count_cells("1|2|3|", '|'), size_t{4});
    CHECK_EQ(count_cells("no separator here", '\t'), size_t{1});
}

// The cursors against the plain restatements of the rules, on generated texts.
void generated_texts() {
    const char alphabet[] = "ab,,;\"\'\r\n\n";
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t length = next() % 24;
        for (size_t i = 0; i < length; ++i) text += alphabet[next() % (sizeof alphabet - 1)];
        const std::string separator(choose_line_separator(text));
        const std::vector<std::string> lines = lines_of(text);
        CHECK(lines == reference_lines(text, separator));
        for (const std::string& line : lines) {
            for (const char candidate : {',', ';', '\r'}) {
                const std::vector<std::string> cells = cells_of(line, candidate);
                CHECK(cells == reference_cells(line, candidate));
                CHECK_EQ(count_cells(line, candidate), cells.size());
            }
        }
    }
}

// walk_line over every line of a text: the lines of the line cursor and
// the cells of the cell cursor. The texts are long enough for the sixteen-byte
// search, with quotes, lone carriage returns and separators of every kind.
void walked_texts() {
    const char alphabet[] = "abcdefgh12,,,;\t\"\'\r\n\n";
    uint64_t state = 777;
    auto next = [&state](size_t bound) {
        state = check::next_state(state);
        return static_cast<size_t>((state >> 33) % bound);
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t length = 1 + next(160);
        const size_t quotes = next(4);  // quotes in one text in four, so that many lines take the fast path
        for (size_t i = 0; i < length; ++i) {
            char c = alphabet[next(sizeof alphabet - 1)];
            if ((c == '"' || c == '\'') && quotes != 0) c = 'q';
            text += c;
        }
        for (const std::string line_separator : {"\n", "\r", "\r\n"}) {
            for (const char column_separator : {',', ';', '\t'}) {
                std::vector<std::vector<std::string>> walked;
                size_t position = 0;
                while (position < text.size()) {
                    walked.emplace_back();
                    const LineWalk walk = walk_line(text, position, line_separator, column_separator,
                                                    [&](size_t index, std::string_view cell) {
                                                        CHECK_EQ(index, walked.back().size());
                                                        CHECK(cell.data() >= text.data() &&
                                                              cell.data() + cell.size() <= text.data() + text.size());
                                                        walked.back().emplace_back(cell);
                                                    });
                    CHECK_EQ(walk.cells, walked.back().size());
                    CHECK(walk.next > position && walk.next <= text.size());
                    position = walk.next;
                }
                std::vector<std::vector<std::string>> expected;
                for (const std::string& line : reference_lines(text, line_separator))
                    expected.push_back(reference_cells(line, column_separator));
                CHECK(walked == expected);
            }
        }
    }
}

}  // namespace

int main() {
    walked_texts();
    generated_texts();
    line_separator();
    lines();
    cells();
    return check::report("csv_scan");
}
