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
// best of five runs; compare the ratio, which the machine's load moves less.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_scan.hpp"
#include "csv/profile_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "stats/column_stats.hpp"
#include "stats/layout_names.hpp"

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

struct Cell {
    std::string_view text;
    CellClass cls;
    uint8_t layout;
    uint8_t column;
};

template <class Run>
double best_seconds(Run run) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300000;
    const std::string text = generated_text(lines);
    const std::string_view body = std::string_view(text).substr(text.find('\n') + 1);
    const CellRules rules;

    std::vector<Cell> cells;
    LineCursor line_cursor{body, "\n"};
    std::string_view line;
    while (next_line(line_cursor, line)) {
        CellCursor cell_cursor{line, ','};
        std::string_view cell;
        uint8_t column = 0;
        while (next_cell(cell_cursor, cell)) {
            uint8_t layout;
            const CellClass cls = classify_by_decision(cell, rules, layout);
            cells.push_back({cell, cls, layout, column++});
        }
    }

    BlockSettings settings;
    const double scan = best_seconds([&] {
        BlockProfile profile;
        profile_lines(body, settings, profile, nullptr, nullptr);
    });
    // The text walked as the scan walks it, the classes taken from the list:
    // without and with the statistics of the columns in `noted`, so that the
    // cells' bytes are as warm as in the scan when note_cell reads them.
    std::vector<std::unique_ptr<ColumnStats>> records;
    const auto walk = [&](uint32_t noted) {
        records.clear();
        for (size_t k = 0; k < column_count; ++k) records.push_back(std::make_unique<ColumnStats>());
        size_t position = 0, index = 0;
        while (position < body.size()) {
            const LineWalk line_walk = walk_line(body, position, "\n", ',', [&](size_t k, std::string_view cell) {
                const Cell& known = cells[index++];
                if ((noted >> k) & 1) note_cell(*records[k], cell, known.cls, known.layout);
                else asm volatile("" : : "r"(known.cls));
            });
            position = line_walk.next;
        }
    };
    const double bare = best_seconds([&] { walk(0); });
    const double with_stats = best_seconds([&] { walk(~0u); });
    const double stats = with_stats - bare;
    const double per_cell = 1e9 / static_cast<double>(cells.size());
    std::printf("%zu lines, %zu cells, %.1f MB\n", lines, cells.size(), static_cast<double>(body.size()) / 1e6);
    std::printf("scan (profile_lines, 1 thread): %6.2f ns/cell  %.2f GB/s\n", scan * per_cell,
                static_cast<double>(body.size()) / scan / 1e9);
    std::printf("statistics (note_cell):         %6.2f ns/cell  ratio to the scan %.2f\n", stats * per_cell,
                stats / scan);
    for (size_t k = 0; k < column_count; ++k) {
        const double took = best_seconds([&] { walk(1u << k); }) - bare;
        const DistinctCount count = distinct_count(records[k]->distinct);
        std::printf("  %-24s %6.2f ns/cell  distinct %llu%s\n", column_names[k],
                    took * 1e9 / static_cast<double>(lines), static_cast<unsigned long long>(count.count),
                    count.exact ? "" : " (estimate)");
    }
    return 0;
}
