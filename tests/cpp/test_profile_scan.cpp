// The shared CSV driver, the plain cell classes and the block scanner, checked
// against plain restatements; pieces scanned apart and merged equal the whole.
#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "csv/csv_driver.hpp"
#include "csv/profile_run.hpp"
#include "csv/profile_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "reference_profile.hpp"

using namespace morvane;

namespace {

BlockProfile scan(const std::string& text, const std::string& line_separator, char column_separator,
                  const std::string& comment = "") {
    BlockSettings settings;
    settings.line_separator = line_separator;
    settings.column_separator = column_separator;
    settings.comment = comment;
    BlockProfile profile;
    CHECK(profile_lines(text, settings, profile, nullptr, nullptr) == ScanStatus::done);
    return profile;
}

BlockProfile scan_in_pieces(const std::string& text, const std::string& line_separator, char column_separator,
                            size_t pieces, const std::string& comment = "") {
    BlockProfile total;
    size_t start = 0;
    for (const size_t end : cut_at_line_ends(text, line_separator, pieces)) {
        append_profile(total, scan(text.substr(start, end - start), line_separator, column_separator, comment));
        start = end;
    }
    return total;
}

void test_cell_classes() {
    const CellRules rules;
    struct Case {
        const char* text;
        CellClass expected;
    };
    const Case cases[] = {
        {"", CellClass::none_value},
        {"7", CellClass::int_value},
        {"x", CellClass::str_value},
        {"'5'", CellClass::int_value},
        {"1.5", CellClass::float_value},
        {".e-5", CellClass::value_error},
        {"1.0e-99999", CellClass::index_error},
        {"2.5e-320", CellClass::index_error},
        {"0.12345678901234567", CellClass::decimal_value},
        {"1.5abcdefghijklme-3", CellClass::invalid_operation},
        {"1.0_5_e-30000000000", CellClass::decimal_value},
        {"1.5000000000000000e-", CellClass::invalid_operation},
        {"1.5e-99999999999999999999", CellClass::deferred},
        {"true", CellClass::bool_value},
        {"NULL", CellClass::none_value},
        {"192.168.0.1", CellClass::ipv4_value},
        {"FE80:0:0:0:0:0:0:1", CellClass::ipv6_value},
        {"123e4567-e89b-12d3-a456-426614174000", CellClass::uuid_value},
        {"2021-03-04", CellClass::date_value},
        {"\xff\xfe", CellClass::unicode_error},
    };
    for (const Case& c : cases) CHECK(classify_cell(c.text, rules) == c.expected);

    const std::string big(4301, '9');
    CHECK(classify_cell(big, rules) == CellClass::value_error);
    CHECK(classify_cell("-" + big.substr(1), rules) == CellClass::int_value);  // the sign is no digit
    CellRules unlimited;
    unlimited.int_max_str_digits = 0;
    CHECK(classify_cell(big, unlimited) == CellClass::int_value);
    CHECK(classify_cell(std::string(5000, '0') + "1", rules) == CellClass::int_value);  // chosen by value
}

void test_the_number_shortcut_agrees_with_the_whole_decision() {
    const CellRules rules;
    const char* texts[] = {"0", "7", "-0", "+7", "-", "+", ".", "..", "5.", ".5", "-.5", "+.5", "-5.",
                           "123456789", "1234567890", "-123456789", "4294967294", "4294967295",
                           "0.12345678901234567", "0.1234567890123456", "123456789012345678.",
                           "99999999999999999.", "0.000000000000001", "1.2.3", "1e5", "1.5e-3",
                           "12 ", " 12", "'12'", "1_0", "0000000001", "00", "-00.00",
                           "-.1234567890123456789", "+1234567890123456789.5", "1234567890.1234567890",
                           "1234567890123456789.", ".1234567890123456789", "-1234567890123456789"};
    for (const char* text : texts) CHECK(classify_cell(text, rules) == classify_by_decision(text, rules));
    // Every text of up to four bytes over the bytes that matter here.
    check::for_each_text("09+-.e ", 1, 4, [&](const std::string& text) {
        CHECK(classify_cell(text, rules) == classify_by_decision(text, rules));
    });
    // Longer texts around the 18-byte line between floats and Decimals, and
    // the integers around nine digits, from a fixed pseudo-random sequence.
    const std::string long_alphabet = "0123456789000.+-e_ '";
    uint64_t state = 12345;
    std::string text;
    for (size_t round = 0; round < 200000; ++round) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const size_t length = 8 + static_cast<size_t>((state >> 33) % 18);
        text.clear();
        for (size_t i = 0; i < length; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            // Mostly digits, with one point often, so that many texts are numbers.
            const size_t pick = static_cast<size_t>((state >> 35) % (long_alphabet.size() * 4));
            text += pick < long_alphabet.size() ? long_alphabet[pick] : long_alphabet[pick % 10];
        }
        if ((state >> 20) % 2 == 0) text[(state >> 40) % length] = '.';
        CHECK(classify_cell(text, rules) == classify_by_decision(text, rules));
    }
}

void test_column_choice_matches_the_restatement() {
    const char* lines[] = {"a,b", "a;b;c", "a,b;c", "first name,age", "id,42", "NA,NULL", "", "'a,b',c",
                           "x|y|z", "1\t2\t3", "a\bb", "\"q,r\";s;t", ",,", "a,1.0e-99999"};
    for (const char* line : lines) {
        const ColumnChoice expected = reference_columns(line);
        const ColumnChoice choice = choose_columns(line, HeaderMode::automatic, [] {}, [](std::string_view cell) { return reference_header_cell(std::string(cell)); });
        CHECK(choice.separator == expected.separator);
        CHECK_EQ(choice.cell_count, expected.cell_count);
        CHECK(choice.header == expected.header);
        const ColumnChoice yes = choose_columns(line, HeaderMode::yes, [] {}, [](std::string_view) { return false; });
        const ColumnChoice no = choose_columns(line, HeaderMode::no, [] {}, [](std::string_view) { return true; });
        CHECK(yes.header && !no.header);
        CHECK(yes.separator == expected.separator && no.separator == expected.separator);
    }
    // The header test restarts with each better candidate and stops at the first failing cell.
    size_t restarts = 0, tested = 0;
    choose_columns("a,b;c;d", HeaderMode::automatic, [&] { ++restarts; }, [&](std::string_view) {
        ++tested;
        return false; });
    CHECK_EQ(restarts, size_t{2});
    CHECK_EQ(tested, size_t{2});
}

void test_short_lines_are_padded_and_cells_walked() {
    std::vector<std::string> seen;
    const size_t count = for_each_cell("a,'b,c',", ',', [&](size_t, std::string_view cell) { seen.emplace_back(cell); });
    CHECK_EQ(count, size_t{3});
    CHECK(seen == (std::vector<std::string>{"a", "'b,c'", ""}));
    std::vector<size_t> missing;
    pad_short_line(2, 5, [&](size_t k) { missing.push_back(k); });
    CHECK(missing == (std::vector<size_t>{2, 3, 4}));
}

void test_block_profile_matches_the_restatement_in_any_pieces() {
    const std::string texts[] = {
        "a,b\n1,2\n3\n",
        "1,2,3\r\n4,5,6\r\n",
        "x\ry\r",
        "# c\n1,2\n# d\n3,4,5\n\n",
        "",
        "h\n1.0e-99999\n\xff\xfe\n1.5e-99999999999999999999\n7",
        "a\r\nb\nc\r\n\r\n",
        "'a\nb',c\n",
        "only one line",
    };
    for (const std::string& text : texts) {
        const std::string separator(choose_line_separator(text));
        for (const std::string comment : {"", "#"}) {
            const BlockProfile expected = reference_profile(text, separator, ',', comment);
            CHECK(same_profile(scan(text, separator, ',', comment), expected));
            for (size_t pieces = 1; pieces < 6; ++pieces)
                CHECK(same_profile(scan_in_pieces(text, separator, ',', pieces, comment), expected));
        }
    }
}

void test_threaded_run_equals_one_scan() {
    std::string text = "a,b,c\n";
    for (int i = 0; i < 200000; ++i) text += (i % 1000 == 7) ? "1.0e-99999,x,\n" : "12,3.5,2021-03-04\n";
    BlockSettings settings;
    BlockProfile alone;
    CHECK(profile_lines(text, settings, alone, nullptr, nullptr) == ScanStatus::done);
    for (const size_t threads : {size_t{1}, size_t{2}, size_t{4}}) {
        ProfileRun run(text, settings);
        start_run(run, threads);
        while (!wait_run(run, std::chrono::milliseconds(50))) {
        }
        BlockProfile merged;
        CHECK(finish_run(run, merged) == ScanStatus::done);
        CHECK(same_profile(merged, alone));
        CHECK_EQ(run.done_bytes.load(), uint64_t{text.size()});
    }
    // A cancelled run reports it and merges nothing.
    ProfileRun cancelled(text, settings);
    cancelled.cancel.store(true);
    start_run(cancelled, 2);
    while (!wait_run(cancelled, std::chrono::milliseconds(50))) {
    }
    BlockProfile none;
    CHECK(finish_run(cancelled, none) == ScanStatus::cancelled);
}

}  // namespace

int main() {
    test_cell_classes();
    test_the_number_shortcut_agrees_with_the_whole_decision();
    test_column_choice_matches_the_restatement();
    test_short_lines_are_padded_and_cells_walked();
    test_block_profile_matches_the_restatement_in_any_pieces();
    test_threaded_run_equals_one_scan();
    return check::report("profile_scan");
}
