// Runs of the profile on worker threads, over a text or a file read in
// pieces: the same tallies as one scan of the whole, whatever the threads
// and pieces; failures, cancellation and a file cut meanwhile reported.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "check.hpp"
#include "csv/chunk_run.hpp"
#include "csv/profile_run.hpp"
#include "reference_profile.hpp"

using namespace morvane;

namespace {

std::string mixed_text(int lines, const char* separator) {
    std::string text = std::string("a,b,c") + separator;
    for (int i = 0; i < lines; ++i)
        text += std::string(i % 1000 == 7 ? "1.0e-99999,x," : "12,3.5,2021-03-04") + separator;
    return text;
}

BlockProfile one_scan(std::string_view text, const BlockSettings& settings) {
    BlockProfile alone;
    CHECK(profile_lines(text, settings, alone, nullptr, nullptr) == ScanStatus::done);
    return alone;
}

void test_a_text_run_equals_one_scan() {
    const std::string text = mixed_text(200000, "\n");
    ProfileWork work;
    const BlockProfile alone = one_scan(text, work.settings);
    for (const size_t threads : {size_t{0}, size_t{1}, size_t{2}, size_t{4}}) {  // 0: one per core
        ChunkRun run(text, "\n");
        BlockProfile merged;
        CHECK(profile_run(run, threads, work, merged) == ScanStatus::done);
        const size_t cores = std::max<size_t>(std::thread::hardware_concurrency(), 1);
        CHECK_EQ(run.worker_count, std::min<size_t>(threads == 0 ? cores : threads, run.piece_count));
        CHECK(same_profile(merged, alone));
        CHECK_EQ(run.signals.done_bytes.load(), uint64_t{text.size()});
    }
    // A cancelled run reports it and merges nothing.
    ChunkRun cancelled(text, "\n");
    start_profile_run(cancelled, 2, work);
    cancelled.signals.cancel.store(true);
    while (!wait_run(cancelled, std::chrono::milliseconds(50))) {
    }
    BlockProfile none;
    CHECK(finish_profile_run(cancelled, work, none) == ScanStatus::cancelled);
    CHECK_EQ(none.line_count, uint64_t{0});
}

void test_file_runs_and_block_runs_equal_one_scan_and_report_a_file_cut_meanwhile() {
    const std::string text = mixed_text(20000, "\r\n");
    std::FILE* file = std::tmpfile();
    CHECK(file != nullptr);
    if (file == nullptr) return;
    CHECK_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    CHECK_EQ(std::fflush(file), 0);
    ProfileWork work;
    work.settings.line_separator = "\r\n";
    const BlockProfile alone = one_scan(std::string_view(text).substr(7), work.settings);
    for (const size_t threads : {size_t{0}, size_t{1}, size_t{2}, size_t{4}}) {
        for (const size_t piece_bytes : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 30}) {
            ChunkRun run(FileRange{fileno(file), 7, text.size(), piece_bytes}, "\r\n");
            BlockProfile merged;
            CHECK(profile_run(run, threads, work, merged) == ScanStatus::done);
            CHECK(same_profile(merged, alone));
            CHECK_EQ(run.signals.done_bytes.load(), uint64_t{text.size() - 7});
        }
    }
    // The file cut into blocks (as Dask cuts it), each run over the lines
    // that start in it, read in pieces cut from the block's start: the
    // blocks' profiles, appended in order, are the whole file's.
    for (const uint64_t block : {uint64_t{7}, uint64_t{4097}, uint64_t{30000}, uint64_t{1} << 30}) {
        for (const size_t piece_bytes : {size_t{7}, size_t{4096}}) {
            BlockProfile merged;
            uint64_t owned = 0;
            for (uint64_t from = 7; from < text.size(); from += block) {
                FileRange range{fileno(file), 7, text.size(), piece_bytes};
                range.lines_from = from;
                range.lines_to = from + block;
                ChunkRun run(range, "\r\n");
                BlockProfile part;
                CHECK(profile_run(run, 2, work, part) == ScanStatus::done);
                append_profile(merged, std::move(part));
                owned += run.signals.done_bytes.load();
            }
            CHECK(same_profile(merged, alone));
            CHECK_EQ(owned, uint64_t{text.size() - 7});
        }
    }
    // The range says more than the file holds: the run stops, with where it ended.
    for (const size_t threads : {size_t{1}, size_t{2}, size_t{8}}) {
        ChunkRun run(FileRange{fileno(file), 7, text.size() + 100000, 4096}, "\r\n");
        BlockProfile merged;
        CHECK(profile_run(run, threads, work, merged) == ScanStatus::input_ended);
        CHECK_EQ(run.ended_at.load(), uint64_t{text.size()});
        CHECK_EQ(merged.line_count, uint64_t{0});
    }
    std::fclose(file);
    // A descriptor that reads nothing reports the read's error.
    int pipe_ends[2];
    CHECK_EQ(pipe(pipe_ends), 0);
    ChunkRun failing(FileRange{pipe_ends[1], 0, text.size(), 4096}, "\n");
    BlockProfile none;
    CHECK(profile_run(failing, 2, work, none) == ScanStatus::read_failed);
    CHECK(failing.read_error.load() != 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace

int main() {
    test_a_text_run_equals_one_scan();
    test_file_runs_and_block_runs_equal_one_scan_and_report_a_file_cut_meanwhile();
    return check::report("chunk_run");
}
