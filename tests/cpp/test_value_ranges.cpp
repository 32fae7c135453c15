// The value ranges against sorts of the same values by plain restatements of
// Python's order (ints and Decimals as canonical texts, doubles by their
// bits, dates and instants by era arithmetic), and the same ranges from
// any order of the values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check.hpp"
#include "evaluation/datetime_scan.hpp"
#include "reference_stats.hpp"
#include "stats/decimal_order.hpp"
#include "stats/value_ranges.hpp"

using namespace morvane;
namespace ref = morvane::reference_stats;

namespace {

using check::Random;

// Walks from the back and swaps each item with one at or before it, which may be itself. The draws
// come from the seeded generator, so a failing order can be repeated.
template <class T>
void shuffle(std::vector<T>& items, Random& random) {
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[random.below(i)]);
}

// Notes every text in the given order and checks that each is accepted. An empty list gives a
// range that holds nothing, which check_int_range uses for merges with an empty side.
IntRange int_range(const std::vector<std::string>& texts) {
    IntRange range;
    for (const std::string& text : texts) CHECK(note_integer(range, text));
    return range;
}

// Checks that the ends found by note_integer and merge are those of a sort, for the given order
// first and then for shuffled ones. Ends are compared in canonical form, so it does not matter
// which of "0", "-0" and "+0" the sort puts first.
void check_int_range(const std::vector<std::string>& texts, Random& random) {
    std::vector<std::string> sorted = texts;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return ref::int_sort_key(a) < ref::int_sort_key(b); });
    std::vector<std::string> order = texts;
    for (int round = 0; round < 3; ++round) {
        const IntRange range = int_range(order);
        CHECK_EQ(integer_text(range.low), ref::canonical_int(sorted.front()));
        CHECK_EQ(integer_text(range.high), ref::canonical_int(sorted.back()));
        // Two halves merged, either way round.
        const size_t half = order.size() / 2;
        // With a single text half is 0, so this range stays empty and the merge has to take both
        // ends from the second one.
        IntRange first = int_range({order.begin(), order.begin() + static_cast<std::ptrdiff_t>(half)});
        const IntRange second = int_range({order.begin() + static_cast<std::ptrdiff_t>(half), order.end()});
        merge(first, second);
        CHECK_EQ(integer_text(first.low), ref::canonical_int(sorted.front()));
        CHECK_EQ(integer_text(first.high), ref::canonical_int(sorted.back()));
        shuffle(order, random);
    }
}

void test_int_ranges() {
    Random random{11};
    // nines18 is 10^18 - 1 and one19 is 10^18, neighbours in value with 18 and 19 digits.
    const std::string nines17(17, '9'), nines18(18, '9'), one19 = "1" + std::string(18, '0');
    // Around the line between the 64-bit values and the digit texts.
    check_int_range({"5", "-5", "0", "-0", "+0", "007", "-007"}, random);
    check_int_range({nines18, one19, "-" + nines18, "-" + one19, nines17}, random);
    // The middle text is a minus sign and nineteen nines, below the smallest signed 64-bit value,
    // so it must be the low end although the first text has as many digits.
    check_int_range({"-" + one19, "-" + nines18 + "9", "3"}, random);
    // Three spellings of 10^18: leading zeros and a plus sign must not count as digits when
    // lengths are compared.
    check_int_range({"0000" + one19, "+" + one19, one19}, random);
    // Both long texts have 4300 digits. The negative one has the larger magnitude and must still
    // be the low end, so the comparison has to turn round for negative values.
    check_int_range({"-" + std::string(4300, '9'), std::string(4299, '9') + "8", "12"}, random);
    // These are 10^40, 10^40 + 1 and 10^40 - 1. The last has 40 digits against 41 and is the low
    // end although its text starts with 9; the other two differ only in their last digit.
    check_int_range({"1" + std::string(40, '0'), "1" + std::string(39, '0') + "1", "9" + std::string(39, '9')}, random);
    // Long lists of random integer texts of 1 to 45 digits with signs and
    // leading zeros.
    for (int list = 0; list < 300; ++list) {
        std::vector<std::string> texts;
        const size_t count = 1 + random.below(40);
        for (size_t i = 0; i < count; ++i) {
            std::string text;
            const size_t sign = random.below(4);
            if (sign == 1) text += '-';
            if (sign == 2) text += '+';
            text += std::string(random.below(3) == 0 ? random.below(4) : 0, '0');
            // Half of the draws stop at 20 digits, so that many values fall near the change from
            // 18 to 19 digits; the others go up to 45.
            const size_t digits = 1 + random.below(random.below(2) == 0 ? 20 : 45);
            for (size_t d = 0; d < digits; ++d) text += static_cast<char>('0' + random.below(10));
            texts.push_back(text);
        }
        check_int_range(texts, random);
    }
    // Refused texts must leave the range untouched, so after all three it still holds nothing.
    IntRange range;
    CHECK(!note_integer(range, ""));
    CHECK(!note_integer(range, "-"));
    CHECK(!note_integer(range, "1.5"));
    CHECK(!range.any);
}

void test_float_ranges() {
    // -0.0 is below 0.0 whatever the order; doubles sort by their bits.
    for (const bool negative_first : {true, false}) {
        FloatRange range;
        note_float(range, negative_first ? -0.0 : 0.0);
        note_float(range, negative_first ? 0.0 : -0.0);
        CHECK(std::signbit(range.low) && !std::signbit(range.high));
    }
    // A NaN has no place in the order, so noting one must not even mark the range as holding a
    // value.
    FloatRange with_nan;
    note_float(with_nan, std::nan(""));
    CHECK(!with_nan.any);
    Random random{5};
    std::vector<double> values = {-0.0, 0.0, 1e-300, -1e-300, 1.5, -1.5, 1.7976931348623157e308, -2.5};
    for (int i = 0; i < 2000; ++i) {
        // Magnitudes run from 0 to 99.999 in steps of a thousandth, so 2000 draws can repeat
        // values.
        const double magnitude = static_cast<double>(random.next() % 100000) / 1000.0;
        values.push_back(random.below(2) == 0 ? -magnitude : magnitude);
    }
    for (int round = 0; round < 20; ++round) {
        shuffle(values, random);
        const size_t count = 1 + random.below(values.size());
        FloatRange whole, first, second;
        for (size_t i = 0; i < count; ++i) note_float(whole, values[i]);
        // Every third value goes to one range and the others to the second. With a count of 1 the
        // second is empty, and the merge must then copy both ends.
        for (size_t i = 0; i < count; ++i) note_float(i % 3 == 0 ? first : second, values[i]);
        merge(second, first);
        // Plain < takes -0.0 and 0.0 as equal and would leave either one as the end, so the
        // reference compares by sort key and the results by their bits.
        const auto by_bits = [](double a, double b) { return ref::float_sort_key(a) < ref::float_sort_key(b); };
        const double low = *std::min_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), by_bits);
        const double high = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), by_bits);
        CHECK(ref::same_bits(whole.low, low) && ref::same_bits(whole.high, high));
        CHECK(ref::same_bits(second.low, low) && ref::same_bits(second.high, high));
    }
}

// Reads both texts and compares them. The readings hold positions within their texts, so
// compare_decimal needs each text together with its own reading.
int decimal_order(const std::string& a, const std::string& b) {
    DecimalReading ra, rb;
    CHECK(read_decimal(a, ra));
    CHECK(read_decimal(b, rb));
    return compare_decimal(a, ra, b, rb);
}

void test_decimal_order() {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // The order is the sign of a against b. "1.2345e2" is 123.45 and so below 123.451. The huge
    // exponents must be compared as numbers, since the values cannot be written out:
    // 1e100000000000000000 has an exponent one above that of 9e99999999999999999 and wins despite
    // its smaller digit.
    const Case cases[] = {
        {"1.50", "1.5", 0},
        {"-0.0", "0", 0},
        {"+0.000e-5", "-0", 0},
        {"1_000.5", "1000.50", 0},
        {"100", "1e2", 0},
        {"100", "1E+2", 0},
        {"0.001", "1e-3", 0},
        {"000123.4500", "1.2345e2", 0},
        {"1.2345e2", "123.451", -1},
        {"9.99", "10", -1},
        {"-9.99", "-10", 1},
        {"-1", "0", -1},
        {".5", "0.49999999999999999999", 1},
        {"1e-1000000000000000", "0", 1},
        {"-1e-1000000000000000", "0", -1},
        {"1e100000000000000000", "9e99999999999999999", 1},
        {"12345678901234567890.1", "12345678901234567890.10000", 0},
        {"12345678901234567890.1", "12345678901234567890.09", 1},
        {"_1_._5_e_-_1", "0.15", 0},
    };
    for (const Case& c : cases) {
        CHECK_EQ(decimal_order(c.a, c.b), c.order);
        // Swapping the sides must negate the result, and equal values must give 0 both ways.
        CHECK_EQ(decimal_order(c.b, c.a), -c.order);
    }
    // The one-pass reading of plain texts agrees with the general reading,
    // which a trailing underscore (dropped by Decimal()) forces.
    check::for_each_text("0.5-+", 1, 6, [](const std::string& text) {
        DecimalReading plain, general;
        const bool read = read_decimal(text, plain);
        // Both readings must accept or refuse the same texts; for a refused text the fields are
        // not compared.
        CHECK_EQ(read_decimal(text + "_", general), read);
        if (!read) return;
        CHECK(!plain.underscores && general.underscores);
        CHECK_EQ(plain.negative, general.negative);
        CHECK_EQ(plain.zero, general.zero);
        // For a zero only the sign and the zero flag are compared; the digit positions checked
        // below matter for other values.
        if (plain.zero) return;
        CHECK_EQ(plain.adjusted, general.adjusted);
        CHECK_EQ(plain.first_digit, general.first_digit);
        // No point: at the mantissa's end, which the underscore moves.
        CHECK_EQ(plain.point == plain.mantissa_end, general.point == general.mantissa_end);
        if (plain.point != plain.mantissa_end) CHECK_EQ(plain.point, general.point);
    });
    DecimalReading reading;
    // One text for each way to fail: no digits at all, an exponent without digits, stray
    // characters, a second point, a fractional exponent, an exponent without a mantissa and a
    // doubled sign.
    for (const char* refused : {"", ".", "-", "1e", "1e-", "1.5x", "1.2.3", "1e5.5", "e5", "--1"})
        CHECK(!read_decimal(refused, reading));
    // Equal values are ordered by their texts, whatever the order they come in.
    for (const bool short_first : {true, false}) {
        // Breaking ties by text makes the kept spelling independent of how the values were split
        // and merged. "1.5" is a prefix of "1.50" and so comes first.
        DecimalRange range;
        CHECK(note_decimal(range, short_first ? "1.5" : "1.50"));
        CHECK(note_decimal(range, short_first ? "1.50" : "1.5"));
        CHECK_EQ(range.low.text, "1.5");
        CHECK_EQ(range.high.text, "1.50");
    }
}

// Random Decimal texts of the forms the number pattern lets through (a point,
// underscores after it, an "e-" exponent) and a few more, against the sort
// by canonical form.
void test_decimal_ranges_against_a_sort() {
    Random random{99};
    for (int list = 0; list < 400; ++list) {
        std::vector<std::string> texts;
        const size_t count = 1 + random.below(30);
        for (size_t i = 0; i < count; ++i) {
            std::string text;
            const size_t sign = random.below(4);
            if (sign == 1) text += '-';
            if (sign == 2) text += '+';
            const size_t before = random.below(6);
            // A third of the digits are only 0 or 1, which gives more leading zeros and more
            // near-equal values than even draws would.
            for (size_t d = 0; d < before; ++d) text += static_cast<char>('0' + random.below(random.below(3) == 0 ? 2 : 10));
            text += '.';
            // Without digits before the point at least one must follow it, since a lone "." is
            // refused by read_decimal.
            const size_t after = (before == 0 ? 1 : 0) + random.below(25);
            const bool underscores = random.below(4) == 0;
            for (size_t d = 0; d < after; ++d) {
                text += static_cast<char>('0' + random.below(random.below(3) == 0 ? 2 : 10));
                if (underscores && random.below(4) == 0) text += '_';
            }
            if (random.below(3) == 0) {
                text += random.below(2) == 0 ? "e-" : "E+";
                text += std::to_string(random.below(random.below(2) == 0 ? 4 : 40));
            }
            texts.push_back(text);
        }
        std::vector<std::string> sorted = texts;
        // The ends are compared below as exact texts, so this order must also decide between equal
        // values by their texts, as note_decimal does.
        std::sort(sorted.begin(), sorted.end(), ref::decimal_below);
        for (int round = 0; round < 2; ++round) {
            DecimalRange whole, first;
            // Texts at even positions go to first and the others to whole. A list of one text
            // therefore merges into an empty range.
            for (size_t i = 0; i < texts.size(); ++i) CHECK(note_decimal(i % 2 == 0 ? first : whole, texts[i]));
            merge(whole, first);
            CHECK_EQ(whole.low.text, sorted.front());
            CHECK_EQ(whole.high.text, sorted.back());
            shuffle(texts, random);
        }
    }
}

// sign: 0 any, 1 negative, 2 positive.
std::string plain_number(Random& random, size_t fraction_digits, size_t sign = 0) {
    const bool negative = sign == 1 || (sign == 0 && random.below(3) == 0);
    std::string text = negative ? "-" : (random.below(8) == 0 ? "+" : "");
    text += std::to_string(random.below(4) == 0 ? random.below(3) : random.below(2000));
    text += '.';
    for (size_t d = 0; d < fraction_digits; ++d) text += static_cast<char>('0' + random.below(random.below(4) == 0 ? 1 : 10));
    return text;
}

// The shortcuts that tell a cell inside a range answer true only for values
// strictly inside (by the plain restatements), and for most of a column.
void test_inside_shortcuts() {
    Random random{555};
    size_t floats_inside = 0, decimals_inside = 0, rounds = 0;
    for (int list = 0; list < 300; ++list) {
        FloatRange floats;
        DecimalRange decimals;
        std::vector<std::string> float_texts, decimal_texts;
        const size_t count = 1 + random.below(6);
        // With one sign the range does not span zero, so for negative ranges the shortcut has to
        // handle ends whose magnitudes run the other way.
        const size_t sign = random.below(3);  // ranges of both signs, or of one
        for (size_t i = 0; i < count; ++i) {
            float_texts.push_back(plain_number(random, random.below(6), sign));
            decimal_texts.push_back(plain_number(random, 15 + random.below(8), sign));
            // An exponent of 0 to 2 places makes some range ends differ in form from the probes,
            // which are all without one.
            if (random.below(5) == 0) decimal_texts.back() += "e-" + std::to_string(random.below(3));
            note_float(floats, std::strtod(float_texts.back().c_str(), nullptr));
            CHECK(note_decimal(decimals, decimal_texts.back()));
        }
        for (int probe = 0; probe < 200; ++probe, ++rounds) {
            const std::string f = plain_number(random, random.below(6));
            const double value = std::strtod(f.c_str(), nullptr);
            if (float_inside(floats, f)) {
                ++floats_inside;
                // Strictly inside: a value equal to an end must not be told inside, even where it
                // is written differently.
                CHECK(value > floats.low && value < floats.high);
            }
            const std::string d = plain_number(random, 15 + random.below(8));
            if (decimal_inside(decimals, d)) {
                ++decimals_inside;
                CHECK(ref::decimal_below(decimals.low.text, d) && ref::decimal_below(d, decimals.high.text));
                // decimal_below puts equal values in the order of their texts, so "5.50" passes as
                // above "5.5". Requiring another canonical form than the low end's rules that out.
                CHECK(ref::canonical_decimal(d).digits != ref::canonical_decimal(decimals.low.text).digits ||
                      ref::canonical_decimal(d).exponent != ref::canonical_decimal(decimals.low.text).exponent ||
                      ref::canonical_decimal(d).sign != ref::canonical_decimal(decimals.low.text).sign);
            }
        }
    }
    // Answering false is always allowed, so a shortcut that never answers true would pass the
    // checks above. More than a fifth of the 60000 probes must be told inside for each kind.
    CHECK(floats_inside > rounds / 5 && decimals_inside > rounds / 5);
    // At the ends: a value equal to an end (in another form) or past it is
    // not told inside; one within an end's integer but past its digits is.
    const std::string zeros = "0000000000000000000";
    // With a minus sign the ends change places, -9 low and -5.5 high, yet the same two texts lie
    // inside: 5.6, which shares its integer part with an end, and 7.3.
    for (const std::string sign : {"-", "", "+"}) {
        DecimalRange ends;
        CHECK(note_decimal(ends, sign + "5.5" + zeros));
        CHECK(note_decimal(ends, sign + "9." + zeros));
        for (const std::string& text : {sign + "5.2" + zeros, sign + "5.6" + zeros, sign + "7.3" + zeros,
                                        sign + "9.0" + zeros, sign + "5.50" + zeros, sign + "9.1" + zeros})
            CHECK_EQ(decimal_inside(ends, text), text == sign + "7.3" + zeros || text == sign + "5.6" + zeros);
    }
    // Values within one integer are told apart down to the 15th digit after
    // the point: the range's scale follows its larger bound.
    DecimalRange fractions;
    CHECK(note_decimal(fractions, "0.0000250000000000000"));
    CHECK(note_decimal(fractions, "0.9997100000000000000"));
    CHECK_EQ(fractions.scale, 15);
    // The first text is one unit of the 15th digit above the low end. The third, cut to 15 digits,
    // is 0.999709999999999, still one unit below the high end's 0.999710000000000.
    for (const char* text : {"0.000025000000001", "0.5", "0.99970999999999999999", "+0.1234567890123456789"})
        CHECK(decimal_inside(fractions, text));
    // The first five equal an end or lie outside, and "-0.5" is below the range. "0.5e0" and
    // "0.5_0" are inside by value, but their form is not plain, so the shortcut leaves them to the
    // full comparison.
    for (const char* text : {"0.0000250000000000000", "0.000025", "0.00002499999999999999", "0.99971", "1.5",
                             "-0.5", "0.5e0", "0.5_0"})
        CHECK(!decimal_inside(fractions, text));
    // The larger high end lowers the scale to 4 digits. "123456789012.50001" then has the same
    // leading digits as the end, .5000, so it is not told although it is smaller.
    CHECK(note_decimal(fractions, "123456789012.50005"));
    CHECK_EQ(fractions.scale, 4);
    CHECK(decimal_inside(fractions, "123456789012.4999"));
    CHECK(!decimal_inside(fractions, "123456789012.50001"));  // inside, but not told at this scale
    // With 19 integer digits the high end gets no bracket, so even 7.5, plainly between the ends,
    // is not told inside.
    CHECK(note_decimal(fractions, "1234567890123456789.5"));
    CHECK_EQ(fractions.scale, 0);
    CHECK(!fractions.high.bracketed);
    CHECK(!decimal_inside(fractions, "7.5"));
    // Not plain, or past 15 integer digits: not told.
    FloatRange wide;
    note_float(wide, -1e300);
    note_float(wide, 1e300);
    // By value every number here lies within the range, so false can only come from the form: no
    // point, an exponent, no digits or too many integer digits.
    for (const char* text : {"5", "5e-3", "1.5e-3", "1.5xe-3", "1234567890123456.5", "", ".", "-.",
                             "123456789012345678901234567890.5"})
        CHECK(!float_inside(wide, text));
    // Fifteen integer digits are still told; the text with sixteen above is not.
    CHECK(float_inside(wide, "123456789012345.5"));
}

void test_date_ordinals() {
    // date(1, 1, 1).toordinal() == 1, date(1970, 1, 1) == 719163,
    // date(9999, 12, 31) == 3652059; each day one more than the day before.
    CHECK_EQ(date_ordinal(1, 1, 1), 1);
    CHECK_EQ(date_ordinal(1970, 1, 1), 719163);
    CHECK_EQ(date_ordinal(9999, 12, 31), 3652059);
    const unsigned days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Raised before each comparison, so 1 January of year 1 is compared with 1 and every later day
    // with one more, across all month ends and leap years.
    int64_t expected = 0;
    for (unsigned year = 1; year <= 9999; ++year) {
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        for (unsigned month = 1; month <= 12; ++month) {
            const unsigned days = days_in[month - 1] + (month == 2 && leap ? 1 : 0);
            for (unsigned day = 1; day <= days; ++day) {
                ++expected;
                if (date_ordinal(year, month, day) != expected) {
                    // Reports the first wrong day and stops, since one error would otherwise
                    // repeat for up to millions of later days.
                    CHECK_EQ(date_ordinal(year, month, day), expected);
                    return;
                }
                // The first days of January, June and November are also compared with the separate
                // era arithmetic, which counts from 1970.
                if (day == 1 && month % 5 == 1)
                    CHECK_EQ(date_ordinal(year, month, day) - 719163, ref::days_since_1970(year, month, day));
            }
        }
    }
}

// Reads a text that the test expects to be valid, and checks that it is before handing out its
// parts.
DateTimeParts parts_of(std::string_view text) {
    const DateTimeScan scan = scan_datetime(text);
    CHECK(scan.kind != DateTimeKind::none && datetime_fields_valid(scan));
    return scan.parts;
}

// Builds the parts of a time directly, without scanning a text. The offset is in minutes east of
// UTC, so 60 stands for +01:00.
DateTimeParts clock(unsigned hour, unsigned minute, int offset, unsigned microsecond = 0) {
    DateTimeParts parts;
    parts.hour = static_cast<uint16_t>(hour);
    parts.minute = static_cast<uint16_t>(minute);
    parts.offset = static_cast<int16_t>(offset);
    parts.microsecond = microsecond;
    return parts;
}

void test_instants_with_offsets() {
    // Datetimes compare as UTC instants: 10:00+01:00 is 09:00Z.
    DateTimeRange range;
    note_datetime(range, parts_of("2021-03-04T10:00:00+01:00"));
    note_datetime(range, parts_of("2021-03-04T09:30:00Z"));
    note_datetime(range, parts_of("2021-03-04T05:00:00-05:00"));
    // In UTC the three are 09:00, 09:30 and 10:00, so the first is the low end and the last the
    // high end, the reverse of their local clocks.
    CHECK_EQ(range.low.parts.offset, 60);
    CHECK_EQ(range.high.parts.offset, -300);
    // The same instant in other offsets: the lower offset is the smaller.
    for (const bool z_first : {true, false}) {
        DateTimeRange same;
        note_datetime(same, parts_of(z_first ? "2021-03-04T09:00:00Z" : "2021-03-04T10:00:00+01:00"));
        note_datetime(same, parts_of(z_first ? "2021-03-04T10:00:00+01:00" : "2021-03-04T09:00:00Z"));
        CHECK_EQ(same.low.parts.offset, 0);
        CHECK_EQ(same.high.parts.offset, 60);
        CHECK_EQ(same.low.instant, same.high.instant);
    }
    // A plain datetime (".250000") below the datetime_ms of the same instant (".250").
    for (const bool ms_first : {true, false}) {
        DateTimeRange same;
        note_datetime(same, parts_of(ms_first ? "2021-03-04 05:06:07.250" : "2021-03-04 05:06:07.250000"));
        note_datetime(same, parts_of(ms_first ? "2021-03-04 05:06:07.250000" : "2021-03-04 05:06:07.250"));
        // Six fraction digits are held in microsecond and three in millisecond, so these two
        // fields tell which of the equal instants became which end.
        CHECK_EQ(same.low.parts.microsecond, 250000u);
        CHECK_EQ(same.high.parts.millisecond, 250);
    }
    // Across a day boundary, and against the era arithmetic.
    DateTimeRange days;
    note_datetime(days, parts_of("2021-03-05T00:30:00+01:00"));
    note_datetime(days, parts_of("2021-03-04T23:40:00Z"));
    CHECK_EQ(days.low.parts.day, 5);  // 23:30 on the 4th, in UTC
    for (const char* text : {"0001-01-01T00:00:00+23:59", "9999-12-31T23:59:59.999999Z", "2000-02-29 12:00:00.500",
                             "1970-01-01T00:00:00Z", "1969-12-31T23:59:59.999-00:01"}) {
        DateTimeRange one;
        const DateTimeScan scan = scan_datetime(text);
        note_datetime(one, scan.parts);
        // Instants count microseconds from the start of year 1, whose first day has ordinal 1,
        // hence the - 1. Subtracting this value gives microseconds from 1970, as the reference
        // counts them.
        const int64_t unix_epoch = (date_ordinal(1970, 1, 1) - 1) * int64_t{86400000000};
        CHECK_EQ(one.low.instant - unix_epoch, ref::moment_of(scan).instant);
    }
    // Times: aware times compare by their UTC-adjusted clocks, which may fall
    // before midnight or past a day; microseconds decide equal seconds.
    DateTimeRange times;
    note_time(times, clock(0, 30, 60));         // 23:30 the day before, in UTC
    note_time(times, clock(23, 50, -60));       // 00:50 the day after
    note_time(times, clock(12, 0, 0, 5));
    CHECK_EQ(times.low.parts.offset, 60);
    CHECK_EQ(times.high.parts.offset, -60);
    // 00:30 less 60 minutes is -30 minutes, or -1800 seconds. The clock must stay negative:
    // wrapped round to 23:30 it would sort after 12:00.
    CHECK_EQ(times.low.instant, -1800 * int64_t{1000000});
    DateTimeRange micro;
    note_time(micro, clock(12, 0, 0, 7));
    // 13:00 at +01:00 is 12:00 in UTC, the same second as the other time, so 6 microseconds
    // against 7 makes this one the low end.
    note_time(micro, clock(13, 0, 60, 6));
    CHECK_EQ(micro.low.parts.hour, 13);
    // The 3-digit fraction of a time is its milliseconds.
    DateTimeRange fractions;
    note_time(fractions, parts_of("10:00:00.999"));
    note_time(fractions, parts_of("10:00:00.100"));
    CHECK_EQ(fractions.low.parts.millisecond, 100);
    // 999 milliseconds are 999000 microseconds, the unit in which Python holds the fraction.
    CHECK_EQ(python_microsecond(fractions.high.parts), 999000);
}

// Dates, times and datetimes read from the corpus-like texts of every layout,
// in shuffled orders, against a sort by era arithmetic.
void test_moments_against_a_sort() {
    Random random{31};
    const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int list = 0; list < 200; ++list) {
        std::vector<DateTimeScan> scans;
        // Texts that do not scan as valid are dropped, so the loop runs until 25 usable ones are
        // found.
        while (scans.size() < 25) {
            char text[64];
            // Adding 1970 can take the year past 9999; the % 10000 in the formats keeps it to four
            // digits.
            const unsigned year = 1 + static_cast<unsigned>(random.below(random.below(2) == 0 ? 9999 : 60)) + (random.below(2) == 0 ? 1970 : 0);
            const unsigned month = 1 + static_cast<unsigned>(random.below(12)), day = 1 + static_cast<unsigned>(random.below(28));
            const unsigned hour = static_cast<unsigned>(random.below(24)), minute = static_cast<unsigned>(random.below(60));
            const unsigned second = static_cast<unsigned>(random.below(60)), fraction = static_cast<unsigned>(random.below(1000));
            // From -1439 to 1439 minutes, that is -23:59 to +23:59.
            const int offset = static_cast<int>(random.below(2 * 1439 + 1)) - 1439;
            const char sign = offset < 0 ? '-' : '+';
            // The sign is written apart from the magnitude because -30 / 60 is 0 and would lose
            // the minus of "-00:30".
            const unsigned magnitude = static_cast<unsigned>(offset < 0 ? -offset : offset);
            // Cases 0 and 1 write dates, case 2 a time and the others datetimes, with an offset,
            // with milliseconds, or with a month name and an offset.
            switch (random.below(6)) {
                case 0: std::snprintf(text, sizeof text, "%04u-%02u-%02u", year % 10000, month, day); break;
                case 1: std::snprintf(text, sizeof text, "%02u/%02u/%04u", day, month, year % 10000); break;
                case 2: std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", hour, minute, second, fraction); break;
                case 3:
                    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02u:%02u", year % 10000, month, day,
                                  hour, minute, second, sign, magnitude / 60, magnitude % 60);
                    break;
                case 4:
                    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", year % 10000, month, day,
                                  hour, minute, second, fraction);
                    break;
                default:
                    std::snprintf(text, sizeof text, "%02u/%s/%04u:%02u:%02u:%02u %c%02u%02u", day, month_names[month - 1],
                                  year % 10000, hour, minute, second, sign, magnitude / 60, magnitude % 60);
            }
            const DateTimeScan scan = scan_datetime(text);
            if (scan.kind != DateTimeKind::none && datetime_fields_valid(scan)) scans.push_back(scan);
        }
        const DateTimeKind kinds[] = {DateTimeKind::date, DateTimeKind::time, DateTimeKind::datetime};
        for (const DateTimeKind kind : kinds) {
            std::vector<ref::Moment> moments;
            DateTimeRange range, half;
            for (size_t i = 0; i < scans.size(); ++i) {
                if (scans[i].kind != kind) continue;
                // The reference takes its moment from the same scan as the range, so this test is
                // about order alone and not about how a layout such as day/month is read.
                moments.push_back(ref::moment_of(scans[i]));
                // The split goes by position among all the scans, not within the kind, so either
                // side may be empty when the two are merged.
                DateTimeRange& target = i % 2 == 0 ? range : half;
                if (kind == DateTimeKind::date) note_date(target, scans[i].parts);
                if (kind == DateTimeKind::time) note_time(target, scans[i].parts);
                if (kind == DateTimeKind::datetime) note_datetime(target, scans[i].parts);
            }
            merge(range, half);
            CHECK_EQ(range.any, !moments.empty());
            // With no moments min_element would return the end of the list, which must not be
            // dereferenced.
            if (moments.empty()) continue;
            const ref::Moment low = *std::min_element(moments.begin(), moments.end());
            const ref::Moment high = *std::max_element(moments.begin(), moments.end());
            // The parts as written are compared, not only the instants, so ties between equal
            // instants must be settled as in the reference.
            CHECK(ref::same_parts(range.low.parts, low.parts));
            CHECK(ref::same_parts(range.high.parts, high.parts));
        }
    }
}

}  // namespace

int main() {
    test_int_ranges();
    test_float_ranges();
    test_decimal_order();
    test_decimal_ranges_against_a_sort();
    test_inside_shortcuts();
    test_date_ordinals();
    test_instants_with_offsets();
    test_moments_against_a_sort();
    return check::report("test_value_ranges");
}
