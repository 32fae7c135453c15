// Reading the whole lines of one piece of a CSV range that is not in memory.
// The range is cut into pieces of a fixed byte size; a piece owns the lines
// that start inside it, so each worker reads its own piece (with a few bytes
// before it, to see whether a line starts at its first byte) and goes on
// past its end to the separator that closes its last line. No piece needs
// another's bytes, and the pieces' lines follow each other without gap.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "csv/csv_scan.hpp"

namespace morvane {

// A growing buffer of bytes that keeps its storage from piece to piece and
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
};

// What a read gives: bytes read (0 at the end of the data), or an errno.
struct ReadResult {
    size_t count = 0;
    int error = 0;
};

struct PieceBounds {
    uint64_t data_start = 0;  // the range: data_start is the start of a line
    uint64_t data_end = 0;
    uint64_t from = 0;  // the piece: [from, to) inside the range
    uint64_t to = 0;
};

// Further reads past the piece's end, while its last line goes on, are at
// least this long.
inline constexpr size_t piece_overrun_step = 64 * 1024;

namespace piece_detail {

// Appends up to `length` bytes read at `offset`; false on a read error (in
// `error`). A short count means the data ends there (`ended`).
template <typename ReadAt>
bool append_read(ReadAt& read_at, uint64_t offset, size_t length, ReadBuffer& buffer, bool& ended, int& error) {
    buffer.reserve(buffer.size + length);
    size_t done = 0;
    while (done < length) {
        const ReadResult got = read_at(offset + done, buffer.data.get() + buffer.size, length - done);
        if (got.error != 0) {
            error = got.error;
            return false;
        }
        if (got.count == 0) {
            ended = true;
            break;
        }
        const size_t count = std::min(got.count, length - done);
        buffer.size += count;
        done += count;
    }
    return true;
}

}  // namespace piece_detail

// Reads the piece and sets `lines` to its whole lines inside buffer (empty
// when no line starts in the piece). read_at(offset, out, length) fills out
// with up to length bytes of the data at offset and returns a ReadResult.
// Returns 0, or the errno of a failed read. When the data turns out shorter
// than data_end (a file cut while it is read), the lines end where it ends.
// Throws std::bad_alloc only.
template <typename ReadAt>
int read_piece_lines(ReadAt&& read_at, const PieceBounds& bounds, std::string_view separator, ReadBuffer& buffer,
                     std::string_view& lines) {
    lines = {};
    buffer.size = 0;
    if (bounds.from >= bounds.to || bounds.to > bounds.data_end || bounds.from < bounds.data_start) return 0;
    const size_t separator_size = separator.size();
    // The bytes just before the piece tell whether a line starts at its first byte.
    const uint64_t lead = std::min<uint64_t>(separator_size, bounds.from - bounds.data_start);
    const uint64_t read_from = bounds.from - lead;
    bool ended = false;
    int error = 0;
    if (!piece_detail::append_read(read_at, read_from, static_cast<size_t>(bounds.to - read_from), buffer, ended,
                                   error))
        return error;

    size_t first = 0;  // buffer offset of the piece's first line start
    if (bounds.from != bounds.data_start) {
        const size_t at = find_line_separator(buffer.view(), separator, 0);
        if (at == std::string_view::npos) return 0;  // the piece lies inside one line
        first = at + separator_size;
    }
    const auto piece_size = static_cast<size_t>(bounds.to - read_from);
    if (first >= piece_size || first >= buffer.size) return 0;  // the first start is in the next piece

    // The last line runs to the first separator that ends at or after the
    // piece's end; the next piece starts there.
    size_t end = buffer.size;
    if (bounds.to < bounds.data_end && !ended) {
        const size_t tail = piece_size > separator_size ? piece_size - separator_size : 0;
        size_t search = std::max(first, tail);
        for (;;) {
            const size_t at = find_line_separator(buffer.view(), separator, search);
            if (at != std::string_view::npos) {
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
            const auto more = static_cast<size_t>(
                std::min<uint64_t>(std::max(piece_overrun_step, buffer.size), bounds.data_end - read_end));
            if (!piece_detail::append_read(read_at, read_end, more, buffer, ended, error)) return error;
        }
    }
    lines = buffer.view().substr(first, end - first);
    return 0;
}

}  // namespace morvane
