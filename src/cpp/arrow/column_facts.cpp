/*
 * Keeps the running facts of a column that a later choice of its type rests on: flags that start
 * true and can only be cleared, and maxima that start at zero and only rise. A cell's text goes
 * first through a short pass that handles the common plain shapes, and to the general int or
 * decimal reader only when that pass cannot settle it. Facts gathered separately can be merged,
 * and the class counts then yield the list of class names.
 */
#include "arrow/column_facts.hpp"

#include <algorithm>
#include <cstring>

#include "arrow/decimal_text.hpp"
#include "arrow/int_text.hpp"
#include "common/bytes.hpp"
#include "evaluation/type_decision.hpp"

namespace morvane {
namespace {

// Each name is counted with one extra byte for a comma, which is one more than a full list needs.
// The assertion below rests on this sum, so a new or longer class name that no longer fits stops
// the build.
constexpr size_t every_name_size = [] {
    size_t size = 0;
    for (const std::string_view name : cell_class_names) size += name.size() + 1;
    return size;
}();
static_assert(every_name_size <= std::tuple_size<decltype(ClassList::text)>::value, "a class list holds every name");

// Saturates instead of wrapping, so a huge digit count can't come out as a small one and pass a
// precision limit.
uint32_t clamp_u32(uint64_t value) noexcept { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

// A plain point number ([+-] digits . digits, the commonest float and
// Decimal cells): its integer digits are those before the point from the
// first non-zero one, its scale the digits after it; false for any other text.
bool note_plain_point_number(ColumnFacts& facts, std::string_view text) noexcept {
    // Skips one sign and then the leading zeros, which are not integer digits. For "-0012.50"
    // integer_start is 3 and the point is at 5, giving 2 integer digits and scale 2.
    size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    while (i < text.size() && text[i] == '0') ++i;
    const size_t integer_start = i;
    while (i < text.size() && is_digit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size() || text[i] != '.') return false;
    const size_t point = i;
    for (++i; i < text.size(); ++i)
        if (!is_digit(static_cast<unsigned char>(text[i]))) return false;
    // Looks at the character before the point in the whole text, not from integer_start, because
    // the zero of "0." has been skipped but still counts as a digit. "+." has a digit on neither
    // side and is refused.
    const bool digit_before = point > 0 && is_digit(static_cast<unsigned char>(text[point - 1]));
    const bool digit_after = point + 1 < text.size();  // all digits, as checked
    if (!digit_before && !digit_after) return false;   // a point alone is no number
    // Facts change only from here on, after every check has passed, so the caller can try another
    // reader after a false without undoing anything.
    facts.max_integer_digits = std::max(facts.max_integer_digits, clamp_u32(point - integer_start));
    facts.max_scale = std::max(facts.max_scale, clamp_u32(text.size() - point - 1));
    return true;
}

void note_decimal_text(ColumnFacts& facts, std::string_view text) noexcept {
    if (note_plain_point_number(facts, text)) return;
    const DecimalText number = read_decimal_text(text);
    // An unreadable text clears the flag for the whole column and leaves the two maxima alone, as
    // it has no digits to measure.
    if (!number.readable) {
        facts.numbers_read_as_decimals = false;
        return;
    }
    facts.max_integer_digits = std::max(facts.max_integer_digits, decimal_integer_digits(number));
    facts.max_scale = std::max(facts.max_scale, decimal_scale(number));
}

// An int cell's text is [+-] digits. Up to 15 digits it fits int64 and is
// exact in a double; only its significant digits are news.
void note_int(ColumnFacts& facts, std::string_view text) noexcept {
    const size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // The length is taken without the sign but with leading zeros, so a short number padded past
    // 15 characters takes the longer way below. "-0042" stays here and counts 2 digits; "0" counts
    // none.
    if (text.size() - sign <= 15) {
        size_t first = sign;
        while (first < text.size() && text[first] == '0') ++first;
        const auto digits = static_cast<uint32_t>(text.size() - first);
        facts.int_max_digits = std::max(facts.int_max_digits, digits);
        facts.max_integer_digits = std::max(facts.max_integer_digits, digits);
        return;
    }
    const IntText number = read_int_text(text);
    if (!int_fits_int64(number)) facts.ints_fit_int64 = false;
    // fits_u64 is tested first, so the magnitude is compared only for a number that fits 64 bits.
    // The limit is on the magnitude, hence the same for both signs.
    if (!number.fits_u64 || number.magnitude > double_exact_limit) facts.ints_exact_in_double = false;
    const uint32_t digits = clamp_u32(number.significant);
    facts.int_max_digits = std::max(facts.int_max_digits, digits);
    facts.max_integer_digits = std::max(facts.max_integer_digits, digits);
}

}  // namespace

// The caller has already counted the cell; only facts about its value are added here. Numbers are
// read without their quotes, while a time cell goes to decide_type as it stands.
void note_value(ColumnFacts& facts, std::string_view cell, CellClass cls, uint8_t layout) noexcept {
    switch (cls) {
        case CellClass::int_value: note_int(facts, unquoted(cell)); break;
        case CellClass::float_value:
        case CellClass::decimal_value: note_decimal_text(facts, unquoted(cell)); break;
        case CellClass::time_value: {
            // A known layout without an offset leaves times_at_utc as it is, which spares the full
            // decision. With no_layout nothing is known of the offset, so the cell must be decided
            // again.
            if (layout != no_layout && !layout_carries_offset(layout)) break;
            const TypeDecision decision = decide_type(cell);
            // A cell that does not come back as a time also clears the flag, since its offset
            // can't be vouched for.
            if (decision.kind != ValueKind::time || decision.scan.parts.offset != 0) facts.times_at_utc = false;
            break;
        }
        default: break;
    }
}

// Sums, logical ands and maxima give the same result in any order, and merging a fresh ColumnFacts
// changes nothing. A new field needs a line here and a starting value that is neutral in the same
// way.
void merge(ColumnFacts& into, const ColumnFacts& from) noexcept {
    for (size_t i = 0; i < cell_class_count; ++i) into.counts[i] += from.counts[i];
    into.ints_fit_int64 = into.ints_fit_int64 && from.ints_fit_int64;
    into.ints_exact_in_double = into.ints_exact_in_double && from.ints_exact_in_double;
    into.int_max_digits = std::max(into.int_max_digits, from.int_max_digits);
    into.numbers_read_as_decimals = into.numbers_read_as_decimals && from.numbers_read_as_decimals;
    into.max_integer_digits = std::max(into.max_integer_digits, from.max_integer_digits);
    into.max_scale = std::max(into.max_scale, from.max_scale);
    into.times_at_utc = into.times_at_utc && from.times_at_utc;
}

ClassList class_list(const ColumnFacts& facts) noexcept {
    ClassList list;
    for (size_t i = 0; i < cell_class_count; ++i) {
        if (facts.counts[i] == 0 || static_cast<CellClass>(i) == CellClass::none_value) continue;
        const std::string_view name = cell_class_names[i];
        // The comma goes before every name but the first, so none trails. The copies need no
        // bounds check because the static_assert above covers the case of all classes present.
        if (list.size != 0) list.text[list.size++] = ',';
        std::memcpy(list.text.data() + list.size, name.data(), name.size());
        list.size += name.size();
    }
    return list;
}

}  // namespace morvane
