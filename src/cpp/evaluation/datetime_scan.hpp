// Recognition of the fixed date and time layouts, without Python.
#pragma once
#include <cstdint>
#include <string_view>

namespace morvane {

// The date and time parts read from a text; a layout writes only the fields
// it carries, the others stay zero.
struct DateTimeParts {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;   // a three-digit fraction
    uint32_t microsecond = 0;   // a six-digit fraction
    int16_t offset = 0;         // minutes east of UTC
};

// clang-format off
enum class DateTimeKind : uint8_t { none, date, time, datetime };
// clang-format on

inline constexpr uint8_t no_layout = 0xFF;

struct DateTimeScan {
    DateTimeKind kind = DateTimeKind::none;
    int form = 0;  // the layout's number in the catalogue, 0 when none matched
    uint8_t layout = no_layout;  // the layout's index in the catalogue (scan_datetime only)
    DateTimeParts parts;
};

// Tries the catalogue of layouts in order; the first that matches decides.
DateTimeScan scan_datetime(std::string_view text) noexcept;

// The scan with the one layout of the given index: kind none when that
// layout does not match (whatever other layouts would).
DateTimeScan scan_datetime_layout(std::string_view text, size_t layout) noexcept;

// True when a text that the layout of this index matches can be decided by
// that layout alone, in the whole type decision: the layout starts with a
// digit (no quote, null word or boolean), its first byte that is not a
// digit is a fixed byte other than a point, or it holds digits and two or
// more points only (no number), no IPv4 or IPv6 text can match it (a length
// or count of points outside the address's, or a fixed byte that no such
// text holds), and every earlier layout of its length differs from it in a
// fixed position (digit against byte, or two bytes).
// Decided from the catalogue at compile time.
bool layout_decides_alone(size_t layout) noexcept;

// True when the layout of this index reads an offset or a zone from the
// text (a layout without one gives offset zero). Decided from the catalogue
// at compile time.
bool layout_carries_offset(size_t layout) noexcept;

inline bool is_leap_year(unsigned year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The days of a month (1 to 12) of the proleptic Gregorian calendar.
inline unsigned days_in_month(unsigned year, unsigned month) noexcept {
    constexpr unsigned char days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// True when the datetime/date/time constructors (and the timezone of the
// offset) accept the parts of this scan, exactly as they decide it.
bool datetime_fields_valid(const DateTimeScan& scan) noexcept;

}  // namespace morvane
