// Shortcuts of the cell classes for a scanner that walks a larger buffer: a
// cell that lies well inside it can be read in whole vector loads past its
// end. Each shortcut answers exactly as the whole decision does, or declines.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "evaluation/cell_class.hpp"
#include "evaluation/datetime_layouts.hpp"
#include "evaluation/patterns.hpp"
#include "evaluation/utf8.hpp"
#include "common/byte_masks.hpp"
#include "common/bytes.hpp"
#include "common/constants.hpp"

namespace morvane {

// The shape of a plain number ([+-] digits [. digits]) that the padded
// shortcut below read: what typed loading's facts want of it, so that they
// need not read its text again.
struct NumberShape {
    bool read = false;           // the shortcut answered from its masks
    uint8_t integer_digits = 0;  // before the point (all of an int's), from the first one not '0'
    uint8_t scale = 0;           // after the point
};

// classify_plain_number for a text with at least 32 readable bytes from its
// start (readable_end bounds them): the same answers from masks of the digits
// and points of its first 32 bytes, without a loop; otherwise, and for the
// longer texts those bytes do not refuse, the byte loop. With want_shape,
// also the shape of a number answered from the masks.
template <bool want_shape>
inline bool classify_plain_number_padded(std::string_view text, const char* readable_end, const CellRules& rules,
                                         CellClass& cls, NumberShape& shape) noexcept {
    if constexpr (want_shape) shape.read = false;
#if MORVANE_SSE2
    const char* const p = text.data();
    const size_t n = text.size();
    if (n == 0 || readable_end - p < 32) return classify_plain_number(text, rules, cls);
    const Block16 low = Block16::load(p);
    uint32_t digits = low.digits();
    uint32_t points = low.equals('.');
    uint32_t zeros = want_shape ? low.equals('0') : 0;
    if (n > 16) {
        const Block16 high = Block16::load(p + 16);
        digits |= high.digits() << 16;
        points |= high.equals('.') << 16;
        if constexpr (want_shape) zeros |= high.equals('0') << 16;
    }
    const uint32_t inside = n >= 32 ? ~uint32_t{0} : (uint32_t{1} << n) - 1;
    const uint32_t sign = (p[0] == '+' || p[0] == '-') ? 1u : 0u;
    const uint32_t after_sign = inside & ~sign;
    points &= after_sign;
    if ((after_sign & ~digits & ~points) != 0) return false;  // a byte that is no digit or point
    if (n > 32) return classify_plain_number(text, rules, cls);     // a long number: its 32 first bytes tell too little
    const size_t digit_count = n - sign - (points != 0);
    if (points == 0) {
        if (digit_count == 0 || !within_digit_limit(digit_count, rules)) return false;
        cls = CellClass::int_value;
    } else {
        // One point, with a digit somewhere, and a digit between a sign and it:
        // up to 18 bytes a float, beyond a Decimal of plain digits.
        if ((points & (points - 1)) != 0 || digit_count == 0 || (points & (sign << 1)) != 0) return false;
        cls = n > 18 ? CellClass::decimal_value : CellClass::float_value;
    }
    if constexpr (want_shape) {
        // The first byte after the sign that is not '0': a digit, the point, or the end.
        const uint32_t not_zero = after_sign & ~zeros;
        const size_t first = not_zero != 0 ? static_cast<size_t>(__builtin_ctz(not_zero)) : n;
        const size_t point = points != 0 ? static_cast<size_t>(__builtin_ctz(points)) : n;
        shape.read = true;
        shape.integer_digits = static_cast<uint8_t>(point - first);
        shape.scale = static_cast<uint8_t>(points != 0 ? n - point - 1 : 0);
    }
    return true;
#else
    (void)readable_end;
    return classify_plain_number(text, rules, cls);
#endif
}

inline bool classify_plain_number_padded(std::string_view text, const char* readable_end, const CellRules& rules,
                                         CellClass& cls) noexcept {
    NumberShape unused;
    return classify_plain_number_padded<false>(text, readable_end, rules, cls, unused);
}

// match_ipv4 for a text with at least 32 readable bytes from its start: the
// whole pattern as masks of its 16 first bytes, with no branch on the
// octets' lengths, so that addresses of mixed lengths cost alike.
inline bool match_ipv4_padded(std::string_view text, const char* readable_end) noexcept {
    const size_t n = text.size();
    if (n < 7 || n > 15) return false;
#if MORVANE_SSE2
    const char* const p = text.data();
    if (readable_end - p < 32) return match_ipv4(text);
    const Block16 bytes = Block16::load(p);
    const uint32_t inside = (uint32_t{1} << n) - 1;
    const uint32_t digits = bytes.digits() & inside;
    const uint32_t points = bytes.equals('.') & inside;
    const uint32_t after_first = points & (points - 1);
    const uint32_t after_second = after_first & (after_first - 1);
    // Bit i of these: byte i + 1 (i + 2, i + 3) is a digit.
    const uint32_t digit_next = digits >> 1, digit_second = digits >> 2, digit_third = digits >> 3;
    const uint32_t octet_starts = (1u | points << 1) & inside;
    // An octet of three digits is over 255 when its three bytes are above "255".
    const uint32_t over_255 = bytes.windows_above("255");
    const uint32_t wrong = ((digits | points) ^ inside)                           // a byte that is no digit or point
                           | (points & (1u | points >> 1)) | (points >> (n - 1))  // a point first, doubled or last
                           | (digits & digit_next & digit_second & digit_third)  // four digits in a row
                           | (bytes.equals('0') & octet_starts & digit_next)     // a leading zero
                           | (over_255 & octet_starts & digit_next & digit_second);
    // Three points exactly: with none first, last or doubled, and no four
    // digits in a row, each of the four octets has one to three digits.
    return wrong == 0 && after_second != 0 && (after_second & (after_second - 1)) == 0;
#else
    (void)readable_end;
    return match_ipv4(text);
#endif
}

// match_uuid for a text with at least 48 readable bytes from its start: the
// hyphens and hexadecimal digits of its 36 bytes as masks, then the version
// and variant bytes. Always inlined into the UUID columns' fast path and the
// column memory.
__attribute__((always_inline)) inline bool match_uuid_padded(std::string_view text, const char* readable_end) noexcept {
    if (text.size() != 36) return false;
#if MORVANE_SSE2
    const char* const p = text.data();
    if (readable_end - p < 48) return match_uuid(text);
    uint64_t hex = 0, hyphens = 0;
    for (int k = 0; k < 3; ++k) {
        const Block16 bytes = Block16::load(p + 16 * k);
        hex |= static_cast<uint64_t>(bytes.hex_digits()) << (16 * k);
        hyphens |= static_cast<uint64_t>(bytes.equals('-')) << (16 * k);
    }
    constexpr uint64_t inside = (uint64_t{1} << 36) - 1;
    constexpr uint64_t hyphen_at = uint64_t{1} << 8 | uint64_t{1} << 13 | uint64_t{1} << 18 | uint64_t{1} << 23;
    if ((hyphens & hyphen_at) != hyphen_at || (hex & (inside & ~hyphen_at)) != (inside & ~hyphen_at)) return false;
    return uuid_version_and_variant(static_cast<unsigned char>(p[14]), static_cast<unsigned char>(p[19]));
#else
    (void)readable_end;
    return match_uuid(text);
#endif
}

// The first two bytes after which no value pattern takes a text: one bit
// per pair (first byte times 256 plus second). Set for a letter or a byte of
// a multi-byte character first, unless the pair may begin a UUID or IPv6
// address (a hexadecimal digit, then one or a colon), a boolean ("tr", "fa"),
// a null word or a weekday name (the one date-time layout that begins with
// letters), in either case. Numbers, IPv4 addresses and the other layouts
// begin with a sign, digit or point; quotes are taken off first.
inline constexpr std::array<uint64_t, 1024> text_only_pairs = [] {
    std::array<uint64_t, 1024> bits{};
    const auto is_letter = [](size_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto is_hex = [](size_t c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const auto clear = [&bits](size_t first, size_t second) {
        const size_t pair = first << 8 | second;
        bits[pair >> 6] &= ~(uint64_t{1} << (pair & 63));
    };
    const auto refuse = [&clear](char first, char second) {  // both letters in either case
        for (const unsigned char a : {ascii_upper(static_cast<unsigned char>(first)), ascii_lower(static_cast<unsigned char>(first))})
            for (const unsigned char b : {ascii_upper(static_cast<unsigned char>(second)), ascii_lower(static_cast<unsigned char>(second))})
                clear(a, b);
    };
    for (size_t first = 0; first < 256; ++first) {
        if (!is_letter(first) && first < 0x80) continue;
        for (size_t second = 0; second < 256; ++second) {
            const size_t pair = first << 8 | second;
            if (!(is_hex(first) && (is_hex(second) || second == ':'))) bits[pair >> 6] |= uint64_t{1} << (pair & 63);
        }
    }
    refuse('t', 'r');
    refuse('f', 'a');
    for (const std::string_view token : null_tokens) refuse(token[0], token[1]);
    for (const datetime_layouts::Layout& layout : datetime_layouts::layouts) {
        const char first = layout.picture[0];
        if (first == 'W') {
            for (const char* name : datetime_layouts::weekday_names) refuse(name[0], name[1]);
        } else if (first == 'N') {
            for (const char* name : datetime_layouts::month_names) refuse(name[0], name[1]);
        } else if (first == '?' || first == '@' || first == '%') {
            for (uint64_t& word : bits) word = 0;  // any letter may begin such a layout
        } else if (std::string_view("YMDhmsfo~").find(first) == std::string_view::npos) {
            for (size_t second = 0; second < 256; ++second) {  // a literal
                clear(ascii_upper(static_cast<unsigned char>(first)), second);
                clear(ascii_lower(static_cast<unsigned char>(first)), second);
            }
        }
    }
    return bits;
}();

// A text of two or more bytes that begins with one of those pairs is text
// for the whole decision: classify_text_by_lead gives true with str, or the
// decode error when it is not UTF-8.
inline bool begins_text_only(std::string_view text) noexcept {
    if (text.size() < 2) return false;
    const size_t pair = static_cast<size_t>(static_cast<unsigned char>(text[0])) << 8 |
                        static_cast<unsigned char>(text[1]);
    return ((text_only_pairs[pair >> 6] >> (pair & 63)) & 1) != 0;
}

inline bool classify_text_by_lead(std::string_view text, CellClass& cls) noexcept {
    if (!begins_text_only(text)) return false;
    cls = is_valid_utf8(text) ? CellClass::str_value : CellClass::unicode_error;
    return true;
}

// The same, for a text with 32 readable bytes from its start (readable_end
// bounds them): one mask shows a text of up to 32 bytes to be ASCII.
inline bool classify_text_by_lead_padded(std::string_view text, const char* readable_end, CellClass& cls) noexcept {
    if (!begins_text_only(text)) return false;
#if MORVANE_SSE2
    const size_t n = text.size();
    if (n <= 32 && readable_end - text.data() >= 32) {
        const uint32_t high = Block16::load(text.data()).high_bits() | Block16::load(text.data() + 16).high_bits() << 16;
        if ((high & (n == 32 ? ~uint32_t{0} : (uint32_t{1} << n) - 1)) == 0) {
            cls = CellClass::str_value;
            return true;
        }
    }
#else
    (void)readable_end;
#endif
    cls = is_valid_utf8(text) ? CellClass::str_value : CellClass::unicode_error;
    return true;
}

}  // namespace morvane
