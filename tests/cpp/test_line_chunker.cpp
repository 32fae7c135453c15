// The line chunker's contract, for every way bytes arrive: whole lines in
// order, nothing lost or doubled, a partial tail completed by what follows.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "check.hpp"
#include "csv/line_chunker.hpp"
#include "reference_csv.hpp"

using namespace morvane;

namespace {

const char* const separators[] = {"\n", "\r", "\r\n"};

// The end of the last whole line by the restatement of the rules.
size_t reference_whole_lines_end(const std::string& text, const std::string& separator) {
    const size_t at = text.rfind(separator);
    return at == std::string::npos ? 0 : at + separator.size();
}

void test_whole_lines_end_and_cuts_agree_with_the_restatement() {
    check::for_each_text("a\r\n", 0, 8, [](const std::string& text) {
        for (const std::string separator : separators) {
            CHECK_EQ(whole_lines_end(text, separator), reference_whole_lines_end(text, separator));
            for (const size_t pieces : {size_t{1}, size_t{2}, size_t{3}, size_t{50}}) {
                size_t start = 0;
                for (const size_t end : cut_at_line_ends(text, separator, pieces)) {
                    CHECK(end > start);
                    // Every piece but the last ends just after a separator.
                    if (end != text.size()) CHECK(text.compare(end - separator.size(), separator.size(), separator) == 0);
                    start = end;
                }
                CHECK_EQ(start, text.size());
            }
        }
    });
}

// Feeds text in blocks of the given sizes (cycled) and returns every line
// handed out, completed lines included, then the final line.
std::vector<std::string> fed_lines(const std::string& text, const std::string& separator,
                                   const std::vector<size_t>& sizes) {
    LineFeed feed;
    feed.separator = separator;
    std::vector<std::string> lines;
    const auto take = [&](std::string_view whole) {
        if (whole.empty()) return;
        // A block of whole lines: it ends just after a separator.
        CHECK(whole.empty() || whole.substr(whole.size() - separator.size()) == separator);
        for (const std::string& line : reference_lines(std::string(whole), separator)) lines.push_back(line);
    };
    for (size_t at = 0, k = 0; at < text.size(); ++k) {
        const size_t size = std::min(sizes[k % sizes.size()], text.size() - at);
        const FedLines fed = feed_lines(feed, std::string_view(text).substr(at, size));
        take(fed.completed);
        take(fed.lines);
        at += size;
    }
    if (!final_line(feed).empty()) lines.emplace_back(final_line(feed));
    return lines;
}

void test_fed_blocks_give_the_lines_of_the_whole_text() {
    check::for_each_text("ab\r\n", 0, 7, [](const std::string& text) {
        for (const std::string separator : separators) {
            const std::vector<std::string> expected = text.empty() ? std::vector<std::string>{}
                                                                   : reference_lines(text, separator);
            for (const std::vector<size_t>& sizes : {std::vector<size_t>{1}, {2}, {3, 1}, {1, 4}, {64}})
                CHECK(fed_lines(text, separator, sizes) == expected);
        }
    });
}

// The text's bytes as a file: reads past its end give nothing, a read that
// would reach the byte at fail_at fails with EIO; at most 3 bytes a read.
ReadAt memory_file(const std::string& data, uint64_t fail_at = UINT64_MAX) {
    return [&data, fail_at](uint64_t offset, char* out, size_t length) -> ReadResult {
        if (offset >= data.size()) return {0, 0};
        const size_t count = std::min<size_t>({length, data.size() - static_cast<size_t>(offset), 3});
        if (offset + count > fail_at) return {0, EIO};
        std::memcpy(out, data.data() + offset, count);
        return {count, 0};
    };
}

void test_pieces_of_a_file_hold_its_lines_once() {
    check::for_each_text("a,\r\n", 0, 7, [](const std::string& text) {
        for (const std::string separator : separators) {
            // The range starts at the text's start, or after its first line.
            const size_t first_end = find_line_separator(text, separator, 0);
            const size_t after_first = first_end == std::string::npos ? 0 : first_end + separator.size();
            for (const size_t data_start : {size_t{0}, after_first}) {
                for (const size_t piece_bytes : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}}) {
                    ReadBuffer buffer;
                    std::string joined;
                    for (size_t from = data_start; from < text.size(); from += piece_bytes) {
                        const PieceBounds bounds{data_start, text.size(), from, std::min(from + piece_bytes, text.size())};
                        const PieceLines piece = read_piece_lines(memory_file(text), bounds, separator, buffer);
                        CHECK(piece.error == 0 && !piece.data_ended);
                        if (!piece.lines.empty()) CHECK_EQ(piece.first, uint64_t{data_start + joined.size()});
                        joined += piece.lines;
                    }
                    CHECK(joined == text.substr(data_start));
                }
            }
        }
    });
}

void test_a_failed_or_short_read_is_reported_without_reading_past_the_data() {
    const std::string text = "1,2\n3,4\n5,6\n";
    ReadBuffer buffer;
    // A failure before the piece's end, and one while its last line is read on.
    CHECK_EQ(read_piece_lines(memory_file(text, 2), PieceBounds{0, text.size(), 0, 4}, "\n", buffer).error, EIO);
    CHECK_EQ(read_piece_lines(memory_file(text, 3), PieceBounds{0, text.size(), 0, 2}, "\n", buffer).error, EIO);
    // A file shorter than its range (cut while read) says where it ended.
    PieceLines cut = read_piece_lines(memory_file(text), PieceBounds{0, 100, 0, 10}, "\n", buffer);
    CHECK(cut.data_ended && cut.ended_at == text.size());
    cut = read_piece_lines(memory_file(text), PieceBounds{0, 100, 60, 100}, "\n", buffer);
    CHECK(cut.data_ended && cut.lines.empty());
    // Bounds outside the range give nothing.
    const PieceLines outside = read_piece_lines(memory_file(text), PieceBounds{4, 12, 0, 4}, "\n", buffer);
    CHECK(outside.lines.empty() && outside.error == 0 && !outside.data_ended);
}

}  // namespace

int main() {
    test_whole_lines_end_and_cuts_agree_with_the_restatement();
    test_fed_blocks_give_the_lines_of_the_whole_text();
    test_pieces_of_a_file_hold_its_lines_once();
    test_a_failed_or_short_read_is_reported_without_reading_past_the_data();
    return check::report("line_chunker");
}
