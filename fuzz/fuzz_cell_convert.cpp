// The cell converters of typed loading on any bytes: each type either
// refuses the cell or gives a value consistent with eval_type's decision for
// it, checked against slow restatements (decimal digits moved as text,
// calendar days counted year by year, the float conversion of the library);
// a null exactly when the decision is None; the string value is valid UTF-8,
// the text itself when that was valid. The facts of the cell never break the
// verdict's promise: a column of this one cell converts without refusal.
// The column builder's fast paths give exactly what the exact converters
// appended one by one by nanoarrow give (the input's cells split at 0x01,
// twice over, so that a remembered layout reads the second round), and a
// date-time fast path that takes a cell with a layout chosen by the input
// has the decision's own layout and parts. The facts noted of the cell equal
// those of its text read in full.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "reference_columns.hpp"
#include "require.hpp"
#include "arrow/cell_fast_paths.hpp"
#include "arrow/cell_convert.hpp"
#include "arrow/column_facts.hpp"
#include "arrow/column_verdict.hpp"
#include "evaluation/datetime_layouts.hpp"
#include "evaluation/type_decision.hpp"
#include "evaluation/utf8.hpp"

using namespace morvane;

namespace {

// The unscaled decimal of a Decimal text at `scale` as a digit string (sign
// first, no leading zeros), or "" when it does not fit `precision` exactly.
std::string reference_decimal(std::string_view text, unsigned precision, unsigned scale) {
    std::string t;
    for (const char c : text)
        if (c != '_') t += c;
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string digits;
    long long exponent = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            digits += t[i];
            if (point) --exponent;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return "";
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return "";
        ++i;
        bool minus = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
        if (i == t.size()) return "";
        // Exponents of 2**40 and more are left to the interpreter (not read natively).
        long long e = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return "";
            if (e < (1LL << 40)) e = e * 10 + (t[i] - '0');
        }
        if (e >= (1LL << 40)) return "";
        exponent += minus ? -e : e;
    }
    long long shift = exponent + static_cast<long long>(scale);
    if (shift > 100) {
        if (digits.find_first_not_of('0') != std::string::npos) return "";
        shift = 0;
    }
    if (shift >= 0) {
        digits.append(static_cast<size_t>(shift), '0');
    } else {
        const size_t drop = static_cast<size_t>(-shift);
        const size_t keep = drop >= digits.size() ? 0 : digits.size() - drop;
        if (digits.find_first_not_of('0', keep) != std::string::npos) return "";
        digits.resize(keep);
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > precision) return "";
    if (digits.empty()) return "0";
    return (negative ? "-" : "") + digits;
}

std::string printed(Int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    auto magnitude = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
    std::string out;
    for (; magnitude != 0; magnitude /= 10) out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    return (negative ? "-" : "") + out;
}

bool leap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

long long reference_days(long long year, int month, int day) {
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long long days = 0;
    for (long long y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
    for (long long y = year; y < 1970; ++y) days -= leap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m) days += month_days[m - 1] + (m == 2 && leap(year));
    return days + day - 1;
}

long long reference_micros_of_day(const DateTimeParts& p) {
    return ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000000 + (p.millisecond != 0 ? p.millisecond * 1000LL : p.microsecond);
}

bool is_int_kind(ValueKind kind) { return kind == ValueKind::small_integer || kind == ValueKind::big_integer; }

void check_value(std::string_view cell, const TypeDecision& d, const ColumnType& type, const CellValue& v) {
    const CellRules rules;
    require((v.status == ConvertStatus::null) == (d.kind == ValueKind::none));
    if (v.status == ConvertStatus::null) return;
    const bool refused = v.status == ConvertStatus::refused;
    switch (type.kind) {
        case ColumnKind::null: require(refused); break;
        case ColumnKind::int64: {
            if (d.kind == ValueKind::small_integer) require(!refused);
            if (refused) break;
            require(is_int_kind(d.kind));
            const std::string expected = reference_decimal(d.text, 38, 0);
            require(expected == std::to_string(v.integer));
            break;
        }
        case ColumnKind::decimal128: {
            if (refused) break;
            require(is_int_kind(d.kind) || d.kind == ValueKind::real || d.kind == ValueKind::decimal);
            require(reference_decimal(d.text, type.precision, type.scale) == printed(v.decimal));
            break;
        }
        case ColumnKind::float64: {
            if (d.kind == ValueKind::real || d.kind == ValueKind::small_integer) require(!refused);
            if (refused) break;
            if (d.kind == ValueKind::real) {
                require(std::memcmp(&v.real, &d.number, sizeof(double)) == 0);
                break;
            }
            require(is_int_kind(d.kind));
            std::string digits = reference_decimal(d.text, 100000, 0);
            errno = 0;
            const double expected = std::strtod(digits.c_str(), nullptr);
            require(errno != ERANGE && std::memcmp(&v.real, &expected, sizeof(double)) == 0);
            break;
        }
        case ColumnKind::boolean:
            require(refused == (d.kind != ValueKind::boolean));
            if (!refused) require(v.integer == (d.truth ? 1 : 0));
            break;
        case ColumnKind::uuid: {
            require(refused == (d.kind != ValueKind::uuid));
            if (refused) break;
            std::string hex;
            for (const uint8_t byte : v.bytes) {
                static const char digits[] = "0123456789abcdef";
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
            std::string expected;
            for (const char c : d.text)
                if (c != '-') expected += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
            require(hex == expected);
            break;
        }
        case ColumnKind::date32:
            require(refused == (d.kind != ValueKind::date));
            if (!refused) require(v.integer == reference_days(d.scan.parts.year, d.scan.parts.month, d.scan.parts.day));
            break;
        case ColumnKind::time64_us:
            require(refused == (d.kind != ValueKind::time || d.scan.parts.offset != 0));
            if (!refused) require(v.integer == reference_micros_of_day(d.scan.parts) && v.integer < 86400000000LL);
            break;
        case ColumnKind::timestamp_us_utc: {
            require(refused == (d.kind != ValueKind::datetime && d.kind != ValueKind::datetime_ms));
            if (refused) break;
            const DateTimeParts& p = d.scan.parts;
            require(v.integer == reference_days(p.year, p.month, p.day) * 86400000000LL + reference_micros_of_day(p) -
                                     p.offset * 60000000LL);
            break;
        }
        case ColumnKind::string: {
            require(!refused);
            std::string out(string_value_size(v), '\0');
            require(out.size() <= 3 * d.text.size());
            require(write_string_value(v, out.data()) == out.size());
            require(is_valid_utf8(out));
            if (d.text.size() > 1 && is_valid_utf8(d.text)) require(out == d.text);
            if (d.text.size() == 1) require(out.size() == (static_cast<unsigned char>(d.text[0]) < 0x80 ? 1u : 2u));
            break;
        }
    }
    (void)cell;
    (void)rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the decimal's precision and scale; the rest is the cell.
    const unsigned precision = 1 + data[0] % 38;
    const unsigned scale = (data[0] / 38) % (precision + 1);
    const std::string_view cell(reinterpret_cast<const char*>(data + 1), size - 1);
    const TypeDecision decision = decide_type(cell);
    const CellRules rules;
    const ColumnType types[] = {{ColumnKind::null, 0, 0}, {ColumnKind::int64, 0, 0}, decimal_type(static_cast<uint8_t>(precision), static_cast<uint8_t>(scale)), {ColumnKind::float64, 0, 0}, {ColumnKind::boolean, 0, 0}, {ColumnKind::uuid, 0, 0}, {ColumnKind::date32, 0, 0}, {ColumnKind::time64_us, 0, 0}, {ColumnKind::timestamp_us_utc, 0, 0}, {ColumnKind::string, 0, 0}};
    for (const ColumnType& type : types) check_value(cell, decision, type, convert_cell(cell, type, rules));
    // The builder's fast paths against the reference column.
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t i = 0; i <= cell.size(); ++i) {
        if (i == cell.size() || cell[i] == '\x01') {
            cells.emplace_back(cell.substr(start, i - start));
            start = i + 1;
        }
    }
    const size_t first_round = cells.size();
    for (size_t i = 0; i < first_round; ++i) cells.push_back(cells[i]);
    for (const ColumnType& type : types) require(reference::fast_column_matches(type, cells, rules));
    // A layout the fast path reads the cell with is the one the decision chose.
    const auto chosen_layout = static_cast<uint8_t>(data[0] % datetime_layouts::layout_count);
    DateTimeScan scan;
    if (fast_datetime(cell, chosen_layout, scan) == FastCell::value) {
        require(decision.scan.layout == chosen_layout && decision.kind == datetime_kind(scan));
        const DateTimeParts& a = decision.scan.parts;
        const DateTimeParts& b = scan.parts;
        require(a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
                a.second == b.second && a.millisecond == b.millisecond && a.microsecond == b.microsecond &&
                a.offset == b.offset);
    }
    // The type decided from this cell alone takes it.
    ColumnFacts facts;
    const CellClass cls = classify_cell(cell, rules);
    if (cls != CellClass::deferred) {
        // The facts' short reads agree with the texts read in full.
        uint8_t layout = no_layout;
        require(classify_by_decision(cell, rules, layout) == cls);
        ColumnFacts slow;
        reference::note_slowly(slow, cell, cls);
        note(facts, cell, cls, layout);
        require(reference::same_facts(facts, slow));
        const ColumnType verdict = decide_column_type(facts);
        require(convert_cell(cell, verdict, rules).status != ConvertStatus::refused);
    }
    return 0;
}
