// CSV line and cell splitting on any bytes: the line separator choice, the
// lines and, for every separator candidate, the cells and their count agree
// with plain index-by-index restatements of the rules, line by line under
// every line separator too, and every piece is a view into the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "require.hpp"
#include "csv/csv_scan.hpp"
#include "reference_csv.hpp"
#include "common/constants.hpp"

using namespace morvane;

namespace {

// An empty piece passes anywhere from the start of the whole to one past its last byte, so an
// empty line at the very end of the text still counts as inside.
bool inside(std::string_view piece, std::string_view whole) {
    return piece.data() >= whole.data() && piece.data() + piece.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string owned(reinterpret_cast<const char*>(data), size);
    const std::string_view text(owned);

    const std::string_view separator = choose_line_separator(text);
    require(separator == reference_line_separator(owned));

    std::vector<std::string_view> lines;
    LineCursor line_cursor{text, separator};
    std::string_view line;
    while (next_line(line_cursor, line)) {
        require(inside(line, text));
        lines.push_back(line);
        // Each separator takes at least one byte, so size bytes split into at most size + 1 lines;
        // a cursor that stopped advancing fails here instead of filling memory.
        require(lines.size() <= size + 1);
    }
    const std::vector<std::string> expected_lines = reference_lines(owned, std::string(separator));
    require(lines.size() == expected_lines.size());
    for (size_t i = 0; i < lines.size(); ++i) require(lines[i] == expected_lines[i]);

    for (const std::string_view each : lines) {
        for (const char candidate : separator_chars) {
            const std::vector<std::string> expected = reference_cells(std::string(each), candidate);
            CellCursor cell_cursor{each, candidate};
            std::string_view cell;
            size_t count = 0;
            while (next_cell(cell_cursor, cell)) {
                require(inside(cell, each));
                // The bound is tested before expected is indexed, which also ends the loop if the
                // cursor hands out more cells than the reference has.
                require(count < expected.size() && cell == expected[count]);
                ++count;
            }
            require(count == expected.size());
            require(count_cells(each, candidate) == count);
        }
    }

    // Line by line with walk_line, under every line separator.
    for (const std::string_view line_separator : {std::string_view("\n"), std::string_view("\r"), std::string_view("\r\n")}) {
        // These separators are imposed whatever choose_line_separator picked above, so the walk
        // also meets texts whose line ends don't fit the separator.
        const std::vector<std::string> separated = reference_lines(owned, std::string(line_separator));
        for (const char candidate : separator_chars) {
            size_t position = 0, line_index = 0;
            while (position < text.size()) {
                require(line_index < separated.size());
                const std::vector<std::string> expected = reference_cells(separated[line_index], candidate);
                // The walk gets the whole text and a start offset rather than a cut-out line, so
                // it must find the line end itself while splitting cells; the callback checks each
                // cell by its index.
                const LineWalk walk = walk_line(text, position, line_separator, candidate,
                                                [&](size_t index, std::string_view cell) {
                                                    require(inside(cell, text));
                                                    require(index < expected.size() && cell == expected[index]);
                                                });
                require(walk.cells == expected.size());
                // Strict progress is what makes the enclosing loop end.
                require(walk.next > position);
                position = walk.next;
                ++line_index;
            }
            // With an empty text the loop body never runs, so zero lines are expected here
            // whatever reference_lines returns for it.
            require(line_index == (text.empty() ? 0 : separated.size()));
        }
    }
    return 0;
}
