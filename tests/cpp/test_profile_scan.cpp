// The shared CSV driver, the plain cell classes and the block scanner, checked
// against plain restatements; pieces scanned apart and merged equal the whole.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "check.hpp"
#include "csv/column_extras.hpp"
#include "csv/csv_driver.hpp"
#include "csv/line_chunker.hpp"
#include "csv/profile_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/datetime_layouts.hpp"
#include "evaluation/patterns.hpp"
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
                           "123456789012", "1234567890123", "-1234567890123", "0000000000001",
                           "12345678901234567890123456789012345", "+98765432109876543210",
                           "0.12345678901234567", "0.1234567890123456", "123456789012345678.",
                           "99999999999999999.", "0.000000000000001", "1.2.3", "1e5", "1.5e-3",
                           "12 ", " 12", "'12'", "1_0", "0000000001", "00", "-00.00",
                           "-.1234567890123456789", "+1234567890123456789.5", "1234567890.1234567890",
                           "1234567890123456789.", ".1234567890123456789", "-1234567890123456789"};
    CellRules tight_rules;
    tight_rules.int_max_str_digits = 12;
    for (const char* text : texts) {
        CHECK(classify_cell(text, rules) == classify_by_decision(text, rules));
        CHECK(classify_cell(text, tight_rules) == classify_by_decision(text, tight_rules));
    }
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
        state = check::next_state(state);
        const size_t length = 8 + static_cast<size_t>((state >> 33) % 18);
        text.clear();
        for (size_t i = 0; i < length; ++i) {
            state = check::next_state(state);
            // Mostly digits, with one point often, so that many texts are numbers.
            const size_t pick = static_cast<size_t>((state >> 35) % (long_alphabet.size() * 4));
            text += pick < long_alphabet.size() ? long_alphabet[pick] : long_alphabet[pick % 10];
        }
        if ((state >> 20) % 2 == 0) text[(state >> 40) % length] = '.';
        CHECK(classify_cell(text, rules) == classify_by_decision(text, rules));
    }
}

// The number shortcut that reads whole vectors past the text answers as
// the byte loop does, whatever bytes follow the text: here digits and points;
// the shape it gives of a number notes the same facts as its text does.
void test_the_vector_number_shortcut_agrees_with_the_byte_loop() {
    uint64_t state = 99;
    const auto next = [&state](size_t bound) {
        state = check::next_state(state);
        return static_cast<size_t>((state >> 33) % bound);
    };
    const std::string alphabet = "0123456789.+-e x";
    const CellRules default_rules;
    CellRules tight_rules;
    tight_rules.int_max_str_digits = 12;  // the interpreter allows no limit below 640: here the rule is tested
    std::string buffer;
    size_t numbers = 0, shapes = 0;
    for (size_t round = 0; round < 300000; ++round) {
        const size_t length = next(48);
        buffer.clear();
        for (size_t i = 0; i < length; ++i) {
            // Mostly digits, a point or sign now and then.
            const size_t pick = next(alphabet.size() * 3);
            buffer += pick < alphabet.size() ? alphabet[pick] : alphabet[pick % 10];
        }
        for (size_t i = 0; i < 40; ++i) buffer += "0123456789."[next(11)];
        const std::string_view text(buffer.data(), length);
        CellClass fast = CellClass::deferred, slow = CellClass::deferred;
        const CellRules& rules = round % 2 == 0 ? default_rules : tight_rules;
        const bool taken = classify_plain_number_padded(text, buffer.data() + buffer.size(), rules, fast);
        CHECK(taken == classify_plain_number(text, rules, slow));
        CHECK(fast == slow);
        numbers += taken;
        NumberShape shape;
        CellClass shaped = CellClass::deferred;
        CHECK(classify_plain_number_padded<true>(text, buffer.data() + buffer.size(), rules, shaped, shape) == taken);
        if (!taken || !shape.read) continue;
        CHECK(shaped == fast);
        ColumnFacts from_shape, from_text;
        if (!note_number_shape(from_shape, fast, shape)) continue;  // a long int: its text is read
        note(from_text, text, fast);
        CHECK(from_shape.counts == from_text.counts);
        CHECK(from_shape.int_max_digits == from_text.int_max_digits && from_shape.ints_fit_int64 && from_text.ints_fit_int64);
        CHECK(from_shape.ints_exact_in_double == from_text.ints_exact_in_double);
        CHECK(from_shape.max_integer_digits == from_text.max_integer_digits);
        CHECK(from_shape.max_scale == from_text.max_scale);
        CHECK(from_text.numbers_read_as_decimals);
        ++shapes;
    }
    CHECK(numbers > 30000);
#if MORVANE_SSE2
    CHECK(shapes > 20000);  // the scalar build reads no shape
#else
    CHECK(shapes == 0);
#endif
}

std::string text_like(std::string_view picture, uint64_t& state);

// A text whose first two bytes begin no value pattern is text for the whole
// decision: every two-byte text, longer texts after any two bytes, texts
// shaped like every date-time layout, UUIDs and IPv6 addresses; each alone
// and with bytes of multi-byte characters after it.
void test_a_text_decided_by_its_first_bytes_agrees_with_the_whole_decision() {
    const CellRules rules;
    size_t taken = 0;
    std::string buffer;
    const auto agrees = [&](std::string_view text) {
        CellClass alone = CellClass::deferred, padded = CellClass::deferred;
        const bool took = classify_text_by_lead(text, alone);
        buffer.assign(text);
        buffer.append(32, '\xff');
        CHECK(classify_text_by_lead_padded(std::string_view(buffer.data(), text.size()), buffer.data() + buffer.size(),
                                           padded) == took);
        if (!took) return;
        ++taken;
        const CellClass whole = classify_by_decision(text, rules);
        CHECK(alone == whole && padded == whole);
    };
    std::string text(2, '\0');
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            text[0] = static_cast<char>(first);
            text[1] = static_cast<char>(second);
            agrees(text);
        }
    }
    uint64_t state = 5;
    const auto next = [&state](size_t bound) {
        state = check::next_state(state);
        return static_cast<size_t>((state >> 33) % bound);
    };
    const std::string tails = "0123456789-:./ +TZaeEnNuUlLrRsS\xc3\xbc";
    for (size_t round = 0; round < 200000; ++round) {
        text.assign(1, static_cast<char>(next(256)));
        text += round % 2 == 0 ? static_cast<char>(next(256)) : "aAeEfFrRnNoOuUhH:-"[next(18)];
        const size_t length = next(40);
        for (size_t i = 0; i < length; ++i) text += tails[next(tails.size())];
        agrees(text);
    }
    for (const datetime_layouts::Layout& layout : datetime_layouts::layouts)
        for (int round = 0; round < 300; ++round) agrees(text_like(layout.picture, state));
    for (const char* value : {"123e4567-e89b-12d3-a456-426614174000", "ABCDEF01-E89B-12D3-A456-426614174000",
                              "FE80:0:0:0:0:0:0:1", "A:B:C:D:E:F:0:1", "true", "FALSE", "None", "undefined",
                              "Mon, 05 Jan 2015 10:00:00 GMT", "THU 01 jan 1970 00:00:00 +0000"}) {
        CellClass cls = CellClass::deferred;
        CHECK(!classify_text_by_lead(value, cls));
        agrees(value);
    }
    for (const char* word : {"X062", "hello world", "Zürich", "pending", "gamma", "Alice", "Smith", "Martin",
                             "Nguyen", "Wilson", "Flora"}) {
        CellClass cls = CellClass::deferred;
        CHECK(classify_text_by_lead(word, cls) && cls == CellClass::str_value);
    }
    CHECK(taken > 50000);
}

// A text shaped like the picture: digits (mostly 0 and 1, so that many
// fields are valid), month and weekday names, signs, zones, any byte.
std::string text_like(std::string_view picture, uint64_t& state) {
    const auto next = [&state](size_t bound) {
        state = check::next_state(state);
        return static_cast<size_t>((state >> 33) % bound);
    };
    const char* months[] = {"Jan", "feb", "MAR", "Sep", "Dec", "Foo"};
    const char* weekdays[] = {"Mon", "sun", "THU", "Xyz"};
    const char* zones[] = {"EST", "pdt", "GMT", "ABC"};
    std::string text;
    for (size_t i = 0; i < picture.size(); ++i) {
        const char p = picture[i];
        if (std::string_view("YMDhmsfo").find(p) != std::string_view::npos) {
            text += next(10) < 7 ? static_cast<char>('0' + next(2)) : static_cast<char>('0' + next(10));
        } else if ((p == 'N' || p == 'W' || p == '%') && i + 3 <= picture.size() && picture[i + 1] == p) {
            text += p == 'N' ? months[next(6)] : p == 'W' ? weekdays[next(4)]
                                                          : zones[next(4)];
            i += 2;
        } else if (p == '~') {
            text += next(2) == 0 ? '+' : '-';
        } else if (p == '@' || p == '?' || p == 'N' || p == 'W' || p == '%') {
            text += "AZz,. 5"[next(7)];
        } else {
            text += p;
        }
    }
    // Now and then a byte changed, so that other layouts and kinds come in.
    if (next(3) == 0) text[next(text.size())] = "0123456789-:/. TZ+e\""[next(21)];
    return text;
}

void test_a_layout_that_decides_alone_agrees_with_the_whole_decision() {
    const CellRules rules;
    uint64_t state = 2024;
    size_t alone = 0, decided = 0;
    for (size_t i = 0; i < datetime_layouts::layout_count; ++i) {
        if (!layout_decides_alone(i)) continue;
        ++alone;
        for (int round = 0; round < 3000; ++round) {
            const std::string text = text_like(datetime_layouts::layouts[i].picture, state);
            CellClass cls = CellClass::deferred;
            if (!classify_by_layout(text, static_cast<uint8_t>(i), cls)) continue;
            ++decided;
            CHECK(cls == classify_by_decision(text, rules));
        }
    }
    CHECK(alone >= 10);
    CHECK(decided >= alone * 1000);
    // The layouts of the commonest dates and stamps are among them, and the
    // whole decision names the layout of a date-time class only.
    for (const char* text : {"2021-03-04", "2021-03-04 05:06:07", "2021-03-04T05:06:07.123Z", "04/03/2021", "05:06:07", "04.03.2021", "05.06.07"}) {
        uint8_t layout = no_layout;
        CHECK(classify_by_decision(text, rules, layout) != CellClass::str_value);
        CHECK(layout_decides_alone(layout));
    }
    uint8_t layout = 0;
    classify_by_decision("2021-13-04", rules, layout);
    CHECK(layout == no_layout);
    classify_by_decision("12", rules, layout);
    CHECK(layout == no_layout);
}

// The profile decides a cell of an address column by the IPv4 pattern alone.
void test_what_the_ipv4_pattern_accepts_the_whole_decision_makes_an_address() {
    const CellRules rules;
    size_t accepted = 0;
    const auto agrees = [&](const std::string& text) {
        if (!match_ipv4(text)) return;
        ++accepted;
        CHECK(classify_by_decision(text, rules) == CellClass::ipv4_value);
    };
    check::for_each_text("025.", 7, 9, agrees);
    check::for_each_text("0.9", 7, 11, agrees);
    CHECK(accepted > 1000);
}

// Likewise for the UUID pattern, in either case, with the version and
// variant bytes it allows and some it refuses.
void test_what_the_uuid_pattern_accepts_the_whole_decision_makes_a_uuid() {
    const CellRules rules;
    uint64_t state = 17;
    const auto next = [&state](size_t bound) {
        state = check::next_state(state);
        return static_cast<size_t>((state >> 33) % bound);
    };
    const std::string hex = "0123456789abcdefABCDEF";
    size_t uuids = 0;
    for (size_t round = 0; round < 100000; ++round) {
        std::string uuid;
        for (size_t i = 0; i < 36; ++i) uuid += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[next(hex.size())];
        uuid[14] = static_cast<char>('0' + next(7));
        uuid[19] = "089abAB1"[next(8)];
        if (!match_uuid(uuid)) continue;
        ++uuids;
        CHECK(classify_by_decision(uuid, rules) == CellClass::uuid_value);
    }
    CHECK(uuids > 50000);
}

void test_column_choice_matches_the_restatement() {
    const char* lines[] = {"a,b", "a;b;c", "a,b;c", "first name,age", "id,42", "NA,NULL", "", "'a,b',c",
                           "x|y|z", "1\t2\t3", "a\bb", "\"q,r\";s;t", ",,", "a,1.0e-99999"};
    for (const char* line : lines) {
        const ColumnChoice expected = reference_columns(line);
        const ColumnChoice choice = choose_columns(line, HeaderMode::automatic, [] {}, [](std::string_view cell) { return classify_cell(cell, CellRules{}); });
        CHECK(choice.separator == expected.separator);
        CHECK_EQ(choice.cell_count, expected.cell_count);
        CHECK(choice.header == expected.header);
        const ColumnChoice yes = choose_columns(line, HeaderMode::yes, [] {}, [](std::string_view) { return CellClass::int_value; });
        const ColumnChoice no = choose_columns(line, HeaderMode::no, [] {}, [](std::string_view) { return CellClass::str_value; });
        CHECK(yes.header && !no.header);
        CHECK(yes.separator == expected.separator && no.separator == expected.separator);
    }
    // The header test restarts with each better candidate and stops at the first failing cell.
    size_t restarts = 0, tested = 0;
    choose_columns("a,b;c;d", HeaderMode::automatic, [&] { ++restarts; }, [&](std::string_view) {
        ++tested;
        return CellClass::int_value; });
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
        // Address and UUID columns (a column's memory begins on its second
        // line), then a 39-byte IPv6 address (text) and a near-UUID.
        "a,b\n1:2:3:4:5:6:7:8,123e4567-e89b-12d3-a456-426614174000\n"
        "A:B:C:D:E:F:0:1,00000000-0000-0000-0000-000000000000\n"
        "FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF,123e4567-e89b-12d3-a456-42661417400g\n"
        "A:B:C:D:E:F:0:1,00000000-0000-0000-0000-000000000000\n",
        // A date column and an address column, each with empty cells,
        // numbers (a compact date among them), a date out of range and texts
        // that their pattern refuses, after the cells that set their shortcut.
        "d,ip\n2021-03-04,10.0.0.1\n2021-03-05,\n,7\n20210304,10.0.0.256\n7.5,1.2.3\n"
        "2021-02-30,255.255.255.255\n2021-03-06,010.0.0.1\n",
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

// A column of texts that never repeat makes the scanner stop looking its
// cells up for a while; classes that then repeat, or change, are still
// counted with their first lines.
void test_columns_that_stop_and_resume_their_memory_agree_with_the_restatement() {
    std::string text = "a,b\n";
    for (int i = 0; i < 30000; ++i) {
        const int kind = (i / 5000) % 3;
        const std::string unique = "x" + std::to_string(i);
        const std::string first = kind == 0 ? unique : kind == 1 ? "2021-03-0" + std::to_string(1 + i % 9)
                                                                 : "NA";
        const std::string second = i % 7 == 0 ? "10.0.0." + std::to_string(i % 256) : "true";
        text += first + "," + second + "\n";
    }
    CHECK(same_profile(scan(text, "\n", ','), reference_profile(text, "\n", ',', "")));
}

// A wide text: its columns past the first few dozen begin their memory only
// after some lines, and all agree with the restatement either way.
void test_wide_texts_agree_with_the_restatement() {
    for (const int lines : {3, 40}) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            for (int k = 0; k < 300; ++k) {
                if (k > 0) text += ',';
                const int kind = k % 5;
                text += kind == 0   ? std::string(i % 2 ? "true" : "NA")
                        : kind == 1 ? "x" + std::to_string(i)
                        : kind == 2 ? "10.0." + std::to_string(k % 256) + "." + std::to_string(i % 256)
                        : kind == 3 ? "2021-03-0" + std::to_string(1 + (i + k) % 9)
                                    : std::to_string(i * k);
            }
            text += '\n';
        }
        const BlockProfile expected = reference_profile(text, "\n", ',', "");
        CHECK(same_profile(scan(text, "\n", ','), expected));
        CHECK(same_profile(scan_in_pieces(text, "\n", ',', 3, ""), expected));
    }
}

}  // namespace

// A worker keeps its cell memory from piece to piece and run to run, and
// its statistics only until the run ends (merged into the total): a cell
// whose text the memory knows is noted already, in this record or in the
// total. The pieces' statistics merged equal those of the lines noted one by
// one, each with a fresh memory (which knows no text).
void test_statistics_of_pieces_with_one_memory_equal_the_lines_noted_apart() {
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%d,%s,2021-03-%02d,%02d.%02d.2021,0.%017d,%s\n", i * 7919 % 1000,
                      i % 3 == 0 ? "red" : i % 3 == 1 ? "NA"
                                                      : "'blue'",
                      i % 28 + 1, i % 28 + 1, i % 12 + 1,
                      i * 104729 % 1000, i % 5 == 0 ? "1.0e-99999" : "x");
        lines.emplace_back(line);
    }
    BlockSettings settings;
    settings.line_separator = "\n";
    settings.column_separator = ',';
    settings.extras.stats = true;

    ColumnExtras apart;
    for (const std::string& line : lines) {
        CellMemory fresh;
        ColumnExtras one;
        BlockProfile profile;
        CHECK(profile_lines(line, settings, profile, nullptr, nullptr, fresh, &one) == ScanStatus::done);
        merge_extras(apart, std::move(one));
    }
    for (const size_t lines_per_piece : {size_t{7}, size_t{100}, size_t{3000}}) {
        CellMemory memory;
        ColumnExtras total, worker;
        size_t pieces = 0;
        for (size_t first = 0; first < lines.size(); first += lines_per_piece) {
            std::string piece;
            for (size_t k = first; k < std::min(lines.size(), first + lines_per_piece); ++k) piece += lines[k];
            BlockProfile profile;
            CHECK(profile_lines(piece, settings, profile, nullptr, nullptr, memory, &worker) == ScanStatus::done);
            if (++pieces % 3 == 0) {  // the end of a run
                merge_extras(total, std::move(worker));
                worker = ColumnExtras{};
            }
        }
        merge_extras(total, std::move(worker));
        std::string expected, got;
        serialize_extras(apart, expected);
        serialize_extras(total, got);
        CHECK(got == expected);
        CHECK_EQ(total.stats.size(), size_t{6});
    }
}

int main() {
    test_cell_classes();
    test_the_number_shortcut_agrees_with_the_whole_decision();
    test_the_vector_number_shortcut_agrees_with_the_byte_loop();
    test_a_text_decided_by_its_first_bytes_agrees_with_the_whole_decision();
    test_column_choice_matches_the_restatement();
    test_a_layout_that_decides_alone_agrees_with_the_whole_decision();
    test_what_the_ipv4_pattern_accepts_the_whole_decision_makes_an_address();
    test_what_the_uuid_pattern_accepts_the_whole_decision_makes_a_uuid();
    test_short_lines_are_padded_and_cells_walked();
    test_block_profile_matches_the_restatement_in_any_pieces();
    test_columns_that_stop_and_resume_their_memory_agree_with_the_restatement();
    test_wide_texts_agree_with_the_restatement();
    test_statistics_of_pieces_with_one_memory_equal_the_lines_noted_apart();
    return check::report("profile_scan");
}
