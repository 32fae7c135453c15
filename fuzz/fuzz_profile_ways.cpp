// The same bytes profiled every way the pipeline reads them give equal
// tallies: one scan of the whole data; runs over the text in memory with
// 1 to 4 workers and pieces down to 1 byte; the file read by 1 to 4 workers
// in pieces down to 1 byte; blocks fed one after another, down to 1 byte,
// their partial lines carried over. The plan (separators, header, data
// range) comes from the input as profile_csv makes it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "csv/chunk_run.hpp"
#include "csv/csv_plan.hpp"
#include "csv/line_chunker.hpp"
#include "csv/profile_run.hpp"
#include "reference_profile.hpp"
#include "require.hpp"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2) return 0;
    // The first two bytes pick the options, the piece sizes and the workers.
    const uint8_t pick = bytes[0], sizes = bytes[1];
    const std::string input(reinterpret_cast<const char*>(bytes) + 2, size - 2);
    CsvOptions options;
    options.comment = (pick & 1) != 0 ? "#" : "";
    options.skip_lines = (pick >> 1) & 1;
    options.header = static_cast<HeaderMode>((pick >> 2) % 3);
    options.max_bytes = (pick & 0x40) != 0 ? 1 + sizes % 64 : 0;
    CsvPlan plan;
    if (make_plan(memory_reads(input), input.size(), options, plan).outcome != PlanOutcome::ready || plan.empty)
        return 0;
    const std::string_view data =
        std::string_view(input).substr(plan.data_start, plan.data_end - plan.data_start);
    const size_t piece_bytes = 1 + sizes % 13;
    const size_t threads = 1 + (pick >> 4) % 4;

    ProfileWork work;
    work.settings = plan.block_settings();
    BlockProfile whole;
    require(profile_lines(data, work.settings, whole, nullptr, nullptr) == ScanStatus::done);

    ChunkRun text_run(data, plan.line_separator);
    text_run.text_piece_bytes = piece_bytes;
    BlockProfile by_text;
    require(profile_run(text_run, threads, work, by_text) == ScanStatus::done);
    require(same_profile(by_text, whole));

    std::FILE* file = std::tmpfile();
    require(file != nullptr);
    require(std::fwrite(input.data(), 1, input.size(), file) == input.size() && std::fflush(file) == 0);
    ChunkRun file_run(FileRange{fileno(file), plan.data_start, plan.data_end, piece_bytes}, plan.line_separator);
    BlockProfile by_file;
    require(profile_run(file_run, threads, work, by_file) == ScanStatus::done);
    std::fclose(file);
    require(same_profile(by_file, whole));

    LineFeed feed;
    feed.separator = plan.line_separator;
    BlockProfile by_feed;
    const auto scan_lines = [&](std::string_view lines) {
        BlockProfile part;
        require(profile_lines(lines, work.settings, part, nullptr, nullptr) == ScanStatus::done);
        append_profile(by_feed, std::move(part));
    };
    for (size_t at = 0, block = 1 + sizes % 5; at < data.size(); at += block, block = block % 7 + 1) {
        const FedLines fed = feed_lines(feed, data.substr(at, block));
        scan_lines(fed.completed);
        scan_lines(fed.lines);
    }
    scan_lines(final_line(feed));
    require(same_profile(by_feed, whole));
    return 0;
}
