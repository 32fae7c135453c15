// The shared CSV driver and the profile's block scanner on any bytes: the
// column choice of the first line, and the tallies of every line scanned whole,
// cut at line ends into pieces or read in fixed-size pieces as from a file,
// agree with plain restatements of the rules; each cell's class agrees with
// the one of the whole decision procedure.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "require.hpp"
#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"
#include "csv/line_chunker.hpp"
#include "csv/profile_scan.hpp"
#include "reference_profile.hpp"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the number of pieces and the comment use.
    const size_t pieces = 1 + data[0] % 7;
    const std::string comment = (data[0] & 0x80) != 0 ? "#" : "";
    const std::string owned(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view text(owned);
    const std::string separator(choose_line_separator(text));

    const std::vector<std::string> lines = reference_lines(owned, separator);
    const ColumnChoice expected = reference_columns(lines.empty() ? std::string() : lines[0]);
    const ColumnChoice choice = choose_columns(lines.empty() ? std::string_view() : std::string_view(lines[0]), HeaderMode::automatic, [] {}, [](std::string_view cell) { return classify_cell(cell, CellRules{}); });
    require(choice.separator == expected.separator && choice.cell_count == expected.cell_count &&
            choice.header == expected.header);

    BlockSettings settings;
    settings.line_separator = separator;
    settings.column_separator = choice.separator;
    settings.comment = comment;
    BlockProfile total;
    size_t start = 0;
    for (const size_t end : cut_at_line_ends(text, separator, pieces)) {
        require(end > start && end <= text.size());
        BlockProfile piece;
        require(profile_lines(text.substr(start, end - start), settings, piece, nullptr, nullptr) == ScanStatus::done);
        append_profile(total, std::move(piece));
        start = end;
    }
    require(start == text.size());

    // Fixed-size pieces read (in short reads) as a worker reads a file.
    const size_t piece_bytes = 1 + (data[0] >> 3) % 16;
    const ReadAt read_at = [&](uint64_t offset, char* out, size_t length) {
        if (offset >= text.size()) return ReadResult{};
        const size_t count = std::min<size_t>({length, text.size() - static_cast<size_t>(offset), 5});
        std::memcpy(out, text.data() + offset, count);
        return ReadResult{count, 0};
    };
    BlockProfile read_total;
    ReadBuffer buffer;
    std::string joined;
    for (size_t from = 0; from < text.size(); from += piece_bytes) {
        const PieceBounds bounds{0, text.size(), from, std::min(from + piece_bytes, text.size())};
        const PieceLines piece_read = read_piece_lines(read_at, bounds, separator, buffer);
        require(piece_read.error == 0 && !piece_read.data_ended);
        const std::string_view piece_lines = piece_read.lines;
        joined += piece_lines;
        BlockProfile piece;
        require(profile_lines(piece_lines, settings, piece, nullptr, nullptr) == ScanStatus::done);
        append_profile(read_total, std::move(piece));
    }
    require(joined == text && same_profile(read_total, total));
    // The class shortcut for plain numbers agrees with the whole decision.
    for (const std::string& line : lines)
        for (const std::string& cell : reference_cells(line, choice.separator))
            require(classify_cell(cell, settings.rules) == classify_by_decision(cell, settings.rules));
    require(same_profile(total, reference_profile(owned, separator, choice.separator, comment)));
    return 0;
}
