// The line chunker: how every reader of CSV input cuts its bytes into whole
// lines. Lines are independent under the CSV rules (a quoted line break still
// ends a line), so any run of whole lines can be scanned on its own and the
// tallies merged in line order.
//
// The contract, for every reader (a text in memory, a file read by worker
// threads, blocks fed one after another, a Dask block):
// - a block handed to a scan holds whole lines: it starts at a line start and
//   ends just after a line separator, or at the end of the data;
// - a reader whose bytes stop inside a line keeps that partial line as the
//   tail that the next bytes complete (LineFeed), or reads on until the line
//   ends (read_piece_lines);
// - a piece of a file owns the lines that start inside it.
// Apart from the line walk of the scan itself (csv_scan.hpp), nothing else
// looks for line ends.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace morvane {

// "\r\n" when the last carriage return is directly followed by the last line
// feed; otherwise the later of the two ("\n" when there is no carriage return).
std::string_view choose_line_separator(std::string_view text) noexcept;

// The offset of the first whole separator ("\n", "\r" or "\r\n") at or
// after `from`, or npos. "\r\n" cannot overlap itself, so every occurrence
// found from any line start ends a line.
size_t find_line_separator(std::string_view text, std::string_view separator, size_t from) noexcept;

// The end (just past its separator) of the last whole line of text, or 0 when
// text holds no separator: [0, end) are whole lines, the rest a partial tail.
size_t whole_lines_end(std::string_view text, std::string_view separator) noexcept;

// Cuts text (whole lines) into at most `pieces` parts that each end just
// after a line separator or at the end of the text; returns the end offsets.
// Throws std::bad_alloc only.
std::vector<size_t> cut_at_line_ends(std::string_view text, std::string_view separator, size_t pieces);

// ---------------------------------------------------------------- reading

// What a read gives: bytes read (0 at the end of the data), or an errno.
struct ReadResult {
    size_t count = 0;
    int error = 0;
};

// Positional reads of an input of known size: read_at(offset, out, length)
// fills out with up to length bytes at offset.
using ReadAt = std::function<ReadResult(uint64_t offset, char* out, size_t length)>;

// Reads of bytes already in memory, which must outlive the reads.
ReadAt memory_reads(std::string_view data);

// A growing buffer of bytes that keeps its storage from use to use and
// never clears what it is about to overwrite.
struct ReadBuffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;

    std::string_view view() const noexcept { return {data.get(), size}; }

    // Room for `wanted` bytes, keeping the first `size`. Throws std::bad_alloc only.
    void reserve(size_t wanted) {
        if (wanted <= capacity) return;
        const size_t grown = std::max(wanted, capacity + capacity / 2);
        std::unique_ptr<char[]> more(new char[grown]);
        if (size != 0) std::memcpy(more.get(), data.get(), size);
        data = std::move(more);
        capacity = grown;
    }

    // Appends bytes. Throws std::bad_alloc only.
    void append(std::string_view bytes) {
        reserve(size + bytes.size());
        if (!bytes.empty()) std::memcpy(data.get() + size, bytes.data(), bytes.size());
        size += bytes.size();
    }
};

// Appends up to `length` bytes read at `offset` to buffer. Returns 0, or the
// errno of a failed read; `ended` is set when the data ends before `length`.
// Throws std::bad_alloc only.
int append_read(const ReadAt& read_at, uint64_t offset, size_t length, ReadBuffer& buffer, bool& ended);

// ---------------------------------------------------------------- pieces of a file

struct PieceBounds {
    uint64_t data_start = 0;  // the range: data_start is the start of a line
    uint64_t data_end = 0;
    uint64_t from = 0;  // the piece: [from, to) inside the range
    uint64_t to = 0;
};

struct PieceLines {
    int error = 0;            // the errno of a failed read, else 0
    bool data_ended = false;  // the data ended before data_end (a file cut while it is read)
    uint64_t ended_at = 0;    // where it ended, when it did
    std::string_view lines;   // the piece's whole lines, inside the buffer
    uint64_t first = 0;       // the data offset of their first byte
};

// Further reads past the piece's end, while its last line goes on, are at
// least this long.
inline constexpr size_t piece_overrun_step = 64 * 1024;

// Reads the whole lines that start in [from, to) of the range, with the few
// bytes before `from` that tell whether a line starts at its first byte,
// and on past `to` to the separator that closes its last line (or to
// data_end). Empty lines when no line starts in the piece. Throws
// std::bad_alloc only.
PieceLines read_piece_lines(const ReadAt& read_at, const PieceBounds& bounds, std::string_view separator,
                            ReadBuffer& buffer);

// ---------------------------------------------------------------- blocks fed in turn

// Blocks of the data that arrive one after another (a stream, a file object
// read by the interpreter): each feed gives the whole lines it completes, in
// order, and keeps the partial last line for the next.
struct LineFeed {
    std::string_view separator = "\n";
    ReadBuffer tail;       // the partial last line so far
    ReadBuffer completed;  // the line the last block completed
};

// The whole lines that `block` completes: first, the tail completed by the
// block's first line (`completed`, inside the feed, empty when there was no
// tail or the block does not end it; valid until the next feed); then the
// block's own whole lines (`lines`, inside block). What follows is kept as
// the new tail.
// Throws std::bad_alloc only.
struct FedLines {
    std::string_view completed;
    std::string_view lines;
};
FedLines feed_lines(LineFeed& feed, std::string_view block);

// The last line, which no separator ends (empty when there is none); the
// feed is left empty once the caller has used it.
std::string_view final_line(const LineFeed& feed) noexcept;

}  // namespace morvane
