#include "stats/value_ranges.hpp"

#include <cmath>
#include <cstddef>

#include "common/bytes.hpp"

namespace morvane {
namespace {

// An int read from its text, or a kept bound seen the same way.
struct IntView {
    int64_t small = 0;
    bool big = false;
    bool negative = false;
    std::string_view digits;  // big: the significant digits
};

constexpr size_t small_digits = 18;

IntView view_of(const IntBound& bound) noexcept { return {bound.small, bound.big, bound.negative, bound.digits}; }

int sign_of(const IntView& v) noexcept {
    if (v.big) return v.negative ? -1 : 1;
    return (v.small > 0) - (v.small < 0);
}

int compare(const IntView& a, const IntView& b) noexcept {
    if (!a.big && !b.big) return (a.small > b.small) - (a.small < b.small);
    const int sign_a = sign_of(a), sign_b = sign_of(b);
    if (sign_a != sign_b) return sign_a < sign_b ? -1 : 1;
    // The same sign, not zero: a big value has the larger magnitude, two big
    // ones compare by digit count, then digits.
    int magnitude;
    if (a.big != b.big) {
        magnitude = a.big ? 1 : -1;
    } else if (a.digits.size() != b.digits.size()) {
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    } else {
        const int order = a.digits.compare(b.digits);
        magnitude = (order > 0) - (order < 0);
    }
    return sign_a > 0 ? magnitude : -magnitude;
}

// One pass for the common texts of up to 18 significant digits: each digit
// tested and added in (the tests do not wait on one another).
bool read_integer(std::string_view text, IntView& v) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    v = IntView{};
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end) return false;
    while (p != end && *p == '0') ++p;
    const auto significant = static_cast<size_t>(end - p);
    unsigned not_digit = 0;
    if (significant <= small_digits) {
        // Unsigned, so that a byte that is no digit wraps harmlessly before
        // the text is refused; 18 digits stay below 10^18.
        uint64_t value = 0;
        for (; p != end; ++p) {
            const auto digit = static_cast<unsigned char>(*p - '0');
            not_digit |= static_cast<unsigned>(digit > 9);
            value = value * 10 + digit;
        }
        if (not_digit != 0) return false;
        v.small = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return true;
    }
    for (const char* q = p; q != end; ++q) not_digit |= static_cast<unsigned>(static_cast<unsigned char>(*q - '0') > 9);
    v.big = true;
    v.negative = negative;
    v.digits = std::string_view(p, significant);
    return not_digit == 0;
}

void assign(IntBound& bound, const IntView& v) {
    if (v.big) bound.digits.assign(v.digits.data(), v.digits.size());
    else bound.digits.clear();
    bound.small = v.small;
    bound.big = v.big;
    bound.negative = v.negative;
}

void note_int_view(IntRange& range, const IntView& v) {
    if (!range.any) {
        assign(range.low, v);
        assign(range.high, v);
        range.any = true;
        return;
    }
    if (compare(v, view_of(range.low)) < 0) assign(range.low, v);
    if (compare(v, view_of(range.high)) > 0) assign(range.high, v);
}

bool float_below(double a, double b) noexcept {
    return a < b || (a == b && std::signbit(a) && !std::signbit(b));
}

// By value, then by text.
int compare(std::string_view text, const DecimalReading& reading, const DecimalBound& bound) noexcept {
    const int order = compare_decimal(text, reading, bound.text, bound.reading);
    if (order != 0) return order;
    const int bytes = text.compare(bound.text);
    return (bytes > 0) - (bytes < 0);
}

void assign(DecimalBound& bound, std::string_view text, const DecimalReading& reading) {
    bound.text.assign(text.data(), text.size());
    bound.reading = reading;
}

// The scale and both bounds' brackets, after a bound changed.
void bracket(DecimalRange& range) noexcept {
    int64_t top = 0;  // the power of the larger bound's first digit, at least 0
    for (const DecimalBound* bound : {&range.low, &range.high})
        if (!bound->reading.zero && bound->reading.adjusted > top) top = bound->reading.adjusted;
    range.scale = top >= 15 ? 0 : static_cast<int>(15 - top);
    for (DecimalBound* bound : {&range.low, &range.high})
        bound->bracketed = integer_bracket(bound->text, bound->reading, bound->floor, bound->ceiling, range.scale);
}

// The sign and the integer part of the value times 10^scale of a plain text
// of at least one digit, whose integer digits and scale make at most 17.
bool plain_scaled_part(std::string_view text, int scale, bool& negative, int64_t& scaled) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    scaled = 0;
    const char* const digits = p;
    const ptrdiff_t most = 17 - scale;
    for (; p != end && is_digit(static_cast<unsigned char>(*p)) && p - digits <= most; ++p)
        scaled = scaled * 10 + (*p - '0');
    if (p == end || *p != '.' || p - digits > most) return false;
    const bool integer_digits = p != digits;
    ++p;
    int taken = 0;
    for (; p != end && taken < scale; ++p, ++taken) {
        if (!is_digit(static_cast<unsigned char>(*p))) return false;
        scaled = scaled * 10 + (*p - '0');
    }
    for (; taken < scale; ++taken) scaled *= 10;
    for (; p != end; ++p)
        if (!is_digit(static_cast<unsigned char>(*p))) return false;
    return integer_digits || text.back() != '.';  // a digit somewhere
}

// The sign and integer part of a plain text of up to 15 integer digits and
// at least one digit.
bool plain_integer_part(std::string_view text, bool& negative, int64_t& integer) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    integer = 0;
    const char* const digits = p;
    for (; p != end && is_digit(static_cast<unsigned char>(*p)) && p - digits < 16; ++p)
        integer = integer * 10 + (*p - '0');
    if (p == end || *p != '.' || p - digits > 15) return false;
    const bool integer_digits = p != digits;
    for (++p; p != end; ++p)
        if (!is_digit(static_cast<unsigned char>(*p))) return false;
    return integer_digits || text.back() != '.';  // a digit somewhere
}

void note_decimal_reading(DecimalRange& range, std::string_view text, const DecimalReading& reading) {
    if (!range.any) {
        assign(range.low, text, reading);
        assign(range.high, text, reading);
        range.any = true;
        bracket(range);
        return;
    }
    bool changed = false;
    if (compare(text, reading, range.low) < 0) {
        assign(range.low, text, reading);
        changed = true;
    }
    if (compare(text, reading, range.high) > 0) {
        assign(range.high, text, reading);
        changed = true;
    }
    if (changed) bracket(range);
}

// By instant, then offset, then a plain datetime before a datetime_ms. The
// parts are read field by field and copied only into a new bound: the scan
// that made them has just written them field by field, and a whole copy
// would wait on those writes.
int compare(int64_t instant, const DateTimeParts& parts, const DateTimeBound& bound) noexcept {
    if (instant != bound.instant) return instant < bound.instant ? -1 : 1;
    if (parts.offset != bound.parts.offset) return parts.offset < bound.parts.offset ? -1 : 1;
    const bool ms = parts.millisecond != 0, bound_ms = bound.parts.millisecond != 0;
    return ms == bound_ms ? 0 : (ms ? 1 : -1);
}

void note_moment(DateTimeRange& range, const DateTimeParts& parts, int64_t instant) noexcept {
    if (!range.any) {
        range.low = {parts, instant};
        range.high = {parts, instant};
        range.any = true;
        return;
    }
    if (compare(instant, parts, range.low) < 0) range.low = {parts, instant};
    if (compare(instant, parts, range.high) > 0) range.high = {parts, instant};
}

constexpr int64_t microseconds_per_second = 1000000;
constexpr int64_t microseconds_per_day = 86400 * microseconds_per_second;

// Microseconds since midnight of the local clock, less the offset.
int64_t utc_time_of_day(const DateTimeParts& p) noexcept {
    const int64_t seconds = (int64_t{p.hour} * 60 + p.minute) * 60 + p.second - int64_t{p.offset} * 60;
    return seconds * microseconds_per_second + python_microsecond(p);
}

}  // namespace

bool float_inside(const FloatRange& range, std::string_view text) noexcept {
    bool negative;
    int64_t integer;
    if (!range.any || !plain_integer_part(text, negative, integer)) return false;
    // Up to 15 digits, the integer part and its successor are exact doubles.
    const auto below = static_cast<double>(negative ? -integer - 1 : integer);
    const auto above = static_cast<double>(negative ? -integer : integer + 1);
    return below > range.low && above < range.high;
}

bool decimal_inside(const DecimalRange& range, std::string_view text) noexcept {
    bool negative;
    int64_t integer;
    if (!range.any || !range.low.bracketed || !range.high.bracketed ||
        !plain_scaled_part(text, range.scale, negative, integer))
        return false;
    // Above low: the interval's lower end at or above low's ceiling, or, for
    // a positive text, its integer part above low's floor. Below high: its
    // upper end at or below high's floor (positive), below its ceiling.
    if (negative) return -integer - 1 >= range.low.ceiling && -integer <= range.high.ceiling - 1;
    return integer >= range.low.floor + 1 && integer + 1 <= range.high.floor;
}

std::string integer_text(const IntBound& bound) {
    if (!bound.big) return std::to_string(bound.small);
    return (bound.negative ? "-" : "") + bound.digits;
}

int64_t date_ordinal(unsigned year, unsigned month, unsigned day) noexcept {
    static constexpr int days_before_month[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t y = int64_t{year} - 1;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int64_t before_month = month >= 1 && month <= 12 ? days_before_month[month - 1] + (leap && month > 2) : 0;
    return y * 365 + y / 4 - y / 100 + y / 400 + before_month + day;
}

bool note_integer(IntRange& range, std::string_view text) {
    IntView v;
    if (!read_integer(text, v)) return false;
    note_int_view(range, v);
    return true;
}

bool note_decimal(DecimalRange& range, std::string_view text) {
    DecimalReading reading;
    if (!read_decimal(text, reading)) return false;
    note_decimal_reading(range, text, reading);
    return true;
}

void note_float(FloatRange& range, double value) noexcept {
    if (std::isnan(value)) return;
    if (!range.any) {
        range = {true, value, value};
        return;
    }
    if (float_below(value, range.low)) range.low = value;
    if (float_below(range.high, value)) range.high = value;
}

void note_date(DateTimeRange& range, const DateTimeParts& parts) noexcept {
    note_moment(range, parts, date_ordinal(parts.year, parts.month, parts.day));
}

void note_time(DateTimeRange& range, const DateTimeParts& parts) noexcept {
    note_moment(range, parts, utc_time_of_day(parts));
}

void note_datetime(DateTimeRange& range, const DateTimeParts& parts) noexcept {
    const int64_t days = date_ordinal(parts.year, parts.month, parts.day) - 1;
    note_moment(range, parts, days * microseconds_per_day + utc_time_of_day(parts));
}

void merge(IntRange& into, const IntRange& from) {
    if (!from.any || &into == &from) return;
    note_int_view(into, view_of(from.low));
    note_int_view(into, view_of(from.high));
}

void merge(FloatRange& into, const FloatRange& from) noexcept {
    if (!from.any) return;
    note_float(into, from.low);
    note_float(into, from.high);
}

void merge(DecimalRange& into, const DecimalRange& from) {
    if (!from.any || &into == &from) return;
    note_decimal_reading(into, from.low.text, from.low.reading);
    note_decimal_reading(into, from.high.text, from.high.reading);
}

void merge(DateTimeRange& into, const DateTimeRange& from) noexcept {
    if (!from.any || &into == &from) return;
    note_moment(into, from.low.parts, from.low.instant);
    note_moment(into, from.high.parts, from.high.instant);
}

void merge(ValueRanges& into, const ValueRanges& from) {
    merge(into.ints, from.ints);
    merge(into.floats, from.floats);
    merge(into.decimals, from.decimals);
    merge(into.dates, from.dates);
    merge(into.times, from.times);
    merge(into.datetimes, from.datetimes);
}

}  // namespace morvane
