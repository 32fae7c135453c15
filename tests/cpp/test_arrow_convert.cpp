// The cell converters of typed loading against hand-checked values (Python's
// own answers for eval_type's values moved into each type), and the UTF-8
// repair against bytes.decode("utf-8", "replace").
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "check.hpp"
#include "arrow/cell_convert.hpp"
#include "arrow/utf8_repair.hpp"

using namespace morvane;

namespace {

const CellRules rules;

bool is_null(const CellValue& value) { return value.status == ConvertStatus::null; }
bool is_refused(const CellValue& value) { return value.status == ConvertStatus::refused; }

// The status is compared first, since the number means something only when there is a value.
// Booleans, dates, times and timestamps are checked through this same integer field.
bool gives_integer(const CellValue& value, int64_t expected) {
    return value.status == ConvertStatus::value && value.integer == expected;
}

// Compares the bits and not the numbers, because -0.0 == 0.0 is true and would hide a wrong sign
// of zero.
bool gives_real(const CellValue& value, double expected) {
    return value.status == ConvertStatus::value && std::memcmp(&value.real, &expected, sizeof(double)) == 0;
}

// Works in two steps, as the column builders' callers of such functions must: ask for the size,
// then write into a buffer of just that size. The two have to agree, or the write would run past
// the end or leave zero bytes behind.
std::string string_of(const CellValue& value) {
    std::string out(string_value_size(value), '\0');
    CHECK_EQ(write_string_value(value, out.data()), out.size());
    return out;
}

std::string repaired(std::string_view text) {
    std::string out(repaired_utf8_size(text), '\0');
    CHECK_EQ(write_repaired_utf8(text, out.data()), out.size());
    return out;
}

void test_nulls_in_every_type() {
    const ColumnType types[] = {{ColumnKind::null, 0, 0}, {ColumnKind::int64, 0, 0}, decimal_type(10, 2), {ColumnKind::float64, 0, 0}, {ColumnKind::boolean, 0, 0}, {ColumnKind::uuid, 0, 0}, {ColumnKind::date32, 0, 0}, {ColumnKind::time64_us, 0, 0}, {ColumnKind::timestamp_us_utc, 0, 0}, {ColumnKind::string, 0, 0}};
    for (const ColumnType& type : types) {
        // Null words count in any mix of case and also inside one pair of matching quotes; a pair
        // of quotes with nothing between them is null too.
        for (const std::string_view cell : {"", "\"\"", "''", "NULL", "none", "'na'", "Undefined"})
            CHECK(is_null(convert_cell(cell, type, rules)));
        // Text is refused by every type but string, and refusal must stay distinct from null, or
        // unreadable cells would silently turn into missing ones.
        if (type.kind != ColumnKind::string) CHECK(is_refused(convert_cell("hello", type, rules)));
    }
    CHECK(is_refused(convert_to_null("1")));
}

void test_int64() {
    CHECK(gives_integer(convert_to_int64("42", rules), 42));
    CHECK(gives_integer(convert_to_int64("-7", rules), -7));
    CHECK(gives_integer(convert_to_int64("'5'", rules), 5));
    CHECK(gives_integer(convert_to_int64("+0000000000000000000000000012", rules), 12));
    CHECK(gives_integer(convert_to_int64("9223372036854775807", rules), INT64_MAX));
    CHECK(gives_integer(convert_to_int64("-9223372036854775808", rules), INT64_MIN));
    CHECK(is_refused(convert_to_int64("9223372036854775808", rules)));
    // A number with a point is not taken as an integer, even when its fraction is zero.
    CHECK(is_refused(convert_to_int64("1.0", rules)));
    CHECK(is_refused(convert_to_int64("true", rules)));
    // int() refuses more digits than its limit; a direct value has none.
    const std::string padded = std::string(5000, '0') + "4294967295";
    CHECK(is_refused(convert_to_int64(padded, rules)));
    // Both texts have 5010 digits. 4294967294 is still read directly, whatever its length, while
    // one more falls under the digit limit and is refused. A limit of 0 in the rules switches the
    // limit off, as the next check shows.
    CHECK(gives_integer(convert_to_int64(std::string(5000, '0') + "4294967294", rules), 4294967294));
    CHECK(gives_integer(convert_to_int64(padded, CellRules{0}), 4294967295));
}

void test_float64() {
    CHECK(gives_real(convert_to_float64("1.5", rules), 1.5));
    // The text has a point, so it is read as a real and keeps its sign; "-0" below is an integer
    // first and loses it.
    CHECK(gives_real(convert_to_float64("-0.0", rules), -0.0));
    CHECK(gives_real(convert_to_float64("0.1", rules), 0.1));
    CHECK(gives_real(convert_to_float64("1.5xe-3", rules), 1.5));  // the double eval_type gives
    CHECK(gives_real(convert_to_float64("1.e-", rules), 1.0));
    CHECK(gives_real(convert_to_float64("12", rules), 12.0));
    CHECK(gives_real(convert_to_float64("-0", rules), 0.0));  // the int 0: float(0) is +0.0
    CHECK(gives_real(convert_to_float64("-00", rules), 0.0));
    // float(int) rounds to nearest, ties to even.
    CHECK(gives_real(convert_to_float64("9007199254740993", rules), 9007199254740992.0));
    // This is 2^63 + 1024, exactly halfway between neighbouring doubles 2048 apart, so it goes to
    // the even one, 2^63.
    CHECK(gives_real(convert_to_float64("9223372036854776832", rules), 9223372036854775808.0));
    CHECK(gives_real(convert_to_float64("-18446744073709551617", rules), -18446744073709551616.0));
    CHECK(gives_real(convert_to_float64("18446744073709553664", rules), 18446744073709551616.0));
    // Doubles are 4096 apart above 2^64. The line before is 2^64 + 2048, a tie that goes down to
    // the even 2^64; this one is a single unit more and must round up to 2^64 + 4096. Dropping the
    // low digits before rounding would lose that difference.
    CHECK(gives_real(convert_to_float64("18446744073709553665", rules), 18446744073709555712.0));
    CHECK(gives_real(convert_to_float64(std::string(300, '9'), rules), 1e300));
    // 309 nines are close to 1e309, beyond the largest double of about 1.8e308, so the cell is
    // refused and not turned into infinity.
    CHECK(is_refused(convert_to_float64(std::string(309, '9'), rules)));  // float() overflows
    CHECK(is_refused(convert_to_float64("1.5e-99999", rules)));            // IndexError
    CHECK(is_refused(convert_to_float64("1234567890.123456789", rules)));  // a Decimal keeps its digits
}

void test_decimal128() {
    // The result is the value times ten to the scale: 12.5 at scale 2 is 1250. The arguments after
    // the text are precision and scale.
    CHECK(convert_to_decimal128("12.5", 5, 2, rules).decimal == 1250);
    CHECK(convert_to_decimal128("'-3'", 5, 2, rules).decimal == -300);
    CHECK(convert_to_decimal128("1234567890.123456789", 19, 9, rules).decimal == static_cast<Int128>(1234567890123456789));
    // By the text, never the double: 0.1 is exactly 1 tenth.
    CHECK(convert_to_decimal128("0.1", 38, 20, rules).decimal == static_cast<Int128>(10000000000000000000u));
    // Eighteen decimals and an exponent of -5 need scale 23, and 1e-5 times 1e23 is 1e18.
    CHECK(convert_to_decimal128("1.000000000000000000e-5", 23, 23, rules).decimal == static_cast<Int128>(1000000000000000000));
    // Zeros beyond the scale may go, so 1.500 fits scale 1 as 15. 1.55 would lose a digit that
    // counts and is refused, never rounded.
    CHECK(convert_to_decimal128("1.500", 5, 1, rules).decimal == 15);
    CHECK(is_refused(convert_to_decimal128("1.55", 5, 1, rules)));
    // Six digits do not fit a precision of 5.
    CHECK(is_refused(convert_to_decimal128("123456", 5, 0, rules)));
    CHECK(is_refused(convert_to_decimal128("1.5xe-3", 10, 5, rules)));  // Decimal() refuses the text
    CHECK(is_refused(convert_to_decimal128("1.0000000000000000000e-e-3", 38, 10, rules)));
    CHECK(is_refused(convert_to_decimal128("1.5e-99999", 38, 10, rules)));
    const CellValue big = convert_to_decimal128("-12345678901234567890123456789012345678", 38, 0, rules);
    // No integer literal can hold 38 digits, so the expected value is built up digit by digit.
    Int128 expected = 0;
    for (const char c : std::string_view("12345678901234567890123456789012345678")) expected = expected * 10 + (c - '0');
    CHECK(big.status == ConvertStatus::value && big.decimal == -expected);
}

void test_bool_uuid() {
    CHECK(gives_integer(convert_to_bool("TRUE"), 1));
    CHECK(gives_integer(convert_to_bool("'false'"), 0));
    CHECK(is_refused(convert_to_bool("t")));  // one byte: a character
    CHECK(is_refused(convert_to_bool("1")));
    const CellValue id = convert_to_uuid("12345678-1234-5678-9ABC-def012345678");
    // The bytes stand in the order of the text, so hex 12 34 is 18, 52 and 9A is 154. Upper and
    // lower case digits are both read.
    const uint8_t bytes[16] = {18, 52, 86, 120, 18, 52, 86, 120, 154, 188, 222, 240, 18, 52, 86, 120};
    CHECK(id.status == ConvertStatus::value && std::memcmp(id.bytes.data(), bytes, 16) == 0);
    CHECK(is_refused(convert_to_uuid("12345678-1234-6678-9abc-def012345678")));  // version 6: text
}

void test_dates_and_times() {
    CHECK_EQ(days_from_civil(1970, 1, 1), 0);
    // Day 10957 is 2000-01-01, and 31 + 29 days follow: 2000 is a leap year because it divides by
    // 400.
    CHECK_EQ(days_from_civil(2000, 3, 1), 11017);
    // This and the next line are the first and last days of the years 1 to 9999.
    CHECK_EQ(days_from_civil(1, 1, 1), -719162);
    CHECK_EQ(days_from_civil(9999, 12, 31), 2932896);
    CHECK_EQ(days_from_civil(1969, 12, 31), -1);
    CHECK_EQ(days_from_civil(2024, 2, 29), 19782);
    CHECK(gives_integer(convert_to_date32("2021-03-04"), 18690));
    CHECK(gives_integer(convert_to_date32("04-Mar-21"), -711795));  // the year 21, as the layout reads it
    CHECK(is_refused(convert_to_date32("2021-02-29")));  // not a date: text
    CHECK(is_refused(convert_to_date32("2021-03-04 05:06:07")));
    CHECK(gives_integer(convert_to_time64_us("12:34:56"), (12 * 3600 + 34 * 60 + 56) * int64_t{1000000}));
    CHECK(gives_integer(convert_to_time64_us("12:34:56.789"), (12 * 3600 + 34 * 60 + 56) * int64_t{1000000} + 789000));
    // Blanks may separate the parts, and the last group counts milliseconds: 001 adds 1000
    // microseconds to second 86399, the last of the day.
    CHECK(gives_integer(convert_to_time64_us("'23 59 59 001'"), 86399 * int64_t{1000000} + 1000));
    CHECK(gives_integer(convert_to_timestamp_us("2021-03-04T05:06:07+01:00"), 1614830767000000));
    // A stamp without a zone is taken as UTC, so it is one hour later than the +01:00 stamp above,
    // plus 250 milliseconds.
    CHECK(gives_integer(convert_to_timestamp_us("2021-03-04 05:06:07.250"), 1614834367250000));
    CHECK(gives_integer(convert_to_timestamp_us("2021-03-04 05:06:07.123456"), 1614834367123456));
    // PST is eight hours behind UTC, so the moment is 16:49:37 UTC.
    CHECK(gives_integer(convert_to_timestamp_us("Sun, 06 Nov 1994 08:49:37 PST"), 784140577000000));
    CHECK(gives_integer(convert_to_timestamp_us("0001-01-01 00:00:00"), -62135596800000000));
    // A bare date is not widened to midnight, just as a stamp is not cut down to a date32 above.
    CHECK(is_refused(convert_to_timestamp_us("2021-03-04")));
    CHECK(is_refused(convert_to_timestamp_us("2021-03-04T05:06:07+24:00")));  // no such zone: text
}

void test_strings() {
    CHECK(string_of(convert_to_string("hello")) == "hello");
    CHECK(string_of(convert_to_string("\"12\"")) == "12");       // quotes removed as eval_type removes them
    CHECK(string_of(convert_to_string("'a'")) == "a");
    CHECK(string_of(convert_to_string("\"a'")) == "\"a'");       // unmatched quotes stay
    CHECK(string_of(convert_to_string("\"\"\"")) == "\"");       // one byte inside
    CHECK(string_of(convert_to_string("\xe9")) == "\xc3\xa9");   // one byte: Latin-1
    CHECK(string_of(convert_to_string("'\xff'")) == "\xc3\xbf");
    CHECK(string_of(convert_to_string("caf\xc3\xa9")) == "caf\xc3\xa9");
    // The byte E9 opens a three-byte sequence that the exclamation mark cannot continue: only E9
    // is replaced and the mark is kept.
    CHECK(string_of(convert_to_string("caf\xe9!")) == "caf\xef\xbf\xbd!");
    CHECK(string_of(convert_to_string("1.5e-99999")) == "1.5e-99999");  // an error class keeps its text
    CHECK(string_of(convert_to_string("2021-03-04")) == "2021-03-04");
}

// A broken sequence gives one replacement for as many bytes as could still begin a valid
// character. E0 A0 could, so it gives one; in E0 80 80 the first 80 can't follow E0, so each byte
// gives its own, three in all.
void test_utf8_repair() {
    // The replacement character U+FFFD in UTF-8. It takes three bytes, so repairing a single bad
    // byte makes the text longer.
    const std::string r = "\xef\xbf\xbd";
    // clang-format off
    const std::pair<std::string_view, std::string> cases[] = {
        {"", ""}, {"abc", "abc"}, {"\xc3\xa9", "\xc3\xa9"},
        {"\x80", r}, {"\xc0\xaf", r + r}, {"\xc2", r}, {"\xe0\xa0", r},        // truncated: one for the lot
        {"\xe0\x80\x80", r + r + r}, {"\xed\xa0\x80", r + r + r},              // overlong, surrogate
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, {"\xf0\x9f\x98", r}, {"\xf4\x90\x80\x80", r + r + r + r},
        {"\xf5\x80", r + r}, {"a\xe2\x82z", "a" + r + "z"}, {"\xff\xfe", r + r},
    };
    // clang-format on
    for (const auto& [text, expected] : cases) CHECK(repaired(text) == expected);
}

}  // namespace

int main() {
    test_nulls_in_every_type();
    test_int64();
    test_float64();
    test_decimal128();
    test_bool_uuid();
    test_dates_and_times();
    test_strings();
    test_utf8_repair();
    return check::report("arrow_convert");
}
