// What the typed loading's verdict needs to know of a column: the class of
// every cell (the profile's counts) and, for the classes whose column type
// depends on their values, a few facts about those values. Facts of pieces
// of a file are merged in any order.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "arrow/int_text.hpp"
#include "arrow/plain_number.hpp"
#include "evaluation/cell_class.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/datetime_scan.hpp"

namespace morvane {

struct ColumnFacts {
    std::array<uint64_t, cell_class_count> counts{};
    // int cells
    bool ints_fit_int64 = true;
    bool ints_exact_in_double = true;  // |value| <= 2**53
    uint32_t int_max_digits = 0;       // significant digits of the longest int
    // int, float and Decimal cells, each read as decimal.Decimal(text) reads it
    bool numbers_read_as_decimals = true;  // every such text was readable (see read_decimal_text)
    uint32_t max_integer_digits = 0;
    uint32_t max_scale = 0;
    // time cells
    bool times_at_utc = true;          // every offset is zero
};

// The text eval_type evaluates for a cell: inside one pair of matching
// quotes, if any. Always inlined: the converters read every cell through it.
__attribute__((always_inline)) inline std::string_view unquoted(std::string_view cell) noexcept {
    const size_t n = cell.size();
    if (n >= 2 && (cell[0] == '"' || cell[0] == '\'') && cell[n - 1] == cell[0]) return cell.substr(1, n - 2);
    return cell;
}

// The facts of an int, float, Decimal or time cell, which note counts.
void note_value(ColumnFacts& facts, std::string_view cell, CellClass cls, uint8_t layout) noexcept;

// One cell of the column, of the class classify_cell gave (or the class the
// interpreter gave a deferred cell), with the date-time layout that read a
// dated cell (no_layout when unknown). Only int, float, Decimal and time
// cells have their text read: plain numbers ([+-] digits [. digits]) in one
// short pass, the others as decimal.Decimal reads them; a time of a layout
// that reads no offset is at UTC, others take the whole decision. Inline,
// so that the cells of the other classes (most of a file's) cost a count
// and no call.
inline void note(ColumnFacts& facts, std::string_view cell, CellClass cls, uint8_t layout = no_layout) noexcept {
    ++facts.counts[static_cast<size_t>(cls)];
    switch (cls) {
        case CellClass::int_value:
        case CellClass::float_value:
        case CellClass::decimal_value:
        case CellClass::time_value: note_value(facts, cell, cls, layout); break;
        default: break;
    }
}

// note for a plain number whose shape the scan's shortcut read: the same
// facts without reading its text again. False, noting nothing, for an int
// of more than 15 digits, whose value decides more.
inline bool note_number_shape(ColumnFacts& facts, CellClass cls, NumberShape number) noexcept {
    if (cls == CellClass::int_value) {
        if (number.integer_digits > 15) return false;
        facts.int_max_digits = std::max<uint32_t>(facts.int_max_digits, number.integer_digits);
    } else {
        facts.max_scale = std::max<uint32_t>(facts.max_scale, number.scale);
    }
    facts.max_integer_digits = std::max<uint32_t>(facts.max_integer_digits, number.integer_digits);
    ++facts.counts[static_cast<size_t>(cls)];
    return true;
}

// note for a cell that a converter's fast path read as a plain number: an
// int cell (no point) or a float or Decimal cell (a point). The same facts
// from what the reading counted: the significant digits (of an int, or
// before the point) and the digits after the point; an int of more than 15
// of them also by its value (read_plain_number holds up to 19 digits).
inline void note_plain_number(ColumnFacts& facts, CellClass cls, const PlainNumber& number) noexcept {
    ++facts.counts[static_cast<size_t>(cls)];
    if (!number.point) {
        const uint32_t digits = number.significant;
        if (digits > 15) {
            const bool read_whole = digits <= 19;
            if (!read_whole || number.low > (number.negative ? int64_negative_limit : int64_negative_limit - 1))
                facts.ints_fit_int64 = false;
            if (!read_whole || number.low > double_exact_limit) facts.ints_exact_in_double = false;
        }
        facts.int_max_digits = std::max(facts.int_max_digits, digits);
        facts.max_integer_digits = std::max(facts.max_integer_digits, digits);
        return;
    }
    // Significant digits past the fraction's are the integer part's.
    const uint32_t integer = number.significant > number.fraction_digits ? number.significant - number.fraction_digits : 0;
    facts.max_integer_digits = std::max(facts.max_integer_digits, integer);
    facts.max_scale = std::max(facts.max_scale, number.fraction_digits);
}

// The facts of two pieces of a column as one.
void merge(ColumnFacts& into, const ColumnFacts& from) noexcept;

// The classes of the column's cells, comma-separated in the profile's order
// ("int,float"), nulls left out: the "morvane.classes" metadata of its field.
struct ClassList {
    std::array<char, 320> text{};
    size_t size = 0;
    std::string_view view() const noexcept { return {text.data(), size}; }
};
ClassList class_list(const ColumnFacts& facts) noexcept;

}  // namespace morvane
