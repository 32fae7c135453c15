// The cost per cell of the column statistics beside that of the profile's
// scan itself, on a generated CSV text of typical columns (run by hand):
//
//   make cpp-test   # builds build/cpp/libmorvane_core.a
//   c++ -O2 -std=c++17 -Isrc/cpp bench/bench_column_stats.cpp build/cpp/libmorvane_core.a
//       -lpthread -o build/bench_column_stats && build/bench_column_stats [lines]
//
// The scan is profile_lines over the whole text on one thread. The
// statistics are the time that note_cell adds to a walk over the same lines
// (walk_line, the classes and layouts known beforehand, as the scan knows
// them), one record per column; then per column alone. Each figure is the
// best of five runs in processor time; compare the ratio, which the
// machine's load moves less.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_scan.hpp"
#include "csv/profile_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "stats/column_stats.hpp"

using namespace morvane;

namespace {

const char* const column_names[] = {"id (unique int)", "category (20 texts)", "day (3,000 dates)",
                                    "stamp (unique datetime)", "price (float)", "quantity (1-100)",
                                    "email (unique text)", "flag (bool)", "amount (Decimal)"};
constexpr size_t column_count = sizeof column_names / sizeof column_names[0];

std::string generated_text(size_t lines) {
    std::string text = "id,category,day,stamp,price,quantity,email,flag,amount\n";
    uint64_t state = 1;
    auto next = [&state](uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    char line[256];
    for (size_t i = 0; i < lines; ++i) {
        const uint64_t day = next(3000);
        const uint64_t second = i * 7 + next(7);
        std::snprintf(line, sizeof line,
                      "%zu,cat%02u,20%02u-%02u-%02u,2021-%02u-%02uT%02u:%02u:%02uZ,%u.%02u,%u,user%zu@example.org,%s,"
                      "%u.%018u\n",
                      1000000 + i, static_cast<unsigned>(next(20)), static_cast<unsigned>(day / 336),
                      static_cast<unsigned>(day / 28 % 12 + 1), static_cast<unsigned>(day % 28 + 1),
                      static_cast<unsigned>(second / 2419200 % 12 + 1), static_cast<unsigned>(second / 86400 % 28 + 1),
                      static_cast<unsigned>(second / 3600 % 24), static_cast<unsigned>(second / 60 % 60),
                      static_cast<unsigned>(second % 60), static_cast<unsigned>(next(1000)),
                      static_cast<unsigned>(next(100)), static_cast<unsigned>(1 + next(100)), i * 13,
                      next(2) ? "true" : "false", static_cast<unsigned>(next(100)), static_cast<unsigned>(next(1000000000)));
        text += line;
    }
    return text;
}

// The thread's processor time, not the wall clock: on a shared machine the
// wall clock counts the time other processes took.
double thread_seconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Run>
double best_seconds(Run run) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const double start = thread_seconds();
        run();
        best = std::min(best, thread_seconds() - start);
    }
    return best;
}

struct Figures {
    size_t cells = 0;
    double scan = 0, stats = 0, stats_with_scans = 0;  // ns per cell
    std::vector<DistinctCount> distinct;
};

// The scan, then the walk over the same lines with the classes and layouts
// known beforehand: bare, with note_cell, and with the dated cells' scans
// passed (as a scanner that keeps the scan of classify_by_layout would).
// The walk reads the cells' bytes as the scan does, so that they are as
// warm when note_cell reads them.
Figures measure(std::string_view body, size_t column_count) {
    const CellRules rules;
    std::vector<CellClass> classes;  // one byte each, read in order
    std::vector<uint8_t> layouts;
    std::vector<DateTimeScan> scans;
    LineCursor line_cursor{body, "\n"};
    std::string_view line;
    while (next_line(line_cursor, line)) {
        CellCursor cell_cursor{line, ','};
        std::string_view cell;
        while (next_cell(cell_cursor, cell)) {
            uint8_t layout;
            classes.push_back(classify_by_decision(cell, rules, layout));
            layouts.push_back(layout);
            if (layout != no_layout) scans.push_back(scan_datetime_layout(cell, layout));
        }
    }
    Figures figures;
    figures.cells = classes.size();
    const double per_cell = 1e9 / static_cast<double>(classes.size());
    BlockSettings settings;
    figures.scan = per_cell * best_seconds([&] {
                       BlockProfile profile;
                       profile_lines(body, settings, profile, nullptr, nullptr);
                   });
    std::vector<std::unique_ptr<ColumnStats>> records;
    const auto walk = [&](bool noted, bool pass_scans) {
        records.clear();
        for (size_t k = 0; k < column_count; ++k) records.push_back(std::make_unique<ColumnStats>());
        size_t position = 0, index = 0, dated = 0;
        while (position < body.size()) {
            const LineWalk line_walk = walk_line(body, position, "\n", ',', [&](size_t k, std::string_view cell) {
                const CellClass cls = classes[index];
                const uint8_t layout = layouts[index++];
                if (!noted) asm volatile("" : : "r"(cls), "r"(layout), "r"(cell.data()));
                else if (pass_scans && layout != no_layout) note_cell(*records[k], cell, cls, scans[dated]);
                else note_cell(*records[k], cell, cls, layout);
                dated += layout != no_layout;
            });
            position = line_walk.next;
        }
    };
    const double bare = best_seconds([&] { walk(false, false); });
    figures.stats = per_cell * (best_seconds([&] { walk(true, false); }) - bare);
    figures.stats_with_scans = per_cell * (best_seconds([&] { walk(true, true); }) - bare);
    for (const auto& record : records) figures.distinct.push_back(distinct_count(record->distinct));
    return figures;
}

std::string column_text(std::string_view body, size_t column) {
    std::string text;
    LineCursor line_cursor{body, "\n"};
    std::string_view line;
    while (next_line(line_cursor, line)) {
        CellCursor cell_cursor{line, ','};
        std::string_view cell;
        for (size_t k = 0; next_cell(cell_cursor, cell); ++k)
            if (k == column) text.append(cell).push_back('\n');
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300000;
    const std::string text = generated_text(lines);
    const std::string_view body = std::string_view(text).substr(text.find('\n') + 1);
    const Figures all = measure(body, column_count);
    std::printf("%zu lines, %zu cells, %.1f MB; ns per cell, and the statistics' time over the scan's\n", lines,
                all.cells, static_cast<double>(body.size()) / 1e6);
    std::printf("%-26s %7s %7s %6s %13s %6s\n", "", "scan", "stats", "ratio", "scans passed", "ratio");
    const auto row = [](const char* name, const Figures& f, const char* note) {
        std::printf("%-26s %7.2f %7.2f %6.2f %13.2f %6.2f  %s\n", name, f.scan, f.stats, f.stats / f.scan,
                    f.stats_with_scans, f.stats_with_scans / f.scan, note);
    };
    row("all columns", all, "");
    for (size_t k = 0; k < column_count; ++k) {
        const Figures one = measure(column_text(body, k), 1);
        const DistinctCount count = all.distinct[k];
        const std::string note = "distinct " + std::to_string(count.count) + (count.exact ? "" : " (estimate)");
        row(column_names[k], one, note.c_str());
    }
    return 0;
}
