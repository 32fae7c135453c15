// The column facts (note, merge) and the verdict table of typed loading, the
// Decimal reading of number texts, and the type names.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "arrow/column_facts.hpp"
#include "arrow/column_type.hpp"
#include "arrow/column_verdict.hpp"
#include "arrow/decimal_text.hpp"

using namespace morvane;

namespace {

// Runs each cell through classify_cell and note under default rules, so a test sees the facts that
// one scan of the cells in this order would leave. An empty list returns the record untouched.
ColumnFacts facts_of(std::initializer_list<std::string_view> cells) {
    ColumnFacts facts;
    const CellRules rules;
    for (const std::string_view cell : cells) note(facts, cell, classify_cell(cell, rules));
    return facts;
}

ColumnType verdict(std::initializer_list<std::string_view> cells) { return decide_column_type(facts_of(cells)); }

const ColumnType int64_type{ColumnKind::int64, 0, 0};
const ColumnType float64_type{ColumnKind::float64, 0, 0};
const ColumnType string_type{ColumnKind::string, 0, 0};
const ColumnType null_type{ColumnKind::null, 0, 0};

void test_verdict_table() {
    // Nulls (empty cells, null words, empty quotes) take no part.
    CHECK(verdict({}) == null_type);
    // A quoted empty cell and a quoted null word count as nulls too, so a column of nothing else
    // gets the null type rather than text.
    CHECK(verdict({"", "NULL", "none", "''", "\"NA\""}) == null_type);
    // int
    CHECK(verdict({"1", "-42", "", "9223372036854775807", "-9223372036854775808", "\"7\""}) == int64_type);
    // One above the int64 maximum. The column goes straight to 38 digits, although this value
    // needs only 19.
    CHECK(verdict({"9223372036854775808"}) == decimal_type(38, 0));
    // One int outside int64 decides for the whole column; the 1 beside it does not bring int64
    // back.
    CHECK(verdict({"-9223372036854775809", "1"}) == decimal_type(38, 0));
    // Thirty-eight nines are the largest int that still gets a Decimal type; the next line is that
    // value plus one and falls to text.
    CHECK(verdict({"99999999999999999999999999999999999999"}) == decimal_type(38, 0));
    CHECK(verdict({"100000000000000000000000000000000000000"}) == string_type);  // 39 digits
    CHECK(verdict({"0000000000000000000000000000000000000000000000001"}) == int64_type);  // by value
    // float, and float with exact ints
    CHECK(verdict({"1.5", "NA", "-0.25"}) == float64_type);
    // 2^53 is 9007199254740992. Up to it, on both sides of zero, a double holds each int exactly,
    // so ints and floats can share float64. The next line has 2^53 + 1, which a double would
    // round.
    CHECK(verdict({"1.5", "9007199254740992", "-9007199254740992"}) == float64_type);
    CHECK(verdict({"1.5", "9007199254740993"}) == string_type);
    // 10^20 happens to be exact in a double, yet the column is text: an int beyond the limit is
    // refused even where its own value would survive.
    CHECK(verdict({"1.5", "100000000000000000000"}) == string_type);
    // Decimal (point texts longer than 18 bytes), alone or with int and float
    CHECK(verdict({"1234567890.123456789"}) == decimal_type(19, 9));
    // The precision joins the widest parts of different cells: 14 integer digits from
    // 12345678901234 and 9 decimals from the first cell make 23, though no single cell has 23
    // digits.
    CHECK(verdict({"1234567890.123456789", "1.5", "12345678901234"}) == decimal_type(23, 9));
    // The zero before the point counts for nothing, so the 19 decimals are the whole precision.
    CHECK(verdict({"0.0000000000000000001"}) == decimal_type(19, 19));
    CHECK(verdict({"0000000000001.500000"}) == decimal_type(7, 6));       // leading zeros do not count
    // 18 written decimals and an exponent of -5 give scale 23. The 1 moves behind the point, so no
    // integer digit is left to add.
    CHECK(verdict({"1.000000000000000000e-5"}) == decimal_type(23, 23));  // the exponent moves the point
    CHECK(verdict({"1000.000_000_000_000_0e-0"}) == decimal_type(17, 13));  // underscores are dropped
    // 20 integer digits and 20 decimals need 40 digits, more than the 38 a Decimal column can
    // have.
    CHECK(verdict({"12345678901234567890.12345678901234567890"}) == string_type);  // 40 digits
    // Beside a Decimal, the float cells have to be readable as Decimals too; one that is not sends
    // the column to text.
    CHECK(verdict({"1234567890.123456789", "1.5xe-3"}) == string_type);  // a float text Decimal() refuses
    CHECK(verdict({"1234567890.123456789", "true"}) == string_type);
    // the one-class rows
    CHECK(verdict({"true", "FALSE", "False"}) == (ColumnType{ColumnKind::boolean, 0, 0}));
    CHECK(verdict({"true", "F"}) == string_type);  // one byte is a character
    CHECK(verdict({"12345678-1234-5678-9abc-def012345678", ""}) == (ColumnType{ColumnKind::uuid, 0, 0}));
    CHECK(verdict({"2021-03-04", "04.03.2021"}) == (ColumnType{ColumnKind::date32, 0, 0}));
    CHECK(verdict({"12:34:56", "12:34:56.789"}) == (ColumnType{ColumnKind::time64_us, 0, 0}));
    // Datetimes without an offset, with one, and with a fraction share a single type, so mixing
    // them does not send the column to text.
    CHECK(verdict({"2021-03-04 05:06:07", "2021-03-04T05:06:07+01:00", "2021-03-04 05:06:07.250"}) ==
          (ColumnType{ColumnKind::timestamp_us_utc, 0, 0}));
    CHECK(verdict({"2021-03-04 05:06:07.250"}) == (ColumnType{ColumnKind::timestamp_us_utc, 0, 0}));
    // everything else is text
    CHECK(verdict({"hello"}) == string_type);
    // An address has a class of its own, as test_class_list shows, but no column type, so it is
    // loaded as text.
    CHECK(verdict({"192.168.0.1"}) == string_type);
    // A date is not widened to a datetime: the mix is text.
    CHECK(verdict({"2021-03-04", "2021-03-04 05:06:07"}) == string_type);
    CHECK(verdict({"1", "true"}) == string_type);
    CHECK(verdict({"12:34:56", "2021-03-04"}) == string_type);
    CHECK(verdict({"1.e-"}) == float64_type);            // a float: strtod reads "1."
    CHECK(verdict({"1.5e-99999"}) == string_type);       // IndexError
    CHECK(verdict({"1", std::string_view("\xff\xfe", 2)}) == string_type);  // UnicodeDecodeError
}

void test_facts_of_values() {
    // The first cell sits on the limit of exact doubles and has 16 digits. The sign, the leading
    // zeros of +00012 and the quotes around 5 add no digits.
    const ColumnFacts ints = facts_of({"-9007199254740992", "+00012", "'5'"});
    CHECK(ints.counts[static_cast<size_t>(CellClass::int_value)] == 3);
    CHECK(ints.ints_fit_int64 && ints.ints_exact_in_double);
    CHECK_EQ(ints.int_max_digits, 16u);
    // Ints feed the integer digits shared with the point numbers as well, which is how a long int
    // can widen a Decimal column.
    CHECK_EQ(ints.max_integer_digits, 16u);
    CHECK_EQ(ints.max_scale, 0u);
    CHECK(!facts_of({"9007199254740993"}).ints_exact_in_double);
    CHECK(facts_of({"9007199254740993"}).ints_fit_int64);
    CHECK(!facts_of({"-9223372036854775809"}).ints_fit_int64);
    // The two maxima come from different cells: 12.50 has the 2 integer digits, while 1.5e-3 is
    // 0.0015 and has the 4 decimals.
    const ColumnFacts numbers = facts_of({"12.50", "\"0.125\"", "1.5e-3"});
    CHECK_EQ(numbers.max_integer_digits, 2u);
    CHECK_EQ(numbers.max_scale, 4u);
    CHECK(numbers.numbers_read_as_decimals);
    CHECK(!facts_of({"1.5xe-3"}).numbers_read_as_decimals);
    CHECK(facts_of({"12:34:56"}).times_at_utc);
}

void test_merge_is_order_free() {
    // The cells mix nulls, ints, floats, a Decimal, a date and plain text, so counts, digit maxima
    // and flags all have something to carry across a split.
    const std::vector<std::string_view> cells = {"1", "", "1.25", "123456789012.1234567", "x", "99999999999",
                                                 "-5", "NA", "2021-03-04", "0.5"};
    ColumnFacts whole;
    const CellRules rules;
    for (const auto cell : cells) note(whole, cell, classify_cell(cell, rules));
    // The first and last splits leave one side empty, so merging with an untouched record must
    // change nothing.
    for (size_t split = 0; split <= cells.size(); ++split) {
        ColumnFacts left, right;
        for (size_t i = 0; i < cells.size(); ++i) note(i < split ? left : right, cells[i], classify_cell(cells[i], rules));
        // Copies, because merge changes its first argument and both orders have to start from the
        // same two halves.
        ColumnFacts forward = left, backward = right;
        merge(forward, right);
        merge(backward, left);
        for (const ColumnFacts* merged : {&forward, &backward}) {
            CHECK(merged->counts == whole.counts);
            CHECK(merged->ints_fit_int64 == whole.ints_fit_int64);
            CHECK(merged->ints_exact_in_double == whole.ints_exact_in_double);
            CHECK(merged->int_max_digits == whole.int_max_digits);
            CHECK(merged->numbers_read_as_decimals == whole.numbers_read_as_decimals);
            CHECK(merged->max_integer_digits == whole.max_integer_digits);
            CHECK(merged->max_scale == whole.max_scale);
            CHECK(merged->times_at_utc == whole.times_at_utc);
            CHECK(decide_column_type(*merged) == decide_column_type(whole));
        }
    }
}

void test_class_list() {
    // The names do not follow the order of the cells: x comes before 1.5, yet float is listed
    // before str. The empty cell adds no name.
    CHECK(class_list(facts_of({"1", "", "x", "1.5", "192.168.0.1"})).view() == "int,float,str,ipaddress.IPv4Address");
    CHECK(class_list(facts_of({"", "NULL"})).view().empty());
    // With every class counted the list is at its longest, and it must still leave at least one
    // byte of the fixed text unused.
    ColumnFacts every;
    for (auto& count : every.counts) count = 1;
    CHECK(class_list(every).size < class_list(every).text.size());
}

void test_decimal_text() {
    // The digit counts are those after the exponent has moved the point: 1.5e-3 is 0.0015, with 0
    // integer digits and scale 4, and 1.5e+2 is 150, with 3 and 0.
    struct Case {
        std::string_view text;
        bool readable;
        uint32_t integer_digits, scale;
    };
    // clang-format off
    const Case cases[] = {
        {"0012.50", true, 2, 2}, {"1.5e-3", true, 0, 4}, {"-0.000", true, 0, 3}, {"12", true, 2, 0},
        {"1_2.3_4", true, 2, 2}, {"_-1.5", true, 1, 1}, {"1.", true, 1, 0}, {".5", true, 0, 1},
        {"1.5E-2", true, 0, 3}, {"1.5e-0", true, 1, 1}, {"123.4e-2", true, 1, 3}, {"1.5e+2", true, 3, 0},
        {"1.5xe-3", false, 0, 0}, {".", false, 0, 0}, {"-", false, 0, 0}, {"1.e-", false, 0, 0},
        {"1.5e-99999999999999999999", false, 0, 0}, {"1.5\xc2\xb2", false, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const DecimalText number = read_decimal_text(c.text);
        CHECK_EQ(number.readable, c.readable);
        // The counts are compared for readable texts alone; the zeros in the other rows are
        // fillers.
        if (!c.readable) continue;
        CHECK_EQ(decimal_integer_digits(number), c.integer_digits);
        CHECK_EQ(decimal_scale(number), c.scale);
    }
    Int128 value = 0;
    // The value comes back as an integer at the asked scale: 12.5 at scale 2 is 1250. The numbers
    // before value are the precision and that scale.
    CHECK(decimal_unscaled(read_decimal_text("12.5"), 5, 2, value) && value == 1250);
    CHECK(decimal_unscaled(read_decimal_text("-12.500"), 5, 1, value) && value == -125);  // trailing zeros drop
    CHECK(!decimal_unscaled(read_decimal_text("12.55"), 5, 1, value));                    // a digit would be lost
    CHECK(!decimal_unscaled(read_decimal_text("1234.5"), 4, 1, value));                   // five digits
    CHECK(decimal_unscaled(read_decimal_text("1.5e-3"), 4, 4, value) && value == 15);
    CHECK(decimal_unscaled(read_decimal_text("0.000"), 1, 0, value) && value == 0);
    CHECK(decimal_unscaled(read_decimal_text("99999999999999999999999999999999999999"), 38, 0, value));
    // 10^38 is too large for an integer literal, so it is built by multiplication. It still fits a
    // signed 128-bit integer, whose maximum is about 1.7 * 10^38.
    Int128 largest = 1;
    for (int i = 0; i < 38; ++i) largest *= 10;
    // Reads the value left by the 38-nines call above, so no other conversion may come between
    // them.
    CHECK(value == largest - 1);
    // Scale 1 would append a zero and make 39 digits.
    CHECK(!decimal_unscaled(read_decimal_text("99999999999999999999999999999999999999"), 38, 1, value));
}

void test_type_names() {
    char name[32];
    const ColumnType types[] = {null_type, int64_type, float64_type, string_type, decimal_type(38, 0),
                                decimal_type(7, 3), ColumnType{ColumnKind::boolean, 0, 0},
                                ColumnType{ColumnKind::uuid, 0, 0}, ColumnType{ColumnKind::date32, 0, 0},
                                ColumnType{ColumnKind::time64_us, 0, 0}, ColumnType{ColumnKind::timestamp_us_utc, 0, 0}};
    for (const ColumnType& type : types) {
        // The name is used through the returned size, never as a terminated string, and the same
        // buffer serves each type in turn.
        const size_t size = column_type_name(type, name);
        ColumnType parsed;
        CHECK(parse_column_type(std::string_view(name, size), parsed));
        CHECK(parsed == type);
    }
    CHECK(std::string_view(name, column_type_name(decimal_type(7, 3), name)) == "decimal128(7, 3)");
    ColumnType parsed;
    // The parser also takes the form without a space after the comma, which column_type_name does
    // not write.
    CHECK(parse_column_type("decimal128(10,2)", parsed) && parsed == decimal_type(10, 2));
    // Refused are a precision outside 1 to 38, a scale above the precision, a missing scale or
    // bracket, a wrong case, an unknown name and the empty text.
    for (const std::string_view bad : {"decimal128(39, 0)", "decimal128(0, 0)", "decimal128(5, 6)", "decimal128(5)",
                                       "int", "decimal128(1,1", "Int64", ""})
        CHECK(!parse_column_type(bad, parsed));
}

}  // namespace

int main() {
    test_verdict_table();
    test_facts_of_values();
    test_merge_is_order_free();
    test_class_list();
    test_decimal_text();
    test_type_names();
    return check::report("arrow_verdict");
}
