// The passes of read_csv on one thread, each alone, on a CSV file (run by
// hand; the mixed file of bench_profile.py is the usual one):
//
//   make cpp-test   # builds build/cpp/libmorvane_core.a
//   c++ -O2 -std=c++17 -Isrc/cpp -Ithird_party/nanoarrow/src bench/bench_typed_passes.cpp
//       build/cpp/libmorvane_core.a build/cpp/libmorvane_nanoarrow.a -lpthread -o build/bench_typed_passes
//   build/bench_typed_passes FILE [rounds] [passes]
//
// passes: any of "profile", "facts", "convert" (default all three), so that
// perf can watch one pass alone (the facts are gathered once regardless).
// The first line is taken for the header. Prints MB/s of: the plain profile
// scan; the profile scan with typed loading's facts; the conversion into the
// types decided from those facts (batches of 65536 rows, as read_csv makes
// them, released after each round). Processor time of this thread, best of
// the rounds: compare ratios, which the machine's load moves less.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/column_verdict.hpp"
#include "arrow/convert_lines.hpp"
#include "csv/profile_scan.hpp"

using namespace morvane;

namespace {

double thread_seconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Run>
double best_seconds(int rounds, Run run) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const double start = thread_seconds();
        run();
        best = std::min(best, thread_seconds() - start);
    }
    return best;
}

void print_rate(const char* label, size_t bytes, double seconds) {
    std::printf("  %-34s %8.1f MB/s\n", label, static_cast<double>(bytes) / 1e6 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [rounds] [passes]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string passes = argc > 3 ? argv[3] : "profile,facts,convert";
    const auto wanted = [&](const char* pass) { return passes.find(pass) != std::string::npos; };
    std::ifstream file(argv[1], std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t header_end = whole.find('\n');
    const std::string_view text = std::string_view(whole).substr(header_end == std::string::npos ? 0 : header_end + 1);
    std::printf("%zu bytes of data, one thread\n", text.size());

    BlockSettings plain;
    if (wanted("profile"))
        print_rate("profile scan", text.size(), best_seconds(rounds, [&] {
                       BlockProfile profile;
                       CellMemory memory;
                       profile_lines(text, plain, profile, nullptr, nullptr, memory);
                   }));

    BlockSettings with_facts;
    with_facts.extras.facts = true;
    ColumnExtras extras;
    BlockProfile counted;
    const double facts_seconds = best_seconds(wanted("facts") ? rounds : 1, [&] {
        extras = ColumnExtras{};
        counted = BlockProfile{};
        CellMemory memory;
        profile_lines(text, with_facts, counted, nullptr, nullptr, memory, &extras);
    });
    if (wanted("facts")) print_rate("profile scan with facts", text.size(), facts_seconds);

    ConvertSettings settings;
    for (size_t k = 0; k < counted.columns.size(); ++k) {
        ColumnFacts facts = k < extras.facts.size() ? extras.facts[k] : ColumnFacts{};
        facts.counts = counted.columns[k].counts;
        const ColumnType type = decide_column_type(facts);
        settings.types.push_back(type);
        char name[32];
        std::printf("  column %zu: %.*s\n", k, static_cast<int>(column_type_name(type, name)), name);
    }
    ConvertBuilders builders;
    if (wanted("convert"))
        print_rate("conversion", text.size(), best_seconds(rounds, [&] {
                       ConvertedBlock block;
                       if (convert_lines(text, settings, block, builders, nullptr) != ScanStatus::done || block.refusal.any)
                           std::fprintf(stderr, "the conversion failed\n");
                   }));
    return 0;
}
