// The fast paths of typed loading against their slow references: every
// column built through ColumnBuilder::append_cell (fast paths, direct
// writes, buffers made once and grown past their reservation) holds exactly
// what the exact converters appended by nanoarrow's own appenders give, for
// hand-picked edge cells, generated numbers and dates of every shape, and
// the cells and columns of the shared corpus, in every column type; and the
// facts noted of the same cells, against every cell's text read in full.
// Also that the fast paths do take the common cells they are for.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arrow/cell_fast_paths.hpp"
#include "check.hpp"
#include "corpus_files.hpp"
#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"
#include "evaluation/type_decision.hpp"
#include "reference_columns.hpp"

using namespace morvane;

namespace {

using check::Random;
using reference::column_types;
using reference::type_name;

// The facts of the cells, each of the class (and layout) the classifier
// gives it, noted by note and by the slow reference.
void check_facts(const std::vector<std::string>& cells, const std::string& what) {
    const CellRules rules;
    ColumnFacts fast, slow;
    for (const std::string& cell : cells) {
        uint8_t layout = no_layout;
        const CellClass cls = classify_by_decision(cell, rules, layout);
        if (cls == CellClass::deferred) continue;
        note(fast, cell, cls, layout);
        reference::note_slowly(slow, cell, cls);
        ColumnFacts alone_fast, alone_slow;
        note(alone_fast, cell, cls);
        reference::note_slowly(alone_slow, cell, cls);
        const bool same = reference::same_facts(alone_fast, alone_slow);
        CHECK(same);
        if (!same) std::printf("  facts differ: %s\n", cell.c_str());
    }
    CHECK(reference::same_facts(fast, slow));
    if (!reference::same_facts(fast, slow)) std::printf("  facts differ: %s\n", what.c_str());
}

void check_in_every_type(const std::vector<std::string>& cells, const std::string& what) {
    check_facts(cells, what);
    for (const ColumnType& type : column_types) {
        const bool same = reference::fast_column_matches(type, cells);
        CHECK(same);
        if (!same) std::printf("  differs: %s in %s\n", what.c_str(), type_name(type).c_str());
    }
}

const std::vector<std::string> edge_cells = {
    "",
    "NULL",
    "'NA'",
    "\"\"",
    "''",
    "none",
    "Undefined",
    "nan",
    "0",
    "-0",
    "+0",
    "+7",
    "-",
    "+",
    "00012",
    "'42'",
    "\"-5\"",
    "4294967294",
    "4294967295",
    "999999999999999999",
    "-999999999999999999",
    "1000000000000000000",
    "9223372036854775807",
    "-9223372036854775808",
    "9223372036854775808",
    "9007199254740993",
    std::string(38, '1'),
    std::string(38, '9'),
    "-" + std::string(38, '9'),
    std::string(39, '1'),
    std::string(400, '1'),
    std::string(700, '0') + "12",
    "1.5",
    "-0.0",
    "+0.0",
    "0.1",
    ".5",
    "-.5",
    "5.",
    "-5.",
    ".",
    "1.e-",
    "1.5xe-3",
    "1.5e-3",
    "1.5e-99999",
    "1e5",
    "12.50",
    "12.500",
    "12.5000",
    "1.05",
    "0.001",
    "0.0001",
    "123456789012.345",
    "9007199254740992.",
    "9007199254740993.",
    "900719925474099.3",
    "0.1234567890123456",
    "0.12345678901234567",
    "1234567890123456.7",
    "99999999999999999.",
    "12345678901234567.8",
    "1234567890.123456789",
    "0.0000000000000000001",
    "1.000000000000000000e-5",
    "1000.000_000_000_000_0e-0",
    "12345678901234567890.12345678901234567890",
    "1.0000000000000000000e-e-3",
    "1..2",
    "1.2.3",
    "--1",
    "1-",
    "true",
    "false",
    "True",
    "FALSE",
    "tRuE",
    "t",
    "F",
    "yes",
    "truth",
    "fals",
    "trUE ",
    " true",
    "12345678-1234-5678-9abc-def012345678",
    "12345678-1234-5678-9ABC-DEF012345678",
    "12345678-1234-6678-9abc-def012345678",
    "12345678-1234-5678-7abc-def012345678",
    "12345678+1234-5678-9abc-def012345678",
    "g2345678-1234-5678-9abc-def012345678",
    "'12345678-1234-5678-9abc-def012345678'",
    "2021-03-04",
    "2024-02-29",
    "2021-02-29",
    "2021-13-01",
    "2021-00-10",
    "0000-01-01",
    "0001-01-01",
    "9999-12-31",
    "04-Mar-21",
    "20210304",
    "2021-3-4",
    "12:34:56",
    "12:34:56.789",
    "24:00:00",
    "23 59 59 001",
    "2021-03-04 05:06:07",
    "2021-03-04 05:06:07.250",
    "2021-03-04 05:06:07.000",
    "2021-03-04T05:06:07+01:00",
    "2021-03-04T05:06:07-23:59",
    "2021-03-04T05:06:07Z",
    "2021-03-04T25:06:07Z",
    "Sun, 06 Nov 1994 08:49:37 GMT",
    "Sun, 06 Nov 1994 08:49:37 PST",
    "20210304T050607123456",
    "12.34.56.789",
    "10.20.30.100",
    "01.02.03.004",
    "1.2.3.4",
    "9999-12-31 23:59:59.999999",
    "192.168.0.1",
    "FE80:0:0:0:0:0:0:1",
    "hello",
    "'quoted'",
    "\"a'",
    "\"\"\"",
    "x",
    "\xe9",
    "'\xff'",
    "caf\xe9",
    "\xc0\xaf",
    "\xed\xa0\x80",
    "a\xf0\x9f\x98",
    "Z\xc3\xbcrich",
    "n/a",
    // Cells in matching quotes, read by their inner text (once: quotes in quotes stay text).
    "\"\"",
    "''",
    "\"7\"",
    "'-12.5'",
    "\"0.12345678901234567\"",
    "\"NA\"",
    "'true'",
    "\"2021-03-04\"",
    "'2021-03-04 05:06:07'",
    "\"123e4567-e89b-12d3-a456-426614174000\"",
    "\"'7'\"",
    "'\"hello\"'",
    "\"hello world\"",
    "\"x\"",
    "\"caf\xe9\"",
};

// Every cell after each dated cell, so that each layout the exact converter
// meets is the remembered one when the cells after it take the fast path.
void test_edge_cells() {
    check_in_every_type(edge_cells, "edge cells");
    std::vector<std::string> reversed(edge_cells.rbegin(), edge_cells.rend());
    check_in_every_type(reversed, "edge cells, reversed");
    for (const std::string& lead : edge_cells) {
        const TypeDecision decision = decide_type(lead);
        if (decision.scan.kind == DateTimeKind::none) continue;
        std::vector<std::string> cells = {lead, lead};
        cells.insert(cells.end(), edge_cells.begin(), edge_cells.end());
        for (const ColumnType& type : column_types)
            if (type.kind == ColumnKind::date32 || type.kind == ColumnKind::time64_us ||
                type.kind == ColumnKind::timestamp_us_utc)
                CHECK(reference::fast_column_matches(type, cells));
    }
}

// Numbers of every shape: signs, leading zeros, points anywhere, 1 to 45
// digits; and dates, times and stamps of many layouts, valid or not.
void test_generated_cells() {
    Random random{20240917};
    std::vector<std::string> numbers, moments;
    for (int i = 0; i < 4000; ++i) {
        std::string digits;
        const size_t count = 1 + random.below(random.below(2) == 0 ? 20 : 45);
        for (size_t k = 0; k < count; ++k) digits += static_cast<char>('0' + random.below(10));
        std::string sign = random.below(3) == 0 ? "-" : random.below(8) == 0 ? "+"
                                                                             : "";
        numbers.push_back(sign + digits);
        const size_t point = random.below(digits.size() + 1);
        numbers.push_back(sign + digits.substr(0, point) + "." + digits.substr(point));
        const std::string quote = random.below(2) == 0 ? "'" : "\"";
        if (random.below(10) == 0) numbers.push_back(quote + sign + digits);
        if (random.below(10) == 0) numbers.push_back(quote + sign + digits + quote);  // read inside its quotes
    }
    const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 4000; ++i) {
        char text[64];
        const unsigned year = static_cast<unsigned>(random.below(10000));
        const unsigned month = static_cast<unsigned>(random.below(14)), day = static_cast<unsigned>(random.below(33));
        const unsigned hour = static_cast<unsigned>(random.below(25)), minute = static_cast<unsigned>(random.below(61));
        const unsigned second = static_cast<unsigned>(random.below(61)), fraction = static_cast<unsigned>(random.below(1000000));
        const unsigned offset = static_cast<unsigned>(random.below(1500));
        const char sign = random.below(2) == 0 ? '+' : '-';
        switch (random.below(8)) {
            case 0: std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day); break;
            case 1: std::snprintf(text, sizeof text, "%02u/%02u/%04u", day, month, year); break;
            case 2: std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", hour, minute, second, fraction / 1000); break;
            case 3: std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second); break;
            case 4:
                std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%06u%c%02u:%02u", year, month, day, hour,
                              minute, second, fraction, sign, offset / 60, offset % 60);
                break;
            case 5: std::snprintf(text, sizeof text, "%02u-%s-%02u", day, month_names[month % 12], year % 100); break;
            case 6:
                if (random.below(2) == 0)
                    std::snprintf(text, sizeof text, "%02u:%02u:%02u", hour, minute, second);
                else
                    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour, minute, second);
                break;
            default:
                std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", year, month, day, hour, minute,
                              second, fraction / 1000);
                break;
        }
        // Now and then a byte of the text made a letter, a blank or a colon.
        if (random.below(8) == 0) text[random.below(std::strlen(text))] = ":T -x/"[random.below(6)];
        moments.push_back(random.below(10) == 0 ? "\"" + std::string(text) + "\"" : std::string(text));
    }
    check_in_every_type(numbers, "generated numbers");
    check_in_every_type(moments, "generated dates and times");
    std::vector<std::string> mixed;
    for (size_t i = 0; i < 3000; ++i) mixed.push_back(random.below(2) == 0 ? numbers[random.below(numbers.size())] : moments[random.below(moments.size())]);
    check_in_every_type(mixed, "numbers and dates mixed");
}

using check::files_in;
using check::read_file;

// The columns of a file (its first line left out), or its lines as one column.
std::vector<std::vector<std::string>> columns_of(const std::string& text, bool one_column) {
    std::vector<std::vector<std::string>> columns;
    LineCursor lines{text, choose_line_separator(text)};
    std::string_view line;
    bool first = true;
    char separator = ',';
    while (next_line(lines, line)) {
        if (one_column) {
            if (columns.empty()) columns.emplace_back();
            columns[0].emplace_back(line);
            continue;
        }
        if (first) {
            separator = choose_columns(line, HeaderMode::no, [] {}, [](std::string_view) { return CellClass::str_value; }).separator;
            first = false;
            continue;
        }
        for_each_cell(line, separator, [&](size_t k, std::string_view cell) {
            while (columns.size() <= k) columns.emplace_back();
            columns[k].emplace_back(cell);
        });
    }
    return columns;
}

// Each column of the corpus in every type, and all its cells together.
void test_corpus_columns() {
    const std::string here = __FILE__;
    const std::string corpus = here.substr(0, here.rfind("/tests/cpp/")) + "/../shared/corpus";
    size_t checked = 0;
    std::vector<std::string> every_cell;
    for (const std::string& folder : {std::string("/csv"), std::string("/dates")}) {
        for (const std::string& path : files_in(corpus + folder)) {
            for (std::vector<std::string>& column : columns_of(read_file(path), folder == "/dates")) {
                if (column.size() > 3000) column.resize(3000);
                check_in_every_type(column, path);
                every_cell.insert(every_cell.end(), column.begin(), column.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(column.size(), 200)));
                ++checked;
            }
        }
    }
    check_in_every_type(every_cell, "every corpus column's first cells");
    std::printf("corpus columns checked: %zu\n", checked);
}

// The fast paths take the plain cells they are there for (a path that
// declined everything would agree with the reference too).
void test_fast_paths_take_the_plain_cells() {
    int64_t integer = 0;
    CHECK(fast_int64("-123", integer) == FastCell::value && integer == -123);
    CHECK(fast_int64("999999999999999999", integer) == FastCell::value && integer == 999999999999999999);
    CHECK(fast_int64("", integer) == FastCell::null && fast_int64("NULL", integer) == FastCell::null);
    CHECK(fast_int64("1.5", integer) == FastCell::declined && fast_int64("'1'", integer) == FastCell::declined);
    double real = 0;
    CHECK(fast_float64("-123.45", real) == FastCell::value && real == -123.45);
    CHECK(fast_float64("17", real) == FastCell::value && real == 17.0);
    CHECK(fast_float64("1e5", real) == FastCell::declined);
    Int128 decimal = 0;
    CHECK(fast_decimal128("0.12345678901234567", 17, 17, decimal) == FastCell::value &&
          decimal == static_cast<Int128>(12345678901234567));
    CHECK(fast_decimal128("-12.5", 10, 3, decimal) == FastCell::value && decimal == -12500);
    CHECK(fast_decimal128("12.5", 2, 1, decimal) == FastCell::declined);
    bool truth = false;
    CHECK(fast_bool("TRUE", truth) == FastCell::value && truth);
    CHECK(fast_bool("false", truth) == FastCell::value && !truth);
    uint8_t bytes[16];
    // With the bytes after the cell readable (the vector test) or not.
    const std::string uuid_line = "123e4567-e89b-12d3-a456-426614174000,more cells";
    for (const size_t readable : {size_t{36}, uuid_line.size()}) {
        const std::string_view cell(uuid_line.data(), 36);
        CHECK(fast_uuid(cell, uuid_line.data() + readable, bytes) == FastCell::value && bytes[0] == 0x12 &&
              bytes[15] == 0x00);
        CHECK(fast_uuid(std::string_view(uuid_line.data(), 35), uuid_line.data() + readable, bytes) ==
              FastCell::declined);
    }
    const TypeDecision date = decide_type("2021-03-04");
    DateTimeScan scan;
    CHECK(fast_datetime("1999-12-31", date.scan.layout, scan) == FastCell::value && scan.parts.year == 1999);
    CHECK(fast_datetime("1999-12-31", no_layout, scan) == FastCell::declined);
    CHECK(fast_datetime("1999-02-30", date.scan.layout, scan) == FastCell::declined);
    // The ISO layouts read in one step are the ones the exact converter
    // remembers for such cells, and decide their texts alone.
    CHECK(date.scan.layout == iso_date_layout);
    CHECK(decide_type("2021-03-04 05:06:07").scan.layout == iso_stamp_layout);
    CHECK(decide_type("2021-03-04T05:06:07").scan.layout == iso_t_stamp_layout);
    for (const uint8_t layout : {iso_date_layout, iso_stamp_layout, iso_t_stamp_layout}) CHECK(layout_decides_alone(layout));
    int64_t moment = 0;
    CHECK(fast_iso_datetime("2000-02-29", ColumnKind::date32, iso_date_layout, moment) && moment == 11016);
    CHECK(!fast_iso_datetime("1900-02-29", ColumnKind::date32, iso_date_layout, moment));
    CHECK(fast_iso_datetime("1970-01-02T00:00:01", ColumnKind::timestamp_us_utc, iso_t_stamp_layout, moment) &&
          moment == 86401000000);
    CHECK(!fast_iso_datetime("1970-01-02 00:00:01", ColumnKind::timestamp_us_utc, iso_t_stamp_layout, moment));
}

}  // namespace

int main() {
    test_fast_paths_take_the_plain_cells();
    test_edge_cells();
    test_generated_cells();
    test_corpus_columns();
    return check::report("arrow_fast_paths");
}
