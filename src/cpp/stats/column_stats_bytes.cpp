/*
 * Writes a ColumnStats record to a byte string and reads it back, in one fixed order that
 * put_stats and get_stats must share. Each value range starts with a 1 or 0, and its two bounds
 * follow only after a 1. On reading, ranges and exact hashes are rebuilt through the note
 * functions and add_hash that scanning uses, while lengths, registers and layout counts are stored
 * directly. Failures gather in reader.ok, which is checked before a bound or hash is noted and is
 * the result of get_stats.
 */
#include "stats/column_stats_bytes.hpp"

#include <cstring>

namespace morvane {
namespace {

// Carries the exact bit pattern, so a bound comes back unchanged, with no rounding through decimal
// text.
uint64_t bits_of(double value) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double double_of(uint64_t bits) noexcept {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void put_parts(std::string& out, const DateTimeParts& parts) {
    for (const uint64_t field : {uint64_t{parts.year}, uint64_t{parts.month}, uint64_t{parts.day}, uint64_t{parts.hour},
                                 uint64_t{parts.minute}, uint64_t{parts.second}, uint64_t{parts.millisecond},
                                 uint64_t{parts.microsecond}, static_cast<uint64_t>(static_cast<int64_t>(parts.offset))})
        put_number(out, field);
}

DateTimeParts get_parts(RecordReader& reader) noexcept {
    DateTimeParts parts;
    // Each read moves the reader on, so these lines must keep the order of the list in put_parts.
    parts.year = static_cast<uint16_t>(reader.number());
    parts.month = static_cast<uint16_t>(reader.number());
    parts.day = static_cast<uint16_t>(reader.number());
    parts.hour = static_cast<uint16_t>(reader.number());
    parts.minute = static_cast<uint16_t>(reader.number());
    parts.second = static_cast<uint16_t>(reader.number());
    parts.millisecond = static_cast<uint16_t>(reader.number());
    parts.microsecond = static_cast<uint32_t>(reader.number());
    // An offset of -60 was widened and written as 2^64 - 60; going through int64_t before
    // narrowing gives -60 again.
    parts.offset = static_cast<int16_t>(static_cast<int64_t>(reader.number()));
    return parts;
}

void put_date_range(std::string& out, const DateTimeRange& range) {
    put_number(out, range.any ? 1 : 0);
    if (!range.any) return;
    put_parts(out, range.low.parts);
    put_parts(out, range.high.parts);
}

void get_date_range(RecordReader& reader, DateTimeRange& range,
                    void (*note)(DateTimeRange&, const DateTimeParts&) noexcept) {
    if (reader.number() == 0) return;
    const DateTimeParts low = get_parts(reader);
    const DateTimeParts high = get_parts(reader);
    // Neither bound is noted unless both were read, so a failed read cannot leave a range built
    // from one of them.
    if (!reader.ok) return;
    note(range, low);
    note(range, high);
}

}  // namespace

void put_stats(std::string& out, const ColumnStats& stats) {
    const ValueRanges& ranges = stats.ranges;
    put_number(out, ranges.ints.any ? 1 : 0);
    if (ranges.ints.any) {
        put_text(out, integer_text(ranges.ints.low));
        put_text(out, integer_text(ranges.ints.high));
    }
    put_number(out, ranges.floats.any ? 1 : 0);
    if (ranges.floats.any) {
        put_number(out, bits_of(ranges.floats.low));
        put_number(out, bits_of(ranges.floats.high));
    }
    put_number(out, ranges.decimals.any ? 1 : 0);
    if (ranges.decimals.any) {
        put_text(out, ranges.decimals.low.text);
        put_text(out, ranges.decimals.high.text);
    }
    put_date_range(out, ranges.dates);
    put_date_range(out, ranges.times);
    put_date_range(out, ranges.datetimes);
    put_number(out, stats.lengths.any ? 1 : 0);
    put_number(out, stats.lengths.shortest);
    put_number(out, stats.lengths.longest);
    const DistinctCounter& distinct = stats.distinct;
    put_number(out, distinct.registers.size());
    out.append(reinterpret_cast<const char*>(distinct.registers.data()), distinct.registers.size());
    const std::vector<uint64_t> hashes = exact_hashes(distinct);
    put_number(out, hashes.size());
    for (const uint64_t hash : hashes) put_number(out, hash);
    // No count goes ahead of these, so writer and reader must agree on layout_count.
    for (const uint64_t cells : stats.layout_cells) put_number(out, cells);
}

bool get_stats(RecordReader& reader, ColumnStats& stats) {
    // What the caller held is dropped first, even if reading then fails; after a false result the
    // record may be partly filled.
    stats = ColumnStats{};
    ValueRanges& ranges = stats.ranges;
    if (reader.number() != 0) {
        // Declarators are initialised from left to right, so low is read before high. As two
        // arguments of one call, the order of the reads would not be fixed.
        const std::string_view low = reader.text(), high = reader.text();
        // A bound that note_integer refuses fails the whole record, not just this range.
        if (reader.ok && !(note_integer(ranges.ints, low) && note_integer(ranges.ints, high))) reader.ok = false;
    }
    if (reader.number() != 0) {
        const double low = double_of(reader.number()), high = double_of(reader.number());
        if (reader.ok) {
            note_float(ranges.floats, low);
            note_float(ranges.floats, high);
        }
    }
    if (reader.number() != 0) {
        const std::string_view low = reader.text(), high = reader.text();
        if (reader.ok && !(note_decimal(ranges.decimals, low) && note_decimal(ranges.decimals, high))) reader.ok = false;
    }
    get_date_range(reader, ranges.dates, note_date);
    get_date_range(reader, ranges.times, note_time);
    get_date_range(reader, ranges.datetimes, note_datetime);
    stats.lengths.any = reader.number() != 0;
    stats.lengths.shortest = reader.number();
    stats.lengths.longest = reader.number();
    const size_t registers = reader.count(1);
    if (reader.ok && registers != 0) {
        // Registers come in full or not at all: any other size is refused before a byte is copied.
        if (registers != distinct_registers) {
            reader.ok = false;
            return false;
        }
        const std::string_view bytes = reader.bytes.substr(reader.at, registers);
        stats.distinct.registers.assign(bytes.begin(), bytes.end());
        // The registers were taken straight from the reader's bytes, so its position has to be
        // moved past them by hand.
        reader.at += registers;
    }
    const size_t hashes = reader.count(8);
    // A record may hold exact hashes, up to the limit, or registers; one with both is refused.
    if (reader.ok && (hashes > exact_distinct_limit || (hashes != 0 && registers != 0))) reader.ok = false;
    for (size_t k = 0; reader.ok && k < hashes; ++k) {
        const uint64_t hash = reader.number();
        if (hash == 0) reader.ok = false;  // no text hashes to 0: a made-up record
        if (reader.ok) add_hash(stats.distinct, hash);
    }
    for (uint64_t& cells : stats.layout_cells) cells = reader.number();
    return reader.ok;
}

}  // namespace morvane
