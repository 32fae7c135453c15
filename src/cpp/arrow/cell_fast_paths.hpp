// Fast paths of the cell converters, for the common cells of a column whose
// type is known: plain digits in an int64 column, "true" in a bool column, a
// date in the layout the column's last date used. Each reads the cell once
// and either declines it or gives exactly what the exact converter
// (cell_convert.hpp) gives; the caller takes the exact converter for a
// declined cell. The exact converters stay the reference: the unit tests and
// the fuzz target compare the two on every cell they make.
//
// Why the answers agree: eval_type's decision tries, in order, the empty
// text, one byte, quotes, the number pattern, booleans, null words, UUIDs,
// addresses and the date-time layouts. A cell that a fast path takes is of
// one of these forms, which the decision settles the way stated at each
// path; anything else (quotes, exponents, long digit runs, other layouts)
// is declined.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "arrow/cell_convert.hpp"
#include "arrow/column_type.hpp"
#include "arrow/decimal_text.hpp"
#include "arrow/plain_number.hpp"
#include "common/byte_masks.hpp"
#include "common/bytes.hpp"
#include "common/constants.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/datetime_scan.hpp"
#include "evaluation/iso_moments.hpp"
#include "evaluation/patterns.hpp"
#include "evaluation/utf8.hpp"

namespace morvane {

// clang-format off
enum class FastCell : uint8_t { declined, value, null };
// clang-format on

// The fast paths are always inlined: the conversion's append_cell and the
// one pass's take_cell both inline them, and with two callers the module's
// link-time optimiser made them calls (a tenth of a conversion's instructions).

// The empty cell and the null words are None in every type: no null word is
// a number or a boolean, the rules the decision tries before them.
inline bool is_plain_null(std::string_view cell) noexcept { return cell.empty() || is_null_token(cell); }

// The number fast paths leave in `number` what read_plain_number read of the
// cell: a one-pass load takes the cell's facts from it.

// int64: a plain integer of at most 18 digits is an int cell (one byte is a
// small int, more is the number pattern's integer, within every digit limit)
// whose value fits.
__attribute__((always_inline)) inline FastCell fast_int64(std::string_view cell, int64_t& value, PlainNumber& number) noexcept {
    if (!read_plain_number(cell, number)) return is_plain_null(cell) ? FastCell::null : FastCell::declined;
    if (number.point || number.integer_digits > 18) return FastCell::declined;
    const auto magnitude = static_cast<int64_t>(number.low);
    value = number.negative ? -magnitude : magnitude;
    return FastCell::value;
}

inline constexpr double exact_powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// float64: a plain integer of at most 18 digits is an int cell, whose float()
// rounds its magnitude to nearest (the int -0 is 0, so +0.0). A point text of
// at most 18 bytes is a float cell, whose double is the correctly rounded
// value of its digits: when they form an integer below 2**53 and at most 22
// of them follow the point, one division of two exact doubles gives it.
__attribute__((always_inline)) inline FastCell fast_float64(std::string_view cell, double& value, PlainNumber& number) noexcept {
    if (!read_plain_number(cell, number)) return is_plain_null(cell) ? FastCell::null : FastCell::declined;
    if (!number.point) {
        if (number.integer_digits > 18) return FastCell::declined;
        const auto magnitude = static_cast<double>(number.low);
        value = number.negative && number.low != 0 ? -magnitude : magnitude;
        return FastCell::value;
    }
    if (cell.size() > 18 || number.significant > 16 || number.low > (uint64_t{1} << 53)) return FastCell::declined;
    const double magnitude = static_cast<double>(number.low) / exact_powers_of_ten[number.fraction_digits];
    value = number.negative ? -magnitude : magnitude;
    return FastCell::value;
}

// decimal128(precision, scale): a plain integer of at most 38 digits (int
// cells within every digit limit) or point text (a float or, past 18 bytes,
// a Decimal cell), whose digits after the point are at most `scale`: its
// digits as the unscaled value, shifted to the scale, when that leaves at
// most `precision` digits.
__attribute__((always_inline)) inline FastCell fast_decimal128(std::string_view cell, uint8_t precision, uint8_t scale, Int128& value,
                                                               PlainNumber& number) noexcept {
    if (!read_plain_number(cell, number)) return is_plain_null(cell) ? FastCell::null : FastCell::declined;
    if (number.integer_digits > 38 || number.fraction_digits > scale) return FastCell::declined;
    const uint32_t shift = scale - number.fraction_digits;
    if (number.significant != 0 && number.significant + shift > precision) return FastCell::declined;
    Int128 coefficient = 0;
    if (number.significant <= 19) {
        coefficient = static_cast<Int128>(number.low);
    } else {
        for (const char c : cell)
            if (is_digit(static_cast<unsigned char>(c))) coefficient = coefficient * 10 + (c - '0');
    }
    for (uint32_t k = 0; k < shift; ++k) coefficient *= 10;
    value = number.negative ? -coefficient : coefficient;
    return FastCell::value;
}

// The same without the reading.
inline FastCell fast_int64(std::string_view cell, int64_t& value) noexcept {
    PlainNumber number;
    return fast_int64(cell, value, number);
}
inline FastCell fast_float64(std::string_view cell, double& value) noexcept {
    PlainNumber number;
    return fast_float64(cell, value, number);
}
inline FastCell fast_decimal128(std::string_view cell, uint8_t precision, uint8_t scale, Int128& value) noexcept {
    PlainNumber number;
    return fast_decimal128(cell, precision, scale, value, number);
}

// bool: "true" and "false" in any case are booleans (no number; the decision
// compares them ignoring case). Letters are the only bytes that the case bit
// maps onto these. Read in loads of a fixed size: a copy of the cell's own
// length went through memory and stalled the load after it.
__attribute__((always_inline)) inline FastCell fast_bool(std::string_view cell, bool& truth) noexcept {
    const size_t n = cell.size();
    if (n == 4 || n == 5) {
        uint32_t head = 0, true_word = 0, false_head = 0;
        std::memcpy(&head, cell.data(), 4);
        head |= 0x20202020u;
        std::memcpy(&true_word, "true", 4);
        std::memcpy(&false_head, "fals", 4);
        if (n == 4 && head == true_word) {
            truth = true;
            return FastCell::value;
        }
        if (n == 5 && head == false_head && (cell[4] | 0x20) == 'e') {
            truth = false;
            return FastCell::value;
        }
    }
    return is_plain_null(cell) ? FastCell::null : FastCell::declined;
}

// uuid: 36 bytes that the UUID pattern accepts are a UUID (no number,
// boolean or null word looks so): its 16 bytes, most significant first.
// readable_end bounds the bytes that may be read past the cell's end.
__attribute__((always_inline)) inline FastCell fast_uuid(std::string_view cell, const char* readable_end, uint8_t (&bytes)[16]) noexcept {
    if (!match_uuid_padded(cell, readable_end)) return is_plain_null(cell) ? FastCell::null : FastCell::declined;
    const char* const text = cell.data();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight hexadecimal digits at a time, as one little-endian word: each
    // byte's value (its low four bits, plus 9 for a letter, which has bit 6
    // set), then each pair of bytes as one, then the four packed. The
    // hyphens after the 8th, 12th, 16th and 20th digits cut the middle
    // groups, which are read as two halves.
    const auto word_of = [text](size_t first, size_t second) noexcept {
        uint32_t low = 0, high = 0;
        std::memcpy(&low, text + first, 4);
        std::memcpy(&high, text + second, 4);
        return uint64_t{low} | uint64_t{high} << 32;
    };
    const uint64_t words[4] = {word_of(0, 4), word_of(9, 14), word_of(19, 24), word_of(28, 32)};
    for (size_t k = 0; k < 4; ++k) {
        const uint64_t w = words[k];
        const uint64_t digits = (w & 0x0F0F0F0F0F0F0F0Fu) + ((w >> 6) & 0x0101010101010101u) * 9;
        uint64_t pairs = ((digits & 0x000F000F000F000Fu) << 4) | ((digits >> 8) & 0x000F000F000F000Fu);
        pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFu;
        const auto packed = static_cast<uint32_t>(pairs | pairs >> 16);
        std::memcpy(bytes + 4 * k, &packed, 4);
    }
#else
    // A hexadecimal digit's value: its low four bits, plus 9 for a letter (0x40 set).
    const auto nibble = [](char c) noexcept {
        const auto byte = static_cast<unsigned>(static_cast<unsigned char>(c));
        return (byte & 0xF) + 9 * (byte >> 6);
    };
    // The pattern puts the hyphens after the 8th, 12th, 16th and 20th digits.
    static constexpr uint8_t digit_pairs_at[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t k = 0; k < 16; ++k) {
        const size_t at = digit_pairs_at[k];
        bytes[k] = static_cast<uint8_t>(nibble(text[at]) << 4 | nibble(text[at + 1]));
    }
#endif
    return FastCell::value;
}

// string: a cell of two bytes or more with no enclosing quote is its own
// text (the decision's text, its quotes removed, is the cell); when it is no
// null word and is UTF-8, that text goes in as it stands. One-byte cells
// (a character of their own), quotes and other bytes take the exact
// converter. readable_end bounds the bytes that may be read past the cell.
__attribute__((always_inline)) inline bool plain_text_cell(std::string_view cell, const char* readable_end) noexcept {
    const size_t n = cell.size();
    if (n < 2 || cell[0] == '"' || cell[0] == '\'' || is_null_token(cell)) return false;
#if MORVANE_SSE2
    // A cell of up to 16 bytes, seen to be ASCII by one mask.
    if (n <= 16 && readable_end - cell.data() >= 16 &&
        (Block16::load(cell.data()).high_bits() & ((uint32_t{1} << n) - 1)) == 0)
        return true;
#else
    (void)readable_end;
#endif
    return is_valid_utf8(cell);
}

// date32, time64 and timestamp: a cell that the column's last layout reads,
// when that layout decides its texts alone (no other rule or earlier layout
// takes them) and the fields are valid, is of that layout's kind with those
// parts. `layout` is no_layout until the exact converter has read a cell.
__attribute__((always_inline)) inline FastCell fast_datetime(std::string_view cell, uint8_t layout, DateTimeScan& scan) noexcept {
    if (cell.empty()) return FastCell::null;
    if (layout == no_layout || !layout_decides_alone(layout)) return FastCell::declined;
    scan = scan_datetime_layout(cell, layout);
    if (scan.kind == DateTimeKind::none || !datetime_fields_valid(scan)) return FastCell::declined;
    return FastCell::value;
}

// date32 and timestamp: a cell in the column's remembered layout, when
// that is the ISO date or an ISO stamp to the second (read_iso_moment), as
// its days or microseconds since the epoch (no fraction, no offset); false
// otherwise, and the general path decides the cell.
__attribute__((always_inline)) inline bool fast_iso_datetime(std::string_view cell, ColumnKind kind, uint8_t layout, int64_t& value) noexcept {
    const bool date_column = kind == ColumnKind::date32 && layout == iso_date_layout;
    const bool stamp_column =
        kind == ColumnKind::timestamp_us_utc && (layout == iso_stamp_layout || layout == iso_t_stamp_layout);
    IsoMoment moment;
    if (!(date_column || stamp_column) || !read_iso_moment(cell, layout, moment)) return false;
    const int64_t days = days_from_civil(moment.year, moment.month, moment.day);
    value = date_column ? days
                        : (days * 86400 + (int64_t{moment.hour} * 60 + moment.minute) * 60 + moment.second) * 1000000;
    return true;
}

}  // namespace morvane
