// Plain restatements of a column's statistics, computed from the whole list
// of its cells at once: the set of texts, sorted values, characters decoded
// one code point at a time. Slow; used by the C++ tests and the fuzz target
// to check ColumnStats, and a field-by-field comparison of two records.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/cell_class.hpp"
#include "evaluation/datetime_layouts.hpp"
#include "evaluation/type_decision.hpp"
#include "stats/column_stats.hpp"

namespace morvane {
namespace reference_stats {

// Code points decoded one at a time, each checked for its shortest form and
// range; a byte that starts no valid sequence is one character.
inline uint64_t character_count(std::string_view text) {
    uint64_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4
                                      : lead >= 0xE0   ? 3
                                      : lead >= 0xC0   ? 2
                                                       : 0;
        uint32_t code = lead < 0x80 ? lead : lead >= 0xF0 ? lead & 0x07u
                                         : lead >= 0xE0   ? lead & 0x0Fu
                                                          : lead & 0x1Fu;
        bool valid = length != 0 && i + length <= text.size() && lead <= 0xF7;
        for (size_t k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            valid = (c & 0xC0) == 0x80;
            code = (code << 6) | (c & 0x3Fu);
        }
        const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && length > 1)
            valid = code >= shortest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        i += valid ? length : 1;
        ++count;
    }
    return count;
}

// An int as a text that sorts as the value does: a sign class, then for
// positives the digit count and digits, for negatives their nines' complement.
inline std::string int_sort_key(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    while (!text.empty() && text[0] == '0') text.remove_prefix(1);
    if (text.empty()) return "1";
    std::string count = std::to_string(text.size());
    count = std::string(20 - count.size(), '0') + count;
    std::string key = count + std::string(text);
    if (!negative) return "2" + key;
    for (char& c : key) c = static_cast<char>('9' - (c - '0'));
    return "0" + key;
}

inline std::string canonical_int(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    while (!text.empty() && text[0] == '0') text.remove_prefix(1);
    if (text.empty()) return "0";
    return (negative ? "-" : "") + std::string(text);
}

// A Decimal text as sign, digits without leading or trailing zeros, and the
// power of ten of the last digit; zero as empty digits.
struct CanonicalDecimal {
    int sign = 0;
    std::string digits;
    long long exponent = 0;
};

inline CanonicalDecimal canonical_decimal(std::string_view text) {
    std::string plain;
    for (const char c : text)
        if (c != '_') plain += c;
    CanonicalDecimal value;
    size_t i = 0;
    bool negative = false;
    if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) negative = plain[i++] == '-';
    long long fraction = 0;
    bool point = false;
    for (; i < plain.size() && (plain[i] == '.' || (plain[i] >= '0' && plain[i] <= '9')); ++i) {
        if (plain[i] == '.') {
            point = true;
            continue;
        }
        value.digits += plain[i];
        if (point) ++fraction;
    }
    long long exponent = 0;
    if (i < plain.size()) {
        ++i;  // e or E
        bool exponent_negative = false;
        if (plain[i] == '+' || plain[i] == '-') exponent_negative = plain[i++] == '-';
        for (; i < plain.size(); ++i) exponent = exponent * 10 + (plain[i] - '0');
        if (exponent_negative) exponent = -exponent;
    }
    value.exponent = exponent - fraction;
    const size_t first = value.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value.digits.clear();
        value.exponent = 0;
        return value;
    }
    value.digits.erase(0, first);
    while (value.digits.back() == '0') {
        value.digits.pop_back();
        ++value.exponent;
    }
    value.sign = negative ? -1 : 1;
    return value;
}

inline bool decimal_below(std::string_view a, std::string_view b) {
    const CanonicalDecimal x = canonical_decimal(a), y = canonical_decimal(b);
    if (x.sign != y.sign) return x.sign < y.sign;
    if (x.sign != 0) {
        const long long top_x = x.exponent + static_cast<long long>(x.digits.size());
        const long long top_y = y.exponent + static_cast<long long>(y.digits.size());
        // Same sign: by the power of the leading digit, then the digits as
        // a fraction (a prefix is the smaller).
        const bool magnitude_below = top_x != top_y ? top_x < top_y : x.digits < y.digits;
        const bool magnitude_above = top_x != top_y ? top_x > top_y : x.digits > y.digits;
        if (magnitude_below || magnitude_above) return x.sign > 0 ? magnitude_below : magnitude_above;
    }
    return a < b;
}

// A double as an integer that sorts as IEEE totalOrder does (-0.0 below 0.0).
inline int64_t float_sort_key(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? INT64_MIN - bits - 1 : bits;
}

// Days since 1970-01-01 (the civil-from-days inverse, in eras of 400 years).
inline long long days_since_1970(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(y - era * 400);
    const unsigned day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

// A date, time or datetime as a sort key: the UTC instant in microseconds,
// then the offset, then whether it is a datetime_ms.
struct Moment {
    long long instant = 0;
    int offset = 0;
    bool ms = false;
    DateTimeParts parts;
    bool operator<(const Moment& o) const {
        if (instant != o.instant) return instant < o.instant;
        if (offset != o.offset) return offset < o.offset;
        return ms < o.ms;
    }
};

inline Moment moment_of(const DateTimeScan& scan) {
    const DateTimeParts& p = scan.parts;
    Moment m;
    m.parts = p;
    m.offset = p.offset;
    m.ms = p.millisecond != 0;
    const long long micro = p.millisecond != 0 ? p.millisecond * 1000LL : static_cast<long long>(p.microsecond);
    const long long clock = ((p.hour * 60LL + p.minute - p.offset) * 60 + p.second) * 1000000 + micro;
    if (scan.kind == DateTimeKind::date) m.instant = days_since_1970(p.year, p.month, p.day);
    if (scan.kind == DateTimeKind::time) m.instant = clock;
    if (scan.kind == DateTimeKind::datetime) m.instant = days_since_1970(p.year, p.month, p.day) * 86400000000LL + clock;
    return m;
}

template <class T>
struct Extremes {
    std::optional<T> low, high;
    template <class Below>
    void note(const T& value, Below below) {
        if (!low || below(value, *low)) low = value;
        if (!high || below(*high, value)) high = value;
    }
};

struct Expected {
    std::set<std::string> texts;
    uint64_t shortest = UINT64_MAX, longest = 0;
    Extremes<std::string> ints, decimals;
    Extremes<double> floats;
    Extremes<Moment> dates, times, datetimes;
    std::array<uint64_t, datetime_layouts::layout_count> layout_cells{};
};

// What a column of these cells and classes gives: values from eval_type's
// own decision on each cell.
inline Expected expected_stats(const std::vector<std::string>& cells, const std::vector<CellClass>& classes) {
    Expected e;
    for (size_t k = 0; k < cells.size(); ++k) {
        const std::string& cell = cells[k];
        const CellClass cls = classes[k];
        if (static_cast<size_t>(cls) >= value_class_count || cls == CellClass::none_value) continue;
        const TypeDecision decision = decide_type(cell);
        if (decision.kind == ValueKind::date || decision.kind == ValueKind::time ||
            decision.kind == ValueKind::datetime || decision.kind == ValueKind::datetime_ms)
            ++e.layout_cells[decision.scan.layout];
        e.texts.insert(cell);
        const uint64_t characters = character_count(cell);
        e.shortest = std::min(e.shortest, characters);
        e.longest = std::max(e.longest, characters);
        const std::string text(decision.text);
        switch (cls) {
            case CellClass::int_value:
                e.ints.note(text, [](const std::string& a, const std::string& b) { return int_sort_key(a) < int_sort_key(b); });
                break;
            case CellClass::float_value:
                e.floats.note(decision.number, [](double a, double b) { return float_sort_key(a) < float_sort_key(b); });
                break;
            case CellClass::decimal_value:
                e.decimals.note(text, [](const std::string& a, const std::string& b) { return decimal_below(a, b); });
                break;
            case CellClass::date_value:
                e.dates.note(moment_of(decision.scan), std::less<Moment>());
                break;
            case CellClass::time_value:
                e.times.note(moment_of(decision.scan), std::less<Moment>());
                break;
            case CellClass::datetime_value:
            case CellClass::datetime_ms_value:
                e.datetimes.note(moment_of(decision.scan), std::less<Moment>());
                break;
            default: break;
        }
    }
    return e;
}

inline bool same_parts(const DateTimeParts& a, const DateTimeParts& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.millisecond == b.millisecond && a.microsecond == b.microsecond &&
           a.offset == b.offset;
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool matches_moments(const DateTimeRange& range, const Extremes<Moment>& expected) {
    if (range.any != expected.low.has_value()) return false;
    return !range.any ||
           (same_parts(range.low.parts, expected.low->parts) && same_parts(range.high.parts, expected.high->parts));
}

// Where the record differs from the expectation; empty when it matches.
// Past the exact limit, the count is only checked to be an estimate.
inline std::string mismatch(const ColumnStats& stats, const Expected& e) {
    const ValueRanges& r = stats.ranges;
    if (r.ints.any != e.ints.low.has_value() ||
        (r.ints.any && (integer_text(r.ints.low) != canonical_int(*e.ints.low) ||
                        integer_text(r.ints.high) != canonical_int(*e.ints.high))))
        return "int range";
    if (r.floats.any != e.floats.low.has_value() ||
        (r.floats.any && (!same_bits(r.floats.low, *e.floats.low) || !same_bits(r.floats.high, *e.floats.high))))
        return "float range";
    if (r.decimals.any != e.decimals.low.has_value() ||
        (r.decimals.any && (r.decimals.low.text != *e.decimals.low || r.decimals.high.text != *e.decimals.high)))
        return "Decimal range";
    if (!matches_moments(r.dates, e.dates)) return "date range";
    if (!matches_moments(r.times, e.times)) return "time range";
    if (!matches_moments(r.datetimes, e.datetimes)) return "datetime range";
    if (stats.lengths.any != !e.texts.empty() ||
        (stats.lengths.any && (stats.lengths.shortest != e.shortest || stats.lengths.longest != e.longest)))
        return "lengths";
    const DistinctCount count = distinct_count(stats.distinct);
    if (e.texts.size() <= exact_distinct_limit ? (!count.exact || count.count != e.texts.size()) : count.exact)
        return "distinct count";
    if (stats.layout_cells != e.layout_cells) return "layout counts";
    return "";
}

// Whether two records hold the same state: bounds, counts, and the same set
// of hashes or the same registers.
inline bool same_stats(const ColumnStats& a, const ColumnStats& b) {
    const ValueRanges &x = a.ranges, &y = b.ranges;
    auto same_int = [](const IntBound& p, const IntBound& q) {
        return p.big == q.big && p.small == q.small && p.negative == q.negative && p.digits == q.digits;
    };
    auto same_moment = [](const DateTimeRange& p, const DateTimeRange& q) {
        return p.any == q.any && (!p.any || (same_parts(p.low.parts, q.low.parts) && p.low.instant == q.low.instant &&
                                             same_parts(p.high.parts, q.high.parts) && p.high.instant == q.high.instant));
    };
    if (x.ints.any != y.ints.any || (x.ints.any && (!same_int(x.ints.low, y.ints.low) || !same_int(x.ints.high, y.ints.high))))
        return false;
    if (x.floats.any != y.floats.any ||
        (x.floats.any && (!same_bits(x.floats.low, y.floats.low) || !same_bits(x.floats.high, y.floats.high))))
        return false;
    if (x.decimals.any != y.decimals.any ||
        (x.decimals.any && (x.decimals.low.text != y.decimals.low.text || x.decimals.high.text != y.decimals.high.text)))
        return false;
    if (!same_moment(x.dates, y.dates) || !same_moment(x.times, y.times) || !same_moment(x.datetimes, y.datetimes))
        return false;
    if (a.lengths.any != b.lengths.any ||
        (a.lengths.any && (a.lengths.shortest != b.lengths.shortest || a.lengths.longest != b.lengths.longest)))
        return false;
    if (a.distinct.registers != b.distinct.registers || exact_hashes(a.distinct) != exact_hashes(b.distinct))
        return false;
    const DistinctCount ca = distinct_count(a.distinct), cb = distinct_count(b.distinct);
    return ca.count == cb.count && ca.exact == cb.exact && a.layout_cells == b.layout_cells;
}

}  // namespace reference_stats
}  // namespace morvane
