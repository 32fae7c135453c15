// Whole columns: the record against the statistics computed from the list
// of its cells at once (reference_stats.hpp), for generated columns and the
// columns of the shared corpus; the cells cut into pieces and the pieces'
// records merged in random groupings give the record of the whole. Also the
// character counts and the layout names.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check.hpp"
#include "corpus_files.hpp"
#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "evaluation/datetime_layouts.hpp"
#include "evaluation/type_decision.hpp"
#include "reference_stats.hpp"
#include "stats/column_stats.hpp"
#include "stats/layout_names.hpp"
#include "stats/text_length.hpp"

using namespace morvane;
namespace ref = morvane::reference_stats;

namespace {

using check::Random;

// One column of test input as three parallel lists: index i names the same cell in cells, classes
// and layouts. add_cell extends all three together, and note_range depends on their equal length.
// The name serves only the failure messages.
struct Column {
    std::string name;
    std::vector<std::string> cells;
    std::vector<CellClass> classes;
    std::vector<uint8_t> layouts;  // the decision's layout, no_layout for other classes
};

// Classifies first and moves the cell last, because the decision still has to read the text. The
// layout is filled in by classify_by_decision through its reference argument.
void add_cell(Column& column, std::string cell, const CellRules& rules) {
    uint8_t layout;
    column.classes.push_back(classify_by_decision(cell, rules, layout));
    column.layouts.push_back(layout);
    column.cells.push_back(std::move(cell));
}

// How the scanner may call: with the layout it knows, without it, or with
// the decision's scan.
enum class Calls { with_layout,
                   without_layout,
                   with_scan };

// Notes the cells from begin up to but not including end, so an empty range leaves the record
// untouched. The three ways of calling must lead to equal records, which check_column verifies.
void note_range(ColumnStats& stats, const Column& column, size_t begin, size_t end, Calls calls) {
    for (size_t i = begin; i < end; ++i) {
        const std::string& cell = column.cells[i];
        switch (calls) {
            case Calls::with_layout: note_cell(stats, cell, column.classes[i], column.layouts[i]); break;
            case Calls::without_layout: note_cell(stats, cell, column.classes[i]); break;
            // The scan is not stored in the column, so the decision is run again for it here.
            case Calls::with_scan: note_cell(stats, cell, column.classes[i], decide_type(cell).scan); break;
        }
    }
}

// The cells cut at random points, each piece noted into its own record,
// then the records merged two at a time in a random order.
ColumnStats stats_in_pieces(const Column& column, Random& random, size_t pieces) {
    // Both ends plus pieces - 1 random cuts, once sorted, bound exactly the wanted number of
    // pieces. For 10 cells and random cuts 7 and 2 the list becomes 0, 2, 7, 10, which gives the
    // ranges 0 to 2, 2 to 7 and 7 to 10. Equal cuts are allowed and make empty pieces.
    std::vector<size_t> cuts = {0, column.cells.size()};
    for (size_t k = 1; k < pieces; ++k) cuts.push_back(random.below(column.cells.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    // Held by pointer, so that erasing from the list moves pointers and not whole records.
    std::vector<std::unique_ptr<ColumnStats>> records;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        records.push_back(std::make_unique<ColumnStats>());
        // Each piece draws its own way of calling, so records built differently are merged with
        // each other. The cast needs the enumerators of Calls to stay numbered 0 to 2; a fourth
        // one would need a larger bound here.
        note_range(*records.back(), column, cuts[k], cuts[k + 1], static_cast<Calls>(random.below(3)));
    }
    while (records.size() > 1) {
        const size_t a = random.below(records.size());
        // Draws from one fewer and steps over a, so that b is a different record with equal chance
        // for each. With 4 records and a = 1, the draws 0, 1 and 2 become 0, 2 and 3.
        size_t b = random.below(records.size() - 1);
        if (b >= a) ++b;
        // The two records need not be neighbours, and the later piece may take in the earlier one,
        // so merge may not rely on the order of the cells.
        merge(*records[a], *records[b]);
        // Erasing may shift the record at a, which does no harm because both indexes are drawn
        // anew in each round.
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(b));
    }
    // The list of cuts has at least two entries, so one record exists even for an empty column.
    return std::move(*records[0]);
}

// Holds one record against the reference, then uses that record as the measure for the other ways
// of calling and for the merged pieces. A failure in the first step can therefore bring on
// failures in the later ones.
void check_column(const Column& column, Random& random) {
    ColumnStats whole;
    note_range(whole, column, 0, column.cells.size(), Calls::with_layout);
    const std::string wrong = ref::mismatch(whole, ref::expected_stats(column.cells, column.classes));
    // An empty text means agreement. The column's name is printed before the check fails, since
    // the check itself cannot tell which column it was.
    if (!wrong.empty()) {
        std::printf("column %s: %s\n", column.name.c_str(), wrong.c_str());
        CHECK(wrong.empty());
    }
    for (const Calls calls : {Calls::without_layout, Calls::with_scan}) {
        ColumnStats other;
        note_range(other, column, 0, column.cells.size(), calls);
        CHECK(ref::same_stats(other, whole));
    }
    // With 33 pieces, a column of fewer than 33 cells is sure to have empty pieces, so merging
    // with an untouched record is covered too.
    for (const size_t pieces : {size_t{2}, size_t{5}, size_t{33}}) {
        if (!ref::same_stats(stats_in_pieces(column, random, pieces), whole)) {
            std::printf("column %s: %zu pieces differ from the whole\n", column.name.c_str(), pieces);
            CHECK(false);
        }
    }
}

void test_character_counts() {
    struct Case {
        const char* text;
        size_t characters;
    };
    // A well-formed UTF-8 sequence counts as one character, and a byte that belongs to none counts
    // as one by itself. So the cut-off sequence E2 82 before an x gives 3, and the overlong C0 80
    // gives 2.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\"quoted, with comma\"", 20},
        {"caf\xC3\xA9", 4},                      // é
        {"\xE2\x82\xAC 5", 3},                   // €
        {"\xF0\x9F\x98\x80", 1},                 // an emoji
        {"\xFF", 1},                             // never a UTF-8 byte
        {"\x80\x80", 2},                         // stray continuation bytes
        {"\xE2\x82", 2},                         // truncated at the end
        {"\xE2\x82x", 3},                        // truncated before a byte
        {"\xC0\x80", 2},                         // overlong NUL
        {"\xE0\x80\x80", 3},                     // overlong
        {"\xED\xA0\x80", 3},                     // a surrogate
        {"\xF4\x90\x80\x80", 4},                 // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", 1},                 // U+10FFFF
        {"abcdefgh\xC3\xA9ijklmnop", 17},        // past the 8-byte blocks
    };
    for (const Case& c : cases) {
        CHECK_EQ(character_count(c.text), c.characters);
        // The reference is held to the same hand-made counts, because the loops below compare the
        // two functions only with each other.
        CHECK_EQ(ref::character_count(c.text), c.characters);
    }
    // Every text of up to three bytes over bytes of every UTF-8 role.
    const std::string alphabet = "a\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF";
    // 18 bytes in texts of length 0 to 3 make 1 + 18 + 324 + 5832 = 6175 texts. Complete four-byte
    // sequences are too long for this loop and are left to the table and the random texts.
    check::for_each_text(alphabet, 0, 3, [](const std::string& text) {
        CHECK_EQ(character_count(text), ref::character_count(text));
    });
    Random random{3};
    // Up to 39 bytes, about a third of them from the alphabet and the rest plain letters, so that
    // broken and whole sequences fall at changing places within and across 8-byte blocks.
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t length = random.below(40);
        for (size_t i = 0; i < length; ++i)
            text += random.below(3) == 0 ? alphabet[random.below(alphabet.size())] : static_cast<char>('a' + random.below(26));
        CHECK_EQ(character_count(text), ref::character_count(text));
    }
}

void test_length_bounds_only_count_what_can_move_them() {
    LengthRange range;
    note_length(range, "abcd");
    note_length(range, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");  // 8 bytes, 2 characters
    // The second text is longer in bytes than the first but shorter in characters. It must lower
    // the shortest to 2 and leave the longest at 4.
    CHECK(range.any && range.shortest == 2 && range.longest == 4);
    note_length(range, "\xF0\x9F\x98\x80");
    // Four bytes but one character: a bound taken from the byte length would have missed this.
    CHECK_EQ(range.shortest, 1u);
    note_length(range, "abcdefghi");
    CHECK_EQ(range.longest, 9u);
}

// A name read back into a picture gives the layout's own picture.
std::string picture_of(std::string_view name) {
    std::string picture;
    // The letters h and m stand for the clock before the sign and for the offset after it. In
    // hh:mm:ss±hh:mm only the last four letters turn into o, giving hh:mm:ss~oo:oo.
    bool in_offset = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 2) == "\xC2\xB1") {
            picture += '~';
            in_offset = true;
            // The sign takes two bytes in UTF-8, so the second one is stepped over. The
            // three-letter marks below skip two more for the same reason.
            ++i;
        } else if (name.substr(i, 3) == "Jan") {
            picture += "NNN";
            i += 2;
        } else if (name.substr(i, 3) == "Mon") {
            picture += "WWW";
            i += 2;
        } else if (name.substr(i, 3) == "zzz") {
            // Has to be tried before the single z, or a zone name would come back as three
            // separate marks.
            picture += "%%%";
            i += 2;
        } else if (name[i] == 'z') {
            picture += '@';
        } else if (in_offset && (name[i] == 'h' || name[i] == 'm')) {
            picture += 'o';
        } else {
            picture += name[i];
        }
    }
    return picture;
}

void test_layout_names() {
    using datetime_layouts::layout_count;
    using datetime_layouts::layouts;
    std::vector<std::string_view> names;
    for (size_t i = 0; i < layout_count; ++i) {
        const std::string_view name = layout_name(i);
        CHECK(!name.empty());
        // Reading the name back catches a name given to the wrong layout, which a check for
        // non-empty names would let through.
        CHECK_EQ(picture_of(name), std::string(layouts[i].picture));
        names.push_back(name);
    }
    // Sorting brings equal names side by side, so one look at neighbours proves that no two
    // layouts share a name.
    std::sort(names.begin(), names.end());
    CHECK(std::adjacent_find(names.begin(), names.end()) == names.end());
    // The index one past the last layout is allowed and gives an empty name.
    CHECK(layout_name(layout_count).empty());
    auto name_of = [&](std::string_view picture) {
        for (size_t i = 0; i < layout_count; ++i)
            if (layouts[i].picture == picture) return std::string(layout_name(i));
        // An unknown picture gives an empty text, so the comparison below fails if a layout has
        // been removed.
        return std::string();
    };
    CHECK_EQ(name_of("DD.MM.YYYY"), "DD.MM.YYYY");
    CHECK_EQ(name_of("YYYY-MM-DDThh:mm:ssZ"), "YYYY-MM-DDThh:mm:ssZ");
    CHECK_EQ(name_of("YYYY-MM-DDThh:mm:ss.fff~oo:oo"), "YYYY-MM-DDThh:mm:ss.fff\xC2\xB1hh:mm");
    CHECK_EQ(name_of("DD/NNN/YYYY:hh:mm:ss ~oooo"), "DD/Jan/YYYY:hh:mm:ss \xC2\xB1hhmm");
    CHECK_EQ(name_of("WWW? DD NNN YYYY hh:mm:ss %%%"), "Mon? DD Jan YYYY hh:mm:ss zzz");
    CHECK_EQ(name_of("WWW? DD NNN YYYY hh:mm:ss @"), "Mon? DD Jan YYYY hh:mm:ss z");
    CHECK_EQ(name_of("D-NNN-YY"), "D-Jan-YY");
}

// Builds a column of count cells drawn from nine equally likely kinds: fixed edge cases, short and
// long ints, short and long point numbers, dates, datetimes with an offset, times and short words.
// A given state of random gives the cells, so a seed fixed by the caller keeps failures
// repeatable.
Column generated_column(const std::string& name, Random& random, size_t count, const CellRules& rules) {
    Column column;
    column.name = name;
    const char* fixed[] = {"", "\"\"", "NULL", "null", "NA", "true", "x", "\xFF", "'\xE9'", "\"7\"", "'-0'", "-0.0",
                           "0.0", "+0", "1.5", "'1.50'", "1.5e-", ".e-5", "2.5e-320", "1.5abcdefghijklme-3",
                           "1.5e-99999999999999999999", "192.168.0.1", "FE80:0:0:0:0:0:0:1",
                           "123e4567-e89b-12d3-a456-426614174000", "\"2021-03-04\"", "2021-02-30",
                           "Sun, 06 Nov 1994 08:49:37 GMT", "Sun\xFF 06 Nov 1994 08:49:37 GMT",
                           "10/Oct/2000:13:55:36 -0700", "2021-03-04T10:00:00+01:00", "2021-03-04T09:00:00Z",
                           "2021-03-04 05:06:07.250", "2021-03-04 05:06:07.250000", "20210304", "12:30:00",
                           "12:30:00.500", "caf\xC3\xA9", "1_000.000_000_000_000_000_1",
                           "1.5000000000000000000", "'1.500000000000000000000'", "-0.0000000000000000000",
                           "0.00000000000000000000"};
    const size_t fixed_count = sizeof fixed / sizeof fixed[0];
    for (size_t i = 0; i < count; ++i) {
        std::string cell;
        switch (random.below(9)) {
            case 0: cell = fixed[random.below(fixed_count)]; break;
            case 1: cell = (random.below(2) ? "-" : "") + std::to_string(random.next() % 100000); break;
            case 2: {
                cell = random.below(2) ? "-" : "";
                // 18 to 47 digits reach from ints that fit int64 to ones far beyond it, and past
                // the 20-digit limit that test_generated_columns sets.
                const size_t digits = 18 + random.below(30);
                for (size_t d = 0; d < digits; ++d) cell += static_cast<char>('0' + random.below(10));
                break;
            }
            case 3: cell = std::to_string(random.next() % 1000) + "." + std::to_string(random.next() % 1000); break;
            case 4: {
                cell = (random.below(2) ? "-" : "") + std::to_string(random.next() % 1000) + ".";
                // With 16 to 25 decimals the shortest of these texts has 18 bytes, just at the
                // length after which a point number is a Decimal, and the others are longer.
                const size_t digits = 16 + random.below(10);
                for (size_t d = 0; d < digits; ++d) cell += static_cast<char>('0' + random.below(10));
                if (random.below(3) == 0) cell += "e-" + std::to_string(random.below(50));
                break;
            }
            case 5: {
                char text[40];
                // The day runs to 31 in each month, so texts that look like dates but name no real
                // day, such as February 30, turn up as well.
                std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(1900 + random.below(200)),
                              static_cast<unsigned>(1 + random.below(12)), static_cast<unsigned>(1 + random.below(31)));
                cell = text;
                break;
            }
            case 6: {
                char text[40];
                // Minutes from -1439 to 1439, that is up to 23:59 either way. The sign is written
                // apart from the digits, because dividing a small negative offset would lose it:
                // -30 / 60 is 0, while the text has to be -00:30.
                const int offset = static_cast<int>(random.below(1439 * 2 + 1)) - 1439;
                std::snprintf(text, sizeof text, "2021-%02u-%02uT%02u:%02u:%02u%c%02d:%02d",
                              static_cast<unsigned>(1 + random.below(12)), static_cast<unsigned>(1 + random.below(28)),
                              static_cast<unsigned>(random.below(24)), static_cast<unsigned>(random.below(60)),
                              static_cast<unsigned>(random.below(60)), offset < 0 ? '-' : '+',
                              (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
                cell = text;
                break;
            }
            case 7: {
                char text[40];
                std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", static_cast<unsigned>(random.below(24)),
                              static_cast<unsigned>(random.below(60)), static_cast<unsigned>(random.below(60)),
                              static_cast<unsigned>(random.below(1000)));
                cell = text;
                break;
            }
            default: {
                // Zero to eleven letters out of six: empty cells occur, and short words repeat,
                // which gives the distinct count something to do.
                const size_t length = random.below(12);
                for (size_t k = 0; k < length; ++k) cell += static_cast<char>('a' + random.below(6));
            }
        }
        // Also wraps cells that already have quotes and empty ones, so doubled quotes and a bare
        // pair of quotes are met.
        if (random.below(20) == 0) cell = "\"" + cell + "\"";
        add_cell(column, cell, rules);
    }
    return column;
}

// Equal values in other forms at both ends of each range: the ends do not
// depend on which form came first.
void test_columns_of_equal_values() {
    Random random{78};
    const CellRules rules;
    // Each row writes one value in several ways. In the fourth, 10:00 at +01:00, 09:00Z and 04:00
    // at -05:00 are the same instant, and 09:00 without an offset is read as UTC.
    const std::vector<std::vector<std::string>> families = {
        {"1.5000000000000000000", "'1.500000000000000000000'", "1.50000000000000000000000", "+1.5000000000000000000"},
        {"-0.0000000000000000000", "0.00000000000000000000", "+0.000000000000000000000", "\"-0.000000000000000000000\""},
        {"-0.0", "0.0", "'-0.0'", "+0.00", "-0", "0", "000", "'-000'"},
        {"2021-03-04T10:00:00+01:00", "2021-03-04T09:00:00Z", "2021-03-04T04:00:00-05:00", "2021-03-04 09:00:00"},
        {"2021-03-04 05:06:07.250", "2021-03-04 05:06:07.250000", "2021-03-04T05:06:07.250Z", "2021-03-04T05:06:07.250000Z"},
        {"2021-03-04", "04/03/2021", "04.03.2021", "20210304", "'2021-03-04'"},
    };
    for (const std::vector<std::string>& family : families) {
        for (int round = 0; round < 10; ++round) {
            Column column;
            column.name = "equal values " + family[0];
            const size_t count = 1 + random.below(60);
            // Random picks let any form of the family come first, in the whole column as well as
            // in a piece.
            for (size_t i = 0; i < count; ++i) add_cell(column, family[random.below(family.size())], rules);
            check_column(column, random);
        }
    }
}

void test_generated_columns() {
    Random random{77};
    const CellRules rules;
    for (int round = 0; round < 40; ++round)
        check_column(generated_column("generated " + std::to_string(round), random, 1 + random.below(3000), rules),
                     random);
    // Past the exact limit: the ranges and lengths read every cell.
    check_column(generated_column("many", random, 40000, rules), random);
    // An int above a tight digit limit is an error and takes no part.
    CellRules tight;
    // The long ints have 18 to 47 digits, so this limit leaves some of them valid and turns others
    // into errors within one column.
    tight.int_max_str_digits = 20;
    check_column(generated_column("tight digit limit", random, 3000, tight), random);
}

// The columns of every file of the shared corpus (CSV and date lists), when
// the checkout has it beside it.
using check::files_in;
using check::read_file;

// With one_column each line is a whole cell, as in the date lists; otherwise the first line is
// taken as a header and the rest are split into cells. The cells are copied, so the columns
// outlive the text they were read from. An empty file gives no columns.
std::vector<Column> columns_of(const std::string& path, bool one_column) {
    const std::string text = read_file(path);
    const CellRules rules;
    std::vector<Column> columns;
    LineCursor lines{text, choose_line_separator(text)};
    std::string_view line;
    bool first = true;
    char separator = ',';
    while (next_line(lines, line)) {
        if (one_column) {
            if (columns.empty()) columns.emplace_back().name = path;
            add_cell(columns[0], std::string(line), rules);
            continue;
        }
        if (first) {
            // Only the separator is wanted from the first line, so the callback calls each cell a
            // plain string and the header decision is fixed.
            separator = choose_columns(line, HeaderMode::no, [] {}, [](std::string_view) { return CellClass::str_value; }).separator;
            first = false;
            continue;  // the header
        }
        // Columns come into being when a line first reaches them. A shorter line adds nothing to
        // the later columns, so the columns of one file may differ in length.
        for_each_cell(line, separator, [&](size_t k, std::string_view cell) {
            while (columns.size() <= k) columns.emplace_back().name = path + " column " + std::to_string(columns.size());
            add_cell(columns[k], std::string(cell), rules);
        });
    }
    return columns;
}

void test_corpus_columns() {
    const std::string here = __FILE__;
    // Cuts this source file's own path at /tests/cpp/ to find the checkout's root, then looks
    // beside it. The path given to the compiler has to contain that part.
    const std::string corpus = here.substr(0, here.rfind("/tests/cpp/")) + "/../shared/corpus";
    Random random{4242};
    size_t checked = 0;
    for (const std::string& path : files_in(corpus + "/csv"))
        for (const Column& column : columns_of(path, false)) {
            check_column(column, random);
            ++checked;
        }
    for (const std::string& path : files_in(corpus + "/dates"))
        for (const Column& column : columns_of(path, true)) {
            check_column(column, random);
            ++checked;
        }
    // Printed because a run that found no corpus checks nothing here and still passes; the count
    // tells the two apart.
    std::printf("corpus columns checked: %zu\n", checked);
}

// A deferred Decimal: the interpreter's str() of it is read for the range,
// the cell itself counts for length and distinct texts.
void test_interpreted_decimals() {
    ColumnStats stats;
    const std::string cell =
        "1.\xD9\xA3\xD9\xA3\xD9\xA3\xD9\xA3\xD9\xA3\xD9\xA3\xD9\xA3\xD9\xA3"
        "e-5";  // Arabic-Indic threes
    note_cell(stats, cell, CellClass::deferred);
    // The deferred cell alone touches neither the lengths nor the range; both wait for the
    // interpreter's text.
    CHECK(!stats.lengths.any && !stats.ranges.decimals.any);
    note_interpreted_decimal(stats, cell, "0.000013333333333");
    note_interpreted_decimal(stats, cell, "0.000013333333333");
    note_cell(stats, "0.0000100000000000000000", CellClass::decimal_value);
    CHECK(stats.ranges.decimals.any);
    // The range keeps the interpreter's text for the high end, not the cell as written.
    CHECK_EQ(stats.ranges.decimals.high.text, "0.000013333333333");
    CHECK_EQ(stats.ranges.decimals.low.text, "0.0000100000000000000000");
    // The shortest is the deferred cell itself: 1, the point, eight threes and e-5 make 13
    // characters, although it has 21 bytes.
    CHECK(stats.lengths.shortest == 13 && stats.lengths.longest == 24);
    // The same cell was noted twice and counts once; the plain Decimal is the second text.
    CHECK_EQ(distinct_count(stats.distinct).count, 2u);
}

}  // namespace

int main() {
    test_character_counts();
    test_length_bounds_only_count_what_can_move_them();
    test_layout_names();
    test_columns_of_equal_values();
    test_generated_columns();
    test_corpus_columns();
    test_interpreted_decimals();
    return check::report("test_column_stats");
}
