// The layouts read picture by picture, one character at a time: the plain
// reading of the catalogue, kept to check the compiled scanner
// (scan_datetime) against. Slow; used by the C++ tests and the fuzz targets.
#pragma once
#include <string_view>

#include "evaluation/datetime_layouts.hpp"
#include "evaluation/datetime_scan.hpp"

namespace morvane {
namespace reference_detail {

// Reads the text against one picture. The digits, separators and names are
// tested before the zone; the month name last.
inline bool match_layout(const datetime_layouts::Layout& layout, const unsigned char* text, DateTimeParts& parts) noexcept {
    using namespace datetime_layouts;
    const std::string_view picture = layout.picture;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    unsigned fraction = 0, fraction_digits = 0, offset_digits = 0;
    int sign = 1;
    // The picture's size serves as "not found" for both marks, since no index in the loop can
    // reach it.
    size_t month_at = picture.size(), zone_at = picture.size();
    char zone_kind = 0;

    for (size_t i = 0; i < picture.size(); ++i) {
        const char p = picture[i];
        // Reads without a bounds check, so the text must be at least as long as the picture.
        // scan_datetime_reference ensures this by comparing the sizes first.
        const unsigned char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        // Wraps to a huge number when c is below '0', so each case tests digit before using it.
        const unsigned value = static_cast<unsigned>(c - '0');
        switch (p) {
            case 'Y':
                if (!digit) return false;
                year = year * 10 + value;
                break;
            case 'M':
                if (!digit) return false;
                month = month * 10 + value;
                break;
            case 'D':
                if (!digit) return false;
                day = day * 10 + value;
                break;
            case 'h':
                if (!digit) return false;
                hour = hour * 10 + value;
                break;
            case 'm':
                if (!digit) return false;
                minute = minute * 10 + value;
                break;
            case 's':
                if (!digit) return false;
                second = second * 10 + value;
                break;
            case 'f':
                if (!digit) return false;
                fraction = fraction * 10 + value;
                ++fraction_digits;
                break;
            case 'o':
                if (!digit) return false;
                offset_digits = offset_digits * 10 + value;
                break;
            case '~':
                if (c != '+' && c != '-') return false;
                sign = c == '-' ? -1 : 1;
                break;
            // Takes any byte at this position.
            case '?': break;
            case 'N':
                // Only the first N is remembered. The bytes under the name are not tested in this
                // loop; month_number reads them afterwards from that position.
                if (month_at == picture.size()) month_at = i;
                break;
            case 'W':
                // The weekday is tested once, at the start of the text, and the other W positions
                // pass unread. The size test comes first, so is_weekday is not called for a
                // picture under three characters.
                if (i == 0 && !(picture.size() >= 3 && is_weekday(text))) return false;
                break;
            case '@':
            case '%':
                if (zone_at == picture.size()) {
                    zone_at = i;
                    zone_kind = p;
                }
                break;
            default:
                if (c != static_cast<unsigned char>(p)) return false;
        }
    }

    int offset = 0;
    if (zone_kind == '@') {
        if (!military_zone(text[zone_at], offset)) return false;
    } else if (zone_kind == '%') {
        if (!us_zone(text + zone_at, offset)) return false;
    } else {
        // The offset digits were gathered as one number, hours then minutes: 0530 became 530,
        // giving 5 * 60 + 30 = 330 minutes, or -330 after a '-'. A picture without offset digits
        // gives 0.
        offset = sign * static_cast<int>((offset_digits / 100) * 60 + offset_digits % 100);
    }
    if (month_at != picture.size()) {
        month = static_cast<unsigned>(month_number(text + month_at));
        if (month == 0) return false;
    }

    // Comes after the month name is resolved, so the check sees the final month number.
    if (!compact_digits_accepted(layout.compact, year, month, day)) return false;

    // Parts are written only once every test has passed, so a failed match leaves them untouched.
    parts.year = static_cast<uint16_t>(year);
    parts.month = static_cast<uint16_t>(month);
    parts.day = static_cast<uint16_t>(day);
    parts.hour = static_cast<uint16_t>(hour);
    parts.minute = static_cast<uint16_t>(minute);
    parts.second = static_cast<uint16_t>(second);
    // The digit count picks the field and nothing is scaled: "123" sets millisecond to 123,
    // "000123" sets microsecond to 123.
    if (fraction_digits == 3) parts.millisecond = static_cast<uint16_t>(fraction);
    if (fraction_digits == 6) parts.microsecond = fraction;
    parts.offset = static_cast<int16_t>(offset);
    return true;
}

}  // namespace reference_detail

// Tries the layouts in table order and returns the first match, so the order decides between
// pictures of equal length that both fit. Without a match the scan comes back as constructed.
inline DateTimeScan scan_datetime_reference(std::string_view text) noexcept {
    using namespace datetime_layouts;
    DateTimeScan scan;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (const Layout& layout : layouts) {
        if (layout.picture.size() != text.size()) continue;
        // Fresh for each layout, because match_layout leaves the fraction fields alone when the
        // picture has no fraction.
        DateTimeParts parts;
        if (reference_detail::match_layout(layout, bytes, parts)) {
            scan.kind = layout.kind;
            scan.form = layout.form;
            scan.parts = parts;
            return scan;
        }
    }
    return scan;
}

}  // namespace morvane
