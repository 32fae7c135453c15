// The smallest and largest value of each ordered class in a column, compared
// as Python compares the values eval_type gives, kept in a form from which
// the Python edge builds those very values.
//
// Python's min() and max() keep the first of equal values met; a column is
// read in pieces, in any order, so equal values with different forms are
// ordered here by their form instead, the same way in every grouping:
// - float: -0.0 below 0.0 (no NaN or infinity is a float value of eval_type);
// - Decimal: equal values ("1.50", "1.5", "-0.0", "0") by their texts' bytes;
// - time and datetime: equal instants by their UTC offset, the lower one
//   first, then a plain datetime before a datetime_ms (".250000" and ".250");
// - int and date: equal values are the same value.
// The range's low end is the least value in that order, its high end the
// greatest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "evaluation/datetime_scan.hpp"
#include "stats/decimal_order.hpp"

namespace morvane {

// An int: its value when its magnitude is below 10^18, else its sign and
// significant digits (as many as the digit limit lets int() take).
struct IntBound {
    int64_t small = 0;
    bool big = false;
    bool negative = false;
    std::string digits;
};

struct IntRange {
    bool any = false;
    IntBound low, high;
};

// The int's decimal text, "-" and the digits: what int() takes to give it.
std::string integer_text(const IntBound& bound);

struct FloatRange {
    bool any = false;
    double low = 0.0, high = 0.0;
};

// A Decimal: the text Decimal() was given for it, and that text's reading.
struct DecimalBound {
    std::string text;
    DecimalReading reading;
    bool bracketed = false;  // floor and ceiling known (integer_bracket at the range's scale)
    int64_t floor = 0, ceiling = 0;
};

struct DecimalRange {
    bool any = false;
    DecimalBound low, high;
    // The bounds' floor and ceiling are of their values times 10^scale: as
    // many fraction digits as 16 digits leave beside the larger bound's
    // integer part, so that a column of values within one integer (0.1 to
    // 0.9) is still told apart from its bounds.
    int scale = 0;
};

// A date, time or datetime: the parts the scan read (the Python edge builds
// the value from them as eval_type does) and its place on the time line:
// the day's number for a date, microseconds since 0001-01-01 (UTC) for a
// datetime, microseconds since midnight UTC for a time (negative or past a
// day when the offset carries it over, as Python compares them).
struct DateTimeBound {
    DateTimeParts parts;
    int64_t instant = 0;
};

struct DateTimeRange {
    bool any = false;
    DateTimeBound low, high;
};

struct ValueRanges {
    IntRange ints;
    FloatRange floats;
    DecimalRange decimals;
    DateTimeRange dates;
    DateTimeRange times;
    DateTimeRange datetimes;  // datetime and datetime_ms values together
};

// The microsecond of the value eval_type builds from the parts: a 3-digit
// fraction (a datetime_ms, or a time) gives its milliseconds * 1000.
inline int64_t python_microsecond(const DateTimeParts& parts) noexcept {
    return parts.millisecond != 0 ? int64_t{parts.millisecond} * 1000 : int64_t{parts.microsecond};
}

// Days from 0001-01-01 (day 1, as date.toordinal()) to a valid date.
int64_t date_ordinal(unsigned year, unsigned month, unsigned day) noexcept;

// The texts as the decision evaluates them (inside any quotes). False, and
// the range left as it was, for a text that is no such literal. Keeping a
// new bound that is a text copies it: allocates, throws std::bad_alloc only.
bool note_integer(IntRange& range, std::string_view text);  // [+-] digits
bool note_decimal(DecimalRange& range, std::string_view text);

// A NaN, which no float cell gives, is left out.
void note_float(FloatRange& range, double value) noexcept;

// Whether a plain text ([+-] digits . digits, as convert_float or Decimal()
// reads it) lies strictly inside the range, told by its integer part alone
// (for a Decimal, the integer part of its value times 10^scale): a value of
// integer part i lies in [i, i + 1), in (-i - 1, -i] when negative, and the
// conversion to double keeps the order. Most cells of a column of prices or
// measures are told so without reading them whole; false when it cannot
// tell. Cheap: for the scanner's cells that cannot move a range.
bool float_inside(const FloatRange& range, std::string_view text) noexcept;
bool decimal_inside(const DecimalRange& range, std::string_view text) noexcept;

// Parts that datetime_fields_valid accepts, of a scan of that kind.
void note_date(DateTimeRange& range, const DateTimeParts& parts) noexcept;
void note_time(DateTimeRange& range, const DateTimeParts& parts) noexcept;
void note_datetime(DateTimeRange& range, const DateTimeParts& parts) noexcept;

// Merges are exact and order-free: any grouping of pieces gives the ranges
// of the whole. Allocate; throw std::bad_alloc only.
void merge(IntRange& into, const IntRange& from);
void merge(FloatRange& into, const FloatRange& from) noexcept;
void merge(DecimalRange& into, const DecimalRange& from);
void merge(DateTimeRange& into, const DateTimeRange& from) noexcept;
void merge(ValueRanges& into, const ValueRanges& from);

}  // namespace morvane
