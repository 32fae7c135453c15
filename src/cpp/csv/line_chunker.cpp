/*
 * Finds line separators and cuts text into whole lines for three kinds of reader: text in memory,
 * pieces of a file and blocks fed in turn. read_piece_lines fills a buffer through append_read and
 * reads on until its last line closes, while feed_lines keeps an unfinished line in the feed for
 * the next block. Both rest on find_line_separator, so they must be given the same separator for
 * all of one input. The lines they return are views into the buffer, the feed or the block.
 */
#include "csv/line_chunker.hpp"

#include <algorithm>
#include <cstring>

#include "common/bytes.hpp"

namespace morvane {
namespace {

constexpr size_t npos = std::string_view::npos;

// memrchr is a GNU extension, so other libraries take the rfind branch.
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
    for (size_t at = find_byte(text, separator[0], from); at != npos; at = find_byte(text, separator[0], at + 1)) {
        // A lone carriage return is passed over: in "a\rb\r\n" the match is at 3. One that ends
        // the text is no match either, so a caller with more bytes to come must look at it again.
        if (at + 1 < text.size() && text[at + 1] == separator[1]) return at;
    }
    return npos;
}

std::string_view choose_line_separator(std::string_view text) noexcept {
    const size_t last_cr = find_last_byte(text, '\r');
    if (last_cr == npos) return "\n";
    const size_t last_lf = find_last_byte(text, '\n');
    // The two last bytes must be neighbours: "a\r\nb\n" has them at 1 and 4, so it gives "\n".
    if (last_lf != npos && last_lf == last_cr + 1) return "\r\n";
    if (last_lf == npos || last_cr > last_lf) return "\r";
    return "\n";
}

size_t whole_lines_end(std::string_view text, std::string_view separator) noexcept {
    const size_t last = find_last_byte(text, separator.back());
    if (last == npos) return 0;
    if (separator.size() == 1) return last + 1;
    // "\r\n": the last line feed ends a line only after a carriage return.
    for (size_t at = last;; at = find_last_byte(text.substr(0, at), '\n')) {
        if (at == npos) return 0;
        if (at > 0 && text[at - 1] == '\r') return at + 1;
        if (at == 0) return 0;
    }
}

std::vector<size_t> cut_at_line_ends(std::string_view text, std::string_view separator, size_t pieces) {
    std::vector<size_t> ends;
    if (pieces == 0) pieces = 1;
    // Every part but the last is at least step long, and pieces times step exceeds the size, so
    // there are never more than `pieces` parts. Six bytes "a\nb\nc\n" in 2 pieces give step 4 and
    // ends 4 and 6. An empty text gives no ends.
    const size_t step = text.size() / pieces + 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        if (text.size() - start > step) {
            const size_t at = find_line_separator(text, separator, start + step - 1);
            if (at != npos) end = at + separator.size();
        }
        ends.push_back(end);
        start = end;
    }
    return ends;
}

// Only the view is captured. A read at or past the end gives count 0, which append_read takes as
// the end of the data.
ReadAt memory_reads(std::string_view data) {
    return [data](uint64_t offset, char* out, size_t length) {
        if (offset >= data.size()) return ReadResult{};
        const size_t count = std::min<uint64_t>(length, data.size() - offset);
        std::memcpy(out, data.data() + offset, count);
        return ReadResult{count, 0};
    };
}

int append_read(const ReadAt& read_at, uint64_t offset, size_t length, ReadBuffer& buffer, bool& ended) {
    buffer.reserve(buffer.size + length);
    size_t done = 0;
    // A read may give fewer bytes than asked, so the loop goes on from where it stopped. On an
    // error the bytes already read stay in the buffer. `ended` is set but never cleared, so the
    // caller must start it as false.
    while (done < length) {
        const ReadResult got = read_at(offset + done, buffer.data.get() + buffer.size, length - done);
        if (got.error != 0) return got.error;
        if (got.count == 0) {
            ended = true;
            break;
        }
        const size_t count = std::min(got.count, length - done);
        buffer.size += count;
        done += count;
    }
    return 0;
}

PieceLines read_piece_lines(const ReadAt& read_at, const PieceBounds& bounds, std::string_view separator,
                            ReadBuffer& buffer) {
    PieceLines result;
    buffer.size = 0;
    // An empty piece or one outside the range gives no lines and no error.
    if (bounds.from >= bounds.to || bounds.to > bounds.data_end || bounds.from < bounds.data_start) return result;
    const size_t separator_size = separator.size();
    // The bytes just before the piece tell whether a line starts at its first byte.
    const uint64_t lead = std::min<uint64_t>(separator_size, bounds.from - bounds.data_start);
    // With "\n" and from 10, reading starts at 9: a line feed there makes first 1, so the line at
    // 10 belongs to this piece. Without the lead byte that line would be lost, as the piece before
    // stops at 10.
    const uint64_t read_from = bounds.from - lead;
    bool ended = false;
    const auto piece_size = static_cast<size_t>(bounds.to - read_from);
    result.error = append_read(read_at, read_from, piece_size, buffer, ended);
    if (result.error != 0) return result;
    const auto note_end = [&] {
        result.data_ended = true;
        result.ended_at = read_from + buffer.size;
    };
    if (ended) note_end();

    size_t first = 0;  // buffer offset of the piece's first line start
    // The range starts at a line start, so a piece that begins there needs no search.
    if (bounds.from != bounds.data_start) {
        const size_t at = find_line_separator(buffer.view(), separator, 0);
        if (at == npos) return result;  // the piece lies inside one line
        first = at + separator_size;
    }
    if (first >= piece_size || first >= buffer.size) return result;  // the first start is in the next piece

    // The last line runs to the first separator that ends at or after the
    // piece's end; the next piece starts there.
    size_t end = buffer.size;
    if (bounds.to < bounds.data_end && !ended) {
        // A separator that ends exactly at the piece's end closes the last line: with piece_size
        // 10 and "\n" the search starts at 9, and a hit there gives end 10. Starting later would
        // take in a line that the next piece owns too.
        const size_t tail = piece_size > separator_size ? piece_size - separator_size : 0;
        size_t search = std::max(first, tail);
        for (;;) {
            const size_t at = find_line_separator(buffer.view(), separator, search);
            if (at != npos) {
                end = at + separator_size;
                break;
            }
            const uint64_t read_end = read_from + buffer.size;
            if (ended || read_end >= bounds.data_end) {
                end = buffer.size;
                break;
            }
            // A separator may straddle the buffer's end: search again from its last bytes.
            search = std::max(first, buffer.size - std::min(buffer.size, separator_size - 1));
            // Each further read is at least as long as the buffer, unless data_end cuts it, so a
            // very long line takes few reads.
            const auto more = static_cast<size_t>(
                std::min<uint64_t>(std::max(piece_overrun_step, buffer.size), bounds.data_end - read_end));
            result.error = append_read(read_at, read_end, more, buffer, ended);
            if (result.error != 0) return result;
            if (ended) note_end();
        }
    }
    // The view is made only after the last read, because a growing buffer moves its storage.
    result.lines = buffer.view().substr(first, end - first);
    result.first = read_from + first;
    return result;
}

FedLines feed_lines(LineFeed& feed, std::string_view block) {
    FedLines fed;
    const std::string_view separator = feed.separator;
    size_t rest = 0;  // where the block's own lines start
    if (feed.tail.size != 0) {
        size_t end;
        // Neither the tail nor the block holds the whole separator here, so a search of the block
        // alone would miss it. With tail "a\r" and block "\nb\r\nc", completed is "a\r\n", lines
        // is "b\r\n" and the new tail is "c".
        if (separator.size() == 2 && feed.tail.data[feed.tail.size - 1] == '\r' && !block.empty() &&
            block[0] == '\n') {
            end = 1;  // "\r\n" split between the tail and the block
        } else {
            const size_t at = find_line_separator(block, separator, 0);
            if (at == npos) {
                // The block ends no line, so all of it joins the tail and both results stay empty.
                feed.tail.append(block);
                return fed;
            }
            end = at + separator.size();
        }
        // The finished line moves to its own buffer, because the tail is refilled below while the
        // caller still needs the line.
        feed.completed.size = 0;
        feed.completed.append(feed.tail.view());
        feed.completed.append(block.substr(0, end));
        feed.tail.size = 0;
        fed.completed = feed.completed.view();
        rest = end;
    }
    const std::string_view own = block.substr(rest);
    const size_t cut = whole_lines_end(own, separator);
    fed.lines = own.substr(0, cut);
    feed.tail.append(own.substr(cut));
    return fed;
}

// The view points into the tail, so the next feed may invalidate it. In "\r\n" data a last lone
// carriage return is still part of this line.
std::string_view final_line(const LineFeed& feed) noexcept { return feed.tail.view(); }

}  // namespace morvane
