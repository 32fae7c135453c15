/*
 * Turns the classes seen in a column into a bit set and tests it against the sets each column type
 * accepts, with the value facts settling the cases that classes alone leave open. The tests run in
 * order and the first match returns; whatever matches none becomes a string column.
 */
#include "arrow/column_verdict.hpp"

#include <algorithm>

namespace morvane {
namespace {

constexpr uint32_t bit(CellClass cls) noexcept { return uint32_t{1} << static_cast<unsigned>(cls); }

// The classes present, nulls left out.
uint32_t present_classes(const ColumnFacts& facts) noexcept {
    uint32_t present = 0;
    for (size_t i = 0; i < cell_class_count; ++i)
        if (facts.counts[i] != 0) present |= uint32_t{1} << i;
    return present & ~bit(CellClass::none_value);
}

// True for an empty set as well, so callers must rule that out themselves.
bool only(uint32_t present, uint32_t allowed) noexcept { return (present & ~allowed) == 0; }

}  // namespace

ColumnType decide_column_type(const ColumnFacts& facts) noexcept {
    constexpr ColumnType string_type{ColumnKind::string, 0, 0};
    const uint32_t present = present_classes(facts);
    const uint32_t int_bit = bit(CellClass::int_value);
    const uint32_t float_bit = bit(CellClass::float_value);
    const uint32_t decimal_bit = bit(CellClass::decimal_value);

    // Must come first: with no class present, the date-time test near the end would hold too.
    if (present == 0) return ColumnType{ColumnKind::null, 0, 0};
    if (present == int_bit) {
        if (facts.ints_fit_int64) return ColumnType{ColumnKind::int64, 0, 0};
        if (facts.int_max_digits <= max_decimal_precision) return decimal_type(max_decimal_precision, 0);
        return string_type;
    }
    if ((present & float_bit) != 0 && only(present, int_bit | float_bit)) {
        if ((present & int_bit) == 0 || facts.ints_exact_in_double) return ColumnType{ColumnKind::float64, 0, 0};
        // A double can't hold every int beyond 2**53, so text is kept rather than a rounded
        // number.
        return string_type;
    }
    if ((present & decimal_bit) != 0 && only(present, int_bit | float_bit | decimal_bit)) {
        // The two maxima may come from different cells: 123.4 and 0.005 give 3 integer digits and
        // scale 3, hence decimal128(6, 3), which holds both. The sum is made in 64 bits so that
        // clamped counts can't wrap.
        const uint64_t precision = uint64_t{facts.max_scale} + facts.max_integer_digits;
        if (!facts.numbers_read_as_decimals || precision > max_decimal_precision) return string_type;
        // Zeros alone, such as "0.", count no digits, and the precision is raised to 1, the least
        // a decimal type allows.
        return decimal_type(static_cast<uint8_t>(std::max<uint64_t>(precision, 1)), static_cast<uint8_t>(facts.max_scale));
    }
    if (present == bit(CellClass::bool_value)) return ColumnType{ColumnKind::boolean, 0, 0};
    if (present == bit(CellClass::uuid_value)) return ColumnType{ColumnKind::uuid, 0, 0};
    if (present == bit(CellClass::date_value)) return ColumnType{ColumnKind::date32, 0, 0};
    if (present == bit(CellClass::time_value))
        return facts.times_at_utc ? ColumnType{ColumnKind::time64_us, 0, 0} : string_type;
    if (only(present, bit(CellClass::datetime_value) | bit(CellClass::datetime_ms_value)))
        return ColumnType{ColumnKind::timestamp_us_utc, 0, 0};
    return string_type;
}

}  // namespace morvane
