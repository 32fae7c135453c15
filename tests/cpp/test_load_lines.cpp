// Typed loading's one pass against the two passes it replaces. A cell that
// the fast path of a column's type takes is of the class the profile gives
// it, with the facts its text gives (edge, generated and corpus cells, in
// every column type). load_lines over generated CSV texts and the corpus
// gives the profile's tallies and facts and, while the guess holds, the
// conversion's batches; a guessed type that refuses a cell is a miss, a
// given one the conversion's refusal. The guess from a head, and a threaded
// run, which gives what one load of the whole text gives.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/column_verdict.hpp"
#include "arrow/load_lines.hpp"
#include "arrow/load_run.hpp"
#include "arrow/type_guess.hpp"
#include "check.hpp"
#include "corpus_files.hpp"
#include "csv/csv_plan.hpp"
#include "csv/csv_scan.hpp"
#include "reference_load.hpp"

using namespace morvane;

namespace {

using check::Random;
using reference::LoadOutcome;

constexpr ColumnType int64_type{ColumnKind::int64, 0, 0};
constexpr ColumnType float64_type{ColumnKind::float64, 0, 0};
constexpr ColumnType string_type{ColumnKind::string, 0, 0};
constexpr ColumnType null_type{ColumnKind::null, 0, 0};

using reference::column_types;
using reference::type_name;

// A cell as a line holds it: its text, and the end of the bytes readable past it.
struct LaidCell {
    std::string_view text;
    const char* readable_end = nullptr;
};

// Cells laid out as lines hold them: most in one buffer, each followed by
// bytes that the vector paths read past a cell (digits, separators, high
// bytes, points); every third alone in an allocation of its own size, so
// that a read past its end is one the sanitizers see.
struct LaidCells {
    std::vector<char> shared;
    std::vector<std::unique_ptr<char[]>> alone;
    std::vector<LaidCell> cells;
};

void lay_out(const std::vector<std::string>& cells, LaidCells& laid) {
    static constexpr char fillers[] = {'7', ',', '\xff', '.'};
    std::vector<size_t> starts(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i % 3 == 2) continue;
        starts[i] = laid.shared.size();
        laid.shared.insert(laid.shared.end(), cells[i].begin(), cells[i].end());
        laid.shared.insert(laid.shared.end(), 48, fillers[i % 4]);
    }
    const char* const shared_end = laid.shared.data() + laid.shared.size();
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t size = cells[i].size();
        if (i % 3 == 2) {
            laid.alone.push_back(std::make_unique<char[]>(size));
            if (size != 0) std::memcpy(laid.alone.back().get(), cells[i].data(), size);
            const char* const start = laid.alone.back().get();
            laid.cells.push_back({{start, size}, start + size});
        } else {
            laid.cells.push_back({{laid.shared.data() + starts[i], size}, shared_end});
        }
    }
}

// The facts load_lines notes of a cell that a fast path took: a number's
// from its reading, of the other classes only the count.
ColumnFacts facts_of_taken(const TakenCell& taken) {
    ColumnFacts facts;
    switch (taken.cls) {
        case CellClass::int_value:
        case CellClass::float_value:
        case CellClass::decimal_value: note_plain_number(facts, taken.cls, taken.number); break;
        default: ++facts.counts[static_cast<size_t>(taken.cls)]; break;
    }
    return facts;
}

// Per column type: the cells its fast path took, and those of them that
// were values (not nulls).
struct TakenCounts {
    size_t taken[std::size(column_types)] = {};
    size_t values[std::size(column_types)] = {};
};

// The cells fed in order to one builder of the type, as load_lines feeds
// them, so that the builder's remembered date layout comes from the cells
// before: a cell that take_cell takes has the class classify_cell gives it
// (and the whole decision), and the facts noted from the taking are those
// note gives its text; the others go to append_exact. The column built so
// equals the exact converters' appended one value at a time.
void check_taken_cells(size_t type_index, const std::vector<std::string>& cells, TakenCounts& counts,
                       const std::string& what) {
    const ColumnType& type = column_types[type_index];
    const CellRules rules;
    LaidCells laid;
    lay_out(cells, laid);
    ColumnBuilder builder;
    CHECK(builder.start(type) == BuildStatus::ok);
    reference::BuiltColumn fast;
    size_t reported = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const LaidCell& cell = laid.cells[i];
        TakenCell taken;
        const BuildStatus status = builder.take_cell(cell.text, cell.readable_end, taken);
        if (status != BuildStatus::ok || !taken.taken) {
            fast.statuses.push_back(status == BuildStatus::ok ? builder.append_exact(cell.text, cell.readable_end, rules)
                                                              : status);
            continue;
        }
        fast.statuses.push_back(status);
        ++counts.taken[type_index];
        if (taken.cls != CellClass::none_value) ++counts.values[type_index];
        uint8_t layout = no_layout;
        const CellClass decided = classify_by_decision(cells[i], rules, layout);
        const CellClass cls = classify_cell(cells[i], rules);
        ColumnFacts from_text;
        note(from_text, cells[i], cls, layout);
        const bool same_class = taken.cls == cls && cls == decided;
        const bool same_facts = reference::same_facts(facts_of_taken(taken), from_text);
        CHECK(same_class);
        CHECK(same_facts);
        if ((!same_class || !same_facts) && reported++ < 5)
            std::printf("  %s in %s: cell \"%s\" taken as class %d, classified %d (decision %d)%s\n", what.c_str(),
                        type_name(type).c_str(), cells[i].c_str(), static_cast<int>(taken.cls), static_cast<int>(cls),
                        static_cast<int>(decided), same_facts ? "" : ", facts differ");
    }
    fast.finished = builder.finish(&fast.array);
    reference::BuiltColumn slow = reference::slow_column(type, cells, rules);
    const bool same = reference::same_column(type, fast, slow);
    CHECK(same);
    if (!same) std::printf("  %s in %s: the column built differs from the exact one\n", what.c_str(), type_name(type).c_str());
}

void check_taken_in_every_type(const std::vector<std::string>& cells, TakenCounts& counts, const std::string& what) {
    for (size_t t = 0; t < std::size(column_types); ++t) check_taken_cells(t, cells, counts, what);
}

const std::vector<std::string> edge_cells = {
    // clang-format off
    "", "\"\"", "''", "NULL", "'NA'", "\"na\"", "none", "Undefined", "NA ", "nan",
    "0", "-0", "+0", "+5", "7", "\"7\"", "'-12'", "00012", "-00", "0000000000000000000000000000000000000001",
    "-", "+", ".", "..", "--1", "1-",
    "123456789012345", "999999999999999", "1234567890123456", "9007199254740992", "9007199254740993",
    "-9007199254740993", "99999999999999999", "999999999999999999", "-999999999999999999", "1000000000000000000",
    "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
    "18446744073709551615", "18446744073709551616", "99999999999999999999", std::string(38, '9'),
    "-" + std::string(38, '9'), std::string(39, '1'), std::string(700, '0') + "12",
    ".5", "5.", "-.5", "+.5", "-5.", "0.0", "-0.0", "000.000", "1.5", "'2.5'", "12.50", "0.001", "0.0001",
    "123456789012.345", "0.1234567890123456", "0.12345678901234567", "\"0.12345678901234567\"",
    "1234567890123456.7", "12345678901234567.", "123456789012345678.", "99999999999999999.", "9007199254740993.",
    "900719925474099.3", "1234567890.123456789", "-0.000000000000000001", "0.0000000000000000001",
    "12345678901234567890.12345678901234567890", std::string(40, '1') + ".5", "1e5", "1.5e-3", "1.5e-99999",
    "1.5e-99999999999999999999", "1.e-", "1.5xe-3", "1.2.3", "1_0",
    "true", "false", "True", "FALSE", "tRuE", "'true'", "\"False\"", "t", "F", "yes", "truth", "fals", " true",
    "12345678-1234-5678-9abc-def012345678", "12345678-1234-5678-9ABC-DEF012345678",
    "123E4567-e89b-12D3-a456-426614174000", "'123e4567-e89b-12d3-a456-426614174000'",
    "12345678-1234-6678-9abc-def012345678", "12345678-1234-5678-7abc-def012345678", "g2345678-1234-5678-9abc-def012345678",
    "2021-03-04", "'2021-03-04'", "2024-02-29", "2021-02-29", "2021-13-01", "0000-01-01", "0001-01-01", "9999-12-31",
    "04/03/2021", "04.03.2021", "04-Mar-21", "4-mar-2021", "20210304", "2021-3-4", "2021/03/04",
    "12:34:56", "12:34:56.789", "00:00:00.000", "24:00:00", "23 59 59 001", "12.34.56", "12:34:56+01:00",
    "12:34:56Z", "123456",
    "2021-03-04 05:06:07", "2021-03-04T05:06:07", "\"2021-03-04 05:06:07\"", "2021-03-04 05:06:07.250",
    "2021-03-04 05:06:07.000", "2021-03-04T05:06:07.123456", "2021-03-04 24:00:00", "2021-02-30 05:06:07",
    "2021-03-04T05:06:07Z", "2021-03-04T05:06:07+01:00", "2021-03-04T05:06:07-23:59", "2021-03-04T05:06:07.250Z",
    "2021-03-04T05:06:07.250+00:00", "Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 PST",
    "20210304T050607", "04/Mar/2021:05:06:07 +0100",
    "192.168.0.1", "FE80:0:0:0:0:0:0:1", "hello", "'quoted'", "\"a'", "\"\"\"", "x", "\xe9", "'\xff'", "caf\xe9",
    "\xc0\xaf", "\xed\xa0\x80", "a\xf0\x9f\x98", "Z\xc3\xbcrich", "n/a", "\"'7'\"", "'\"NA\"'",
    // clang-format on
};

// A date, time or stamp of one of a few shapes: mostly valid, now and then
// with a field out of range (`valid_only` false).
std::string moment_of(size_t shape, Random& random, bool valid_only) {
    static const char* const month_names[] = {"Jan", "feb", "MAR", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const bool wild = !valid_only && random.below(6) == 0;
    const auto field = [&](unsigned low, unsigned high, unsigned wild_high) {
        return static_cast<unsigned>(wild ? random.below(wild_high + 1) : low + random.below(high - low + 1));
    };
    const unsigned year = field(1, 9999, 9999), month = field(1, 12, 14), day = field(1, 28, 33);
    const unsigned hour = field(0, 23, 25), minute = field(0, 59, 61), second = field(0, 59, 61);
    const auto milli = static_cast<unsigned>(random.below(1000)), micro = static_cast<unsigned>(random.below(1000000));
    const auto offset = static_cast<unsigned>(random.below(24 * 60));
    const char sign = random.below(2) == 0 ? '+' : '-';
    char text[64];
    switch (shape % 11) {
        case 0: std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day); break;
        case 1: std::snprintf(text, sizeof text, "%02u/%02u/%04u", day, month, year); break;
        case 2: std::snprintf(text, sizeof text, "%02u:%02u:%02u", hour, minute, second); break;
        case 3: std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", hour, minute, second, milli); break;
        case 4: std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second); break;
        case 5: std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour, minute, second); break;
        case 6:
            std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", year, month, day, hour, minute, second,
                          random.below(4) == 0 ? 0 : milli);
            break;
        case 7:
            std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%06u%c%02u:%02u", year, month, day, hour,
                          minute, second, micro, sign, offset / 60, offset % 60);
            break;
        case 8: std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", year, month, day, hour, minute, second); break;
        case 9: std::snprintf(text, sizeof text, "%02u-%s-%02u", day, month_names[(month + 11) % 12], year % 100); break;
        default: std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u:00", hour, minute, second, sign, offset / 60); break;
    }
    return text;
}

constexpr size_t moment_shapes = 11;

std::string digits_of(Random& random, size_t count) {
    std::string digits;
    for (size_t k = 0; k < count; ++k) digits += static_cast<char>('0' + random.below(10));
    return digits;
}

std::string uuid_of(Random& random) {
    const char* const hex = random.below(2) == 0 ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string uuid;
    for (size_t i = 0; i < 36; ++i) uuid += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[random.below(16)];
    uuid[14] = static_cast<char>('1' + random.below(5));
    uuid[19] = "89abAB"[random.below(6)];
    return uuid;
}

std::string pick(Random& random, std::initializer_list<const char*> cells) {
    return *(cells.begin() + random.below(cells.size()));
}

void test_taken_cells_have_the_profiles_class_and_facts() {
    TakenCounts counts;
    check_taken_in_every_type(edge_cells, counts, "edge cells");
    const std::vector<std::string> reversed(edge_cells.rbegin(), edge_cells.rend());
    check_taken_in_every_type(reversed, counts, "edge cells, reversed");
    // Each dated cell twice ahead of all of them: its layout is the
    // remembered one when the cells after it try the fast path.
    for (const std::string& lead : edge_cells) {
        uint8_t layout = no_layout;
        classify_by_decision(lead, CellRules{}, layout);
        if (layout == no_layout) continue;
        std::vector<std::string> cells = {lead, lead};
        cells.insert(cells.end(), edge_cells.begin(), edge_cells.end());
        for (size_t t = 0; t < std::size(column_types); ++t) {
            const ColumnKind kind = column_types[t].kind;
            if (kind == ColumnKind::date32 || kind == ColumnKind::time64_us || kind == ColumnKind::timestamp_us_utc)
                check_taken_cells(t, cells, counts, "edge cells after " + lead);
        }
    }
    // Numbers of every shape: signs, leading zeros, points anywhere, 1 to 45
    // digits, now and then quoted.
    Random random{20250310};
    std::vector<std::string> numbers;
    for (int i = 0; i < 3000; ++i) {
        const std::string digits = digits_of(random, 1 + random.below(random.below(2) == 0 ? 20 : 45));
        const std::string sign = random.below(3) == 0 ? "-" : random.below(8) == 0 ? "+"
                                                                                   : "";
        const size_t point = random.below(digits.size() + 1);
        std::string number = sign + digits;
        if (random.below(2) == 0) number = sign + digits.substr(0, point) + "." + digits.substr(point);
        if (random.below(10) == 0) number = "'" + number + "'";
        numbers.push_back(number);
    }
    check_taken_in_every_type(numbers, counts, "generated numbers");
    // Dates, times and stamps in runs of one shape, as columns hold them,
    // now and then a field out of range or a byte changed.
    std::vector<std::string> moments;
    while (moments.size() < 4000) {
        const size_t shape = random.below(moment_shapes), run = 1 + random.below(8);
        for (size_t k = 0; k < run; ++k) {
            std::string moment = moment_of(shape, random, false);
            if (random.below(12) == 0) moment[random.below(moment.size())] = ":T -x/"[random.below(6)];
            if (random.below(12) == 0) moment = random.below(2) == 0 ? "" : "\"" + moment + "\"";
            moments.push_back(moment);
        }
    }
    check_taken_in_every_type(moments, counts, "generated dates and times");
    std::vector<std::string> mixed;
    for (size_t i = 0; i < 3000; ++i)
        mixed.push_back(random.below(2) == 0 ? numbers[random.below(numbers.size())] : moments[random.below(moments.size())]);
    check_taken_in_every_type(mixed, counts, "numbers and dates mixed");
    // Flags and ids, their column's commonest cells.
    std::vector<std::string> flags_and_ids;
    for (size_t i = 0; i < 400; ++i) {
        flags_and_ids.push_back(pick(random, {"true", "false", "TRUE", "False", "'true'", "fAlSe", "", "NA", "t", "yes"}));
        flags_and_ids.push_back(random.below(10) == 0 ? "\"" + uuid_of(random) + "\"" : uuid_of(random));
    }
    check_taken_in_every_type(flags_and_ids, counts, "flags and ids");

    // Every fast path took values (a path that declined every cell would
    // agree with the profile too); a string column's cells are append_exact's.
    for (size_t t = 0; t < std::size(column_types); ++t) {
        const ColumnKind kind = column_types[t].kind;
        if (kind == ColumnKind::string) CHECK_EQ(counts.taken[t], size_t{0});
        if (kind != ColumnKind::string) CHECK(counts.taken[t] > 0);
        if (kind != ColumnKind::string && kind != ColumnKind::null && counts.values[t] < 20) {
            std::printf("  few values taken in %s: %zu\n", type_name(column_types[t]).c_str(), counts.values[t]);
            CHECK(false);
        }
    }
}

std::string corpus_folder() {
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/cpp/")) + "/../shared/corpus";
}

// A corpus file's data lines and settings, as profile_csv plans them.
struct PlannedFile {
    std::string input;
    CsvPlan plan;
    std::string_view data;
    bool ready = false;
};

void plan_file(const std::string& path, PlannedFile& file) {
    file.input = check::read_file(path);
    const PlanResult result = make_plan(memory_reads(file.input), file.input.size(), CsvOptions{}, file.plan);
    file.ready = result.outcome == PlanOutcome::ready && !file.plan.empty;
    if (file.ready) file.data = std::string_view(file.input).substr(file.plan.data_start, file.plan.data_end - file.plan.data_start);
}

std::vector<std::vector<std::string>> columns_of(std::string_view data, const BlockSettings& settings) {
    std::vector<std::vector<std::string>> columns;
    for (size_t position = 0; position < data.size();) {
        position = walk_line(data, position, settings.line_separator, settings.column_separator, [&](size_t k, std::string_view cell) {
                       if (k >= columns.size()) columns.resize(k + 1);
                       columns[k].emplace_back(cell);
                   }).next;
    }
    return columns;
}

// The corpus's cells through take_cell: each column of each file, and the
// dates folder's lines as one column each.
void test_corpus_cells_taken_have_the_profiles_class_and_facts() {
    const std::string corpus = corpus_folder();
    TakenCounts counts;
    size_t checked = 0;
    for (const std::string& path : check::files_in(corpus + "/csv")) {
        PlannedFile file;
        plan_file(path, file);
        if (!file.ready) continue;
        for (std::vector<std::string>& column : columns_of(file.data, file.plan.block_settings())) {
            if (column.size() > 2000) column.resize(2000);
            check_taken_in_every_type(column, counts, path);
            ++checked;
        }
    }
    for (const std::string& path : check::files_in(corpus + "/dates")) {
        const std::string text = check::read_file(path);
        LineCursor lines{text, choose_line_separator(text)};
        std::vector<std::string> column;
        std::string_view line;
        while (next_line(lines, line) && column.size() < 3000) column.emplace_back(line);
        check_taken_in_every_type(column, counts, path);
        ++checked;
    }
    std::printf("corpus columns through take_cell: %zu\n", checked);
}

// One load of the text under the settings against the two passes (see
// load_differences); `outcome` tells how it ended.
void check_load(std::string_view text, const LoadSettings& settings, LoadOutcome& outcome, const std::string& what) {
    const std::string differs = reference::load_differences(text, settings, outcome);
    CHECK(differs.empty());
    if (!differs.empty()) std::printf("  %s: differs in%s\n", what.c_str(), differs.c_str());
}

// Where a generated column's cells come from.
enum class Pool : uint8_t {
    nulls,
    ints,
    long_ints,
    floats,
    decimals,
    bools,
    uuids,
    dates,
    times,
    stamps,
    texts,
    count
};

// One cell of the pool. A column's dates and times keep one shape (`shape`),
// as a file's do; `valid_only` keeps their fields in range.
std::string pool_cell(Pool pool, size_t shape, bool valid_only, Random& random) {
    switch (pool) {
        case Pool::nulls: return pick(random, {"", "", "NA", "NULL", "'NA'", "\"\"", "none", "''"});
        case Pool::ints:
            switch (random.below(5)) {
                case 0: return (random.below(3) == 0 ? "-" : "") + std::to_string(random.below(100000));
                case 1: return digits_of(random, 15 + random.below(4));
                case 2: return pick(random, {"-0", "+5", "00012", "9223372036854775807", "-9223372036854775808", "9007199254740992",
                                             "-9007199254740993", "999999999999999999", "'7'", "\"-12\"", "0"});
                default: return std::to_string(random.below(1000));
            }
        case Pool::long_ints:
            return random.below(3) == 0 ? pick(random, {"9223372036854775808", "-18446744073709551616", "99999999999999999999999999999999999999"})
                                        : "1" + digits_of(random, 18 + random.below(20));
        case Pool::floats:
            switch (random.below(4)) {
                case 0: return pick(random, {".5", "5.", "-0.0", "0.0", "'2.5'", "-1.25", "0.1234567890123456"});
                case 1: return digits_of(random, 1 + random.below(8)) + "." + digits_of(random, random.below(8));
                default: return (random.below(3) == 0 ? "-" : "") + std::to_string(random.below(1000)) + "." + digits_of(random, 1 + random.below(3));
            }
        case Pool::decimals:
            return random.below(4) == 0 ? pick(random, {"0.12345678901234567", "\"1234567890.123456789\"", "-0.000000000000000001"})
                                        : digits_of(random, 1 + random.below(12)) + "." + digits_of(random, 18 + random.below(6));
        case Pool::bools: return pick(random, {"true", "false", "TRUE", "False", "'true'", "fAlSe"});
        case Pool::uuids: return random.below(12) == 0 ? "'" + uuid_of(random) + "'" : uuid_of(random);
        case Pool::dates: {
            const size_t other_date = random.below(4) == 0 ? 1 : 9;  // dd/mm/yyyy now and then among dd-Mon-yy
            return moment_of(shape % 2 == 0 ? 0 : other_date, random, valid_only);
        }
        case Pool::times: {
            const size_t times[] = {2, 3, 10};  // to the second, to the millisecond, with an offset
            return moment_of(times[shape % 3], random, valid_only);
        }
        case Pool::stamps: return moment_of(4 + shape % 5, random, valid_only);
        case Pool::texts:
            return pick(random, {"hello", "x", "caf\xe9", "Z\xc3\xbcrich", "\"a,b\"", "'a;b'", "1.5e-3", "1e5", "-.5", "10.0.0.1",
                                 "1.5e-99999", "1.5e-99999999999999999999", "n/a", "2021-02-30", "\"'7'\"", "\xff\xfe", "tab\there"});
        case Pool::count: break;
    }
    return "";
}

// How a generated column draws its cells: mostly from its pool, now and
// then from a second one, nulls sprinkled.
struct ColumnDraw {
    Pool main = Pool::ints;
    Pool other = Pool::nulls;
    size_t other_share = 0;  // in 100
    size_t null_share = 0;   // in 100
    size_t quote_share = 0;  // in 100: quotes around the cell, matching or not
    size_t shape = 0;
    bool valid_only = true;
};

ColumnDraw random_draw(Random& random) {
    ColumnDraw draw;
    draw.main = static_cast<Pool>(random.below(static_cast<size_t>(Pool::count)));
    draw.other = static_cast<Pool>(random.below(static_cast<size_t>(Pool::count)));
    draw.other_share = random.below(3) == 0 ? random.below(30) : 0;
    draw.null_share = random.below(2) == 0 ? random.below(40) : 0;
    draw.quote_share = random.below(2) == 0 ? 7 : 0;
    draw.shape = random.below(30);
    draw.valid_only = random.below(4) != 0;
    return draw;
}

std::string drawn_cell(const ColumnDraw& draw, Random& random) {
    const size_t roll = random.below(100);
    std::string cell = roll < draw.null_share                      ? pool_cell(Pool::nulls, 0, true, random)
                       : roll < draw.null_share + draw.other_share ? pool_cell(draw.other, draw.shape, draw.valid_only, random)
                                                                   : pool_cell(draw.main, draw.shape, draw.valid_only, random);
    // Now and then in quotes, read by their inner text (quotes in quotes stay text).
    if (random.below(100) < draw.quote_share) cell = (random.below(2) == 0 ? "\"" : "'") + cell + (random.below(2) == 0 ? "\"" : "'");
    return cell;
}

struct TextShape {
    std::string line_separator = "\n";
    char column_separator = ',';
    std::string comment;  // none when empty
};

TextShape random_shape(Random& random) {
    TextShape shape;
    shape.line_separator = random.below(2) == 0 ? "\n" : "\r\n";
    shape.column_separator = ",;\t"[random.below(3)];
    shape.comment = random.below(2) == 0 ? "" : random.below(2) == 0 ? "#"
                                                                     : "--";
    return shape;
}

// Lines of the columns' cells; now and then a comment line, an empty line,
// a line short of cells or with cells past the columns.
std::string generated_text(const std::vector<ColumnDraw>& draws, size_t lines, const TextShape& shape, Random& random) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        if (!shape.comment.empty() && random.below(20) == 0) {
            text += shape.comment + " a note" + shape.column_separator + "7" + shape.line_separator;
            continue;
        }
        if (random.below(50) == 0) {
            text += shape.line_separator;
            continue;
        }
        size_t cells = draws.size();
        if (random.below(8) == 0) cells = 1 + random.below(draws.size());
        if (random.below(10) == 0) cells += 1 + random.below(2);
        for (size_t k = 0; k < cells; ++k) {
            if (k > 0) text += shape.column_separator;
            text += k < draws.size() ? drawn_cell(draws[k], random) : pool_cell(Pool::ints, 0, true, random);
        }
        text += shape.line_separator;
    }
    if (random.below(2) == 0 && !text.empty()) text.resize(text.size() - shape.line_separator.size());
    return text;
}

// A generated text and its settings for a load: the separators and
// comment text of its shape, no type yet.
struct GeneratedLoad {
    TextShape shape;
    std::string text;
    LoadSettings settings;
    BlockProfile profile;  // the text profiled with facts, for the decided types
    ColumnExtras extras;
};

void generate_load(Random& random, GeneratedLoad& load) {
    load.shape = random_shape(random);
    std::vector<ColumnDraw> draws(1 + random.below(7));
    for (ColumnDraw& draw : draws) draw = random_draw(random);
    load.text = generated_text(draws, 1 + random.below(random.below(4) == 0 ? 400 : 60), load.shape, random);
    // Views of the load's own strings: it stays where it is made.
    ConvertSettings& convert = load.settings.convert;
    convert.block.line_separator = load.shape.line_separator;
    convert.block.column_separator = load.shape.column_separator;
    convert.block.comment = load.shape.comment;
    convert.block.extras = {false, true};  // as read_csv sets it: the lines only profiled after a miss note their facts by it
    const size_t batch_rows[] = {1, 7, 65536};
    convert.batch_rows = batch_rows[random.below(3)];
    CHECK(reference::profile_with_facts(load.text, convert.block, load.profile, load.extras) == ScanStatus::done);
}

void set_types(GeneratedLoad& load, std::vector<ColumnType> types) {
    load.settings.given.assign(types.size(), false);
    load.settings.convert.types = std::move(types);
}

// Guessed as the verdict of the whole text decides (decimals at precision
// 38, as a guess has them, or as decided), now and then for fewer columns
// than the widest line has: every cell converts, so the load keeps its
// batches, which are the conversion's.
void test_a_load_into_the_decided_types_is_the_two_passes() {
    Random random{77};
    size_t converted = 0, rounds = 0;
    for (int round = 0; round < 1500; ++round) {
        GeneratedLoad load;
        generate_load(random, load);
        std::vector<ColumnType> types = reference::decided_types(load.profile, load.extras, round % 2 == 0);
        if (types.size() > 1 && random.below(3) == 0) types.pop_back();
        set_types(load, types);
        LoadOutcome outcome = LoadOutcome::converted;
        check_load(load.text, load.settings, outcome, "decided types, round " + std::to_string(round));
        // Cells only the interpreter can tell are no part of the verdict here.
        if (!load.profile.deferred.empty()) continue;
        ++rounds;
        CHECK(outcome == LoadOutcome::converted);
        converted += outcome == LoadOutcome::converted;
    }
    CHECK(rounds > 1000);
    std::printf("loads into the decided types: %zu of %zu kept their batches\n", converted, rounds);
}

// A type that refuses a cell of a column of the decided type: int64 refuses
// the float cells of a float64 column, the Decimal cells or the ints past
// int64 of a decimal128 one, and the cells that made a column a string
// column (texts, other classes, or ints that int64 or a double cannot
// hold); null refuses any value.
ColumnType wrong_type(const ColumnType& decided) {
    switch (decided.kind) {
        case ColumnKind::float64:
        case ColumnKind::decimal128:
        case ColumnKind::string: return int64_type;
        default: return null_type;
    }
}

// One column guessed wrong: the load misses (the conversion's first
// refusal), and still counts every line as the profile does; the same
// with that column's type given is the conversion's refusal. A guess from
// the text's first lines is right or missed as the conversion says.
void test_a_wrong_guess_is_missed_and_a_given_type_refuses() {
    Random random{4242};
    size_t missed = 0, refused = 0, head_misses = 0, head_rounds = 0;
    for (int round = 0; round < 1500; ++round) {
        GeneratedLoad load;
        generate_load(random, load);
        const std::vector<ColumnType> decided = reference::decided_types(load.profile, load.extras, true);
        std::vector<size_t> valued;  // columns with a value: a wrong type refuses one
        for (size_t k = 0; k < decided.size(); ++k)
            if (decided[k].kind != ColumnKind::null) valued.push_back(k);
        if (valued.empty() || !load.profile.deferred.empty()) continue;
        const size_t wrong = valued[random.below(valued.size())];
        std::vector<ColumnType> types = decided;
        types[wrong] = wrong_type(decided[wrong]);
        set_types(load, types);
        LoadOutcome outcome = LoadOutcome::converted;
        check_load(load.text, load.settings, outcome, "a wrong guess, round " + std::to_string(round));
        CHECK(outcome == LoadOutcome::missed);
        missed += outcome == LoadOutcome::missed;
        // The same type given: its refusal, not a miss. Other columns given
        // at random change nothing.
        for (size_t k = 0; k < types.size(); ++k) load.settings.given[k] = k == wrong || random.below(3) == 0;
        check_load(load.text, load.settings, outcome, "a given type, round " + std::to_string(round));
        CHECK(outcome == LoadOutcome::refused);
        refused += outcome == LoadOutcome::refused;
        // Guessed from a few first lines, as read_csv guesses.
        const std::string_view text = load.text;
        size_t head_end = 0;
        for (size_t lines = 1 + random.below(6); lines > 0 && head_end < text.size(); --lines)
            head_end = next_line_start(text, head_end, load.settings.convert.block.line_separator);
        const TypeGuess guess = guess_column_types(text.substr(0, head_end), load.settings.convert.block);
        // Comment lines only give no columns: every line is still a row.
        set_types(load, guess.types);
        check_load(load.text, load.settings, outcome, "guessed from a head, round " + std::to_string(round));
        ++head_rounds;
        head_misses += outcome == LoadOutcome::missed;
    }
    CHECK(missed > 1000 && refused > 1000);
    CHECK(head_misses > 100 && head_misses < head_rounds);
    std::printf("wrong guesses missed: %zu, given types refused: %zu, guesses from a head missed: %zu of %zu\n", missed,
                refused, head_misses, head_rounds);
}

// A block that starts after another's miss only profiles its lines.
void test_a_block_after_a_miss_is_only_profiled() {
    Random random{9};
    for (int round = 0; round < 200; ++round) {
        GeneratedLoad load;
        generate_load(random, load);
        set_types(load, reference::decided_types(load.profile, load.extras, true));
        LoadedBlock block;
        LoadWorker worker;
        std::atomic<bool> missed{true};
        CHECK(load_lines(load.text, load.settings, block, worker, missed, nullptr) == ScanStatus::done);
        CHECK(block.missed && block.converted.batches.empty() && !block.converted.refusal.any);
        CHECK(same_profile(block.profile, load.profile));
        CHECK(reference::same_verdict_facts(block.profile, worker.extras, load.profile, load.extras));
    }
}

// Each corpus file loaded with the types guessed from its first lines, and
// with those decided from all of them.
void test_corpus_files_load_as_the_two_passes() {
    size_t files = 0, held = 0;
    for (const std::string& path : check::files_in(corpus_folder() + "/csv")) {
        PlannedFile file;
        plan_file(path, file);
        if (!file.ready) continue;
        ++files;
        LoadSettings settings;
        settings.convert.block = file.plan.block_settings();
        settings.convert.block.extras = {false, true};
        settings.convert.batch_rows = 1000;
        size_t head_end = 0;
        for (int lines = 0; lines < 50 && head_end < file.data.size(); ++lines)
            head_end = next_line_start(file.data, head_end, settings.convert.block.line_separator);
        settings.convert.types = guess_column_types(file.data.substr(0, head_end), settings.convert.block).types;
        settings.given.assign(settings.convert.types.size(), false);
        LoadOutcome outcome = LoadOutcome::converted;
        check_load(file.data, settings, outcome, path + ", guessed from its head");
        held += outcome == LoadOutcome::converted;
        BlockProfile profile;
        ColumnExtras extras;
        CHECK(reference::profile_with_facts(file.data, settings.convert.block, profile, extras) == ScanStatus::done);
        settings.convert.types = reference::decided_types(profile, extras, true);
        settings.given.assign(settings.convert.types.size(), false);
        check_load(file.data, settings, outcome, path + ", the decided types");
        if (profile.deferred.empty()) CHECK(outcome == LoadOutcome::converted);
    }
    std::printf("corpus files loaded: %zu, the guess from the head converted every cell of %zu\n", files, held);
}

void test_the_guess_is_the_verdict_of_the_head() {
    BlockSettings settings;
    // A decimal at the greatest precision, with the head's scale; the cell
    // only the interpreter can tell is left out, and a column that only the
    // second line reaches is guessed too.
    TypeGuess guess = guess_column_types("0.12345678901234567,1,1.5e-99999999999999999999\n12.5,,x,true\n", settings);
    CHECK_EQ(guess.lines, uint64_t{2});
    const std::vector<ColumnType> expected = {decimal_type(38, 17), int64_type, string_type, {ColumnKind::boolean, 0, 0}};
    CHECK(guess.types == expected);
    guess = guess_column_types("1.5e-99999999999999999999\n\n", settings);
    CHECK(guess.types == std::vector<ColumnType>{null_type});
    // No line, or comment lines only: no types.
    CHECK(guess_column_types("", settings).types.empty());
    settings.comment = "#";
    guess = guess_column_types("# a,b\n#c\n", settings);
    CHECK(guess.types.empty() && guess.lines == 0);
    guess = guess_column_types("# a,b\n1;2\r\n3\r\n", settings);
    CHECK(guess.types == std::vector<ColumnType>{string_type} && guess.lines == 2);
    settings.line_separator = "\r\n";
    settings.column_separator = ';';
    guess = guess_column_types("# a,b\r\n1;2\r\n3\r\n", settings);
    CHECK((guess.types == std::vector<ColumnType>{int64_type, int64_type}) && guess.lines == 2);

    // Over generated heads: the verdict of their profile, decimals widened.
    Random random{31};
    for (int round = 0; round < 300; ++round) {
        GeneratedLoad load;
        generate_load(random, load);
        guess = guess_column_types(load.text, load.settings.convert.block);
        CHECK(guess.types == reference::decided_types(load.profile, load.extras, true));
        CHECK_EQ(guess.lines, load.profile.line_count);
    }
}

void test_which_guesses_hold() {
    struct Case {
        ColumnType guessed, decided;
        bool held;
    };
    // clang-format off
    const Case cases[] = {
        {int64_type,          int64_type,               true},
        {decimal_type(38, 2), decimal_type(10, 2),      true},   // the precision changes no stored value
        {decimal_type(38, 2), decimal_type(38, 2),      true},
        {decimal_type(38, 2), decimal_type(10, 3),      false},
        {decimal_type(38, 0), int64_type,               false},
        {int64_type,          decimal_type(38, 0),      false},
        {int64_type,          float64_type,             false},
        {float64_type,        decimal_type(20, 2),      false},
        {null_type,           int64_type,               false},
        {int64_type,          null_type,                false},
        {string_type,         string_type,              true},
        {string_type,         int64_type,               false},
        {{ColumnKind::timestamp_us_utc, 0, 0}, {ColumnKind::timestamp_us_utc, 0, 0}, true},
        {{ColumnKind::date32, 0, 0},           {ColumnKind::timestamp_us_utc, 0, 0}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        CHECK(guess_held(c.guessed, c.decided) == c.held);
        if (guess_held(c.guessed, c.decided) != c.held)
            std::printf("  guess %s, decided %s\n", type_name(c.guessed).c_str(), type_name(c.decided).c_str());
    }
}

// The text loaded by runs of a chunk run over pieces of about
// `piece_bytes`, one run per part of it (cut at line ends) into one table.
ScanStatus run_load(const std::vector<std::string_view>& parts, const LoadSettings& settings, size_t threads,
                    size_t piece_bytes, LoadedTable& table) {
    LoadWork work;
    work.settings = settings;
    for (const std::string_view part : parts) {
        ChunkRun run(part, settings.convert.block.line_separator);
        run.text_piece_bytes = piece_bytes;
        start_load_run(run, threads, work);
        while (!wait_run(run, std::chrono::milliseconds(50))) {
        }
        const ScanStatus status = finish_load_run(run, work, table);
        if (status != ScanStatus::done) return status;
    }
    return ScanStatus::done;
}

// A threaded load of the text, in one run or two, against one load_lines
// of the whole, which ends as `expected`: the same tallies, facts, miss
// and rows, the first refusal numbered from the table's first line.
void check_runs(std::string_view text, const LoadSettings& settings, LoadOutcome expected, const std::string& what) {
    LoadedBlock whole;
    LoadWorker worker;
    std::atomic<bool> missed{false};
    CHECK(load_lines(text, settings, whole, worker, missed, nullptr) == ScanStatus::done);
    CHECK(whole.missed == (expected == LoadOutcome::missed));
    CHECK(whole.converted.refusal.any == (expected == LoadOutcome::refused));
    const reference::TableRows whole_rows = reference::rows_of(whole.converted.batches, settings.convert.types);
    const size_t half = next_line_start(text, text.size() / 2, settings.convert.block.line_separator);
    const std::vector<std::string_view> one = {text};
    const std::vector<std::string_view> two = {text.substr(0, half), text.substr(half)};
    for (const size_t threads : {size_t{1}, size_t{2}, size_t{4}}) {
        for (const size_t piece_bytes : {size_t{1}, size_t{700}, size_t{8192}}) {
            for (const std::vector<std::string_view>* parts : {&one, &two}) {
                LoadedTable table;
                CHECK(run_load(*parts, settings, threads, piece_bytes, table) == ScanStatus::done);
                std::string differs;
                if (!same_profile(table.profile, whole.profile)) differs += " tallies";
                if (!reference::same_verdict_facts(table.profile, table.profile.extras, whole.profile, worker.extras))
                    differs += " facts";
                // A given type's refusal ends the conversion of the one load, while
                // the run's later pieces still convert: only they may meet a miss after it.
                if (table.missed != whole.missed && !(table.missed && whole.converted.refusal.any)) differs += " miss";
                if (!reference::same_refusal(table.converted.refusal, whole.converted.refusal)) differs += " refusal";
                if (table.converted.lines != whole.profile.line_count + whole.profile.comment_lines) differs += " lines";
                if (whole.missed && (!table.converted.batches.empty() || table.converted.rows != 0)) differs += " batches kept";
                if (expected == LoadOutcome::converted &&
                    (table.converted.rows != whole.converted.rows ||
                     !reference::same_rows(reference::rows_of(table.converted.batches, settings.convert.types), whole_rows, false)))
                    differs += " rows";
                CHECK(differs.empty());
                if (!differs.empty())
                    std::printf("  %s, %zu threads, pieces of %zu bytes, %zu runs: differs in%s\n", what.c_str(), threads,
                                piece_bytes, parts->size(), differs.c_str());
            }
        }
    }
}

void test_threaded_runs_load_as_one_block() {
    Random random{1234};
    const TextShape shape{"\r\n", ',', "#"};
    const Pool pools[] = {Pool::ints, Pool::floats, Pool::dates, Pool::stamps, Pool::texts, Pool::uuids};
    std::vector<ColumnDraw> draws;
    for (size_t k = 0; k < std::size(pools); ++k) draws.push_back(ColumnDraw{pools[k], Pool::nulls, 0, 10, 0, k, true});
    const std::string text = generated_text(draws, 3000, shape, random) + "\r\n";
    LoadSettings settings;
    settings.convert.block.line_separator = shape.line_separator;
    settings.convert.block.comment = shape.comment;
    settings.convert.block.extras = {false, true};
    settings.convert.batch_rows = 97;
    BlockProfile profile;
    ColumnExtras extras;
    CHECK(reference::profile_with_facts(text, settings.convert.block, profile, extras) == ScanStatus::done);
    settings.convert.types = reference::decided_types(profile, extras, true);
    CHECK(settings.convert.types.size() >= 6 && settings.convert.types[0] == int64_type);
    settings.given.assign(settings.convert.types.size(), false);
    check_runs(text, settings, LoadOutcome::converted, "the decided types");

    // A float in the int column of the last line: a miss in the last piece.
    const std::string last = "2.5,1.5,2021-03-04,2021-03-04 05:06:07,x,123e4567-e89b-12d3-a456-426614174000\r\n";
    check_runs(text + last, settings, LoadOutcome::missed, "a miss in the last line");
    // Texts in the int column in a third of the way and in the last line.
    const size_t third = next_line_start(text, text.size() / 3, "\r\n");
    const std::string several = text.substr(0, third) + "x,1.5,,,,\r\n" + text.substr(third) + "y,1.5,,,,\r\n";
    check_runs(several, settings, LoadOutcome::missed, "misses in several pieces");
    // The int column given: the refusals, of which the first is the table's.
    settings.given[0] = true;
    check_runs(text + last, settings, LoadOutcome::refused, "a refusal in the last line");
    check_runs(several, settings, LoadOutcome::refused, "refusals in several pieces");
    // A refusal, then a miss in the float column of the last line.
    const std::string float_miss = text.substr(0, third) + "x,1.5,,,,\r\n" + text.substr(third) + "7,true,,,,\r\n";
    check_runs(float_miss, settings, LoadOutcome::refused, "a refusal, then a miss");
}

}  // namespace

int main() {
    test_taken_cells_have_the_profiles_class_and_facts();
    test_corpus_cells_taken_have_the_profiles_class_and_facts();
    test_a_load_into_the_decided_types_is_the_two_passes();
    test_a_wrong_guess_is_missed_and_a_given_type_refuses();
    test_a_block_after_a_miss_is_only_profiled();
    test_corpus_files_load_as_the_two_passes();
    test_the_guess_is_the_verdict_of_the_head();
    test_which_guesses_hold();
    test_threaded_runs_load_as_one_block();
    return check::report("load_lines");
}
