// Typed loading's one pass against the two passes it replaces, on any CSV
// text: load_lines gives profile_lines' tallies and facts always, and,
// while its types take every cell, convert_lines' batches; the first cell
// they refuse is a miss in a guessed column, the conversion's refusal in a
// given one. The types are guessed from the text's first lines (as
// read_csv guesses them), decided from all of them, one of those changed,
// or picked by the input. A threaded run over pieces of the text gives the
// same as the one load.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/load_run.hpp"
#include "arrow/type_guess.hpp"
#include "csv/csv_scan.hpp"
#include "reference_load.hpp"
#include "require.hpp"

using namespace morvane;

namespace {

using reference::column_types;
constexpr size_t type_count = std::size(column_types);

// The types of the settings' columns by the input's choice (see below).
std::vector<ColumnType> chosen_types(std::string_view text, const BlockSettings& settings, uint8_t choice) {
    switch (choice & 3) {
        case 0: {  // guessed from the first 1 to 8 lines
            size_t head_end = 0;
            for (size_t lines = 1 + ((choice >> 2) & 7); lines > 0 && head_end < text.size(); --lines)
                head_end = next_line_start(text, head_end, settings.line_separator);
            return guess_column_types(text.substr(0, head_end), settings).types;
        }
        case 1:
        case 2: {  // decided from every line, widened as a guess (or as decided); one column changed
            BlockProfile profile;
            ColumnExtras extras;
            require(reference::profile_with_facts(text, settings, profile, extras) == ScanStatus::done);
            std::vector<ColumnType> types = reference::decided_types(profile, extras, (choice & 4) != 0);
            if ((choice & 3) == 2 && !types.empty()) types[(choice >> 3) % types.size()] = column_types[(choice >> 5) * 5 % type_count];
            return types;
        }
        default: {  // picked for 1 to 8 columns
            std::vector<ColumnType> types;
            for (size_t k = 0; k <= ((choice >> 2) & 7); ++k) types.push_back(column_types[(choice * 7 + k * 5) % type_count]);
            return types;
        }
    }
}

// The text loaded by a run of one worker over pieces of about
// `piece_bytes`: as the one load, the tallies, facts, first refusal, miss
// and, when the types took every cell, the rows.
void check_run(std::string_view text, const LoadSettings& settings, size_t piece_bytes) {
    LoadedBlock whole;
    LoadWorker worker;
    std::atomic<bool> missed{false};
    require(load_lines(text, settings, whole, worker, missed, nullptr) == ScanStatus::done);
    LoadWork work;
    work.settings = settings;
    ChunkRun run(text, settings.convert.block.line_separator);
    run.text_piece_bytes = piece_bytes;
    start_load_run(run, 1, work);
    while (!wait_run(run, std::chrono::milliseconds(50))) {
    }
    LoadedTable table;
    require(finish_load_run(run, work, table) == ScanStatus::done);
    require(same_profile(table.profile, whole.profile));
    require(reference::same_verdict_facts(table.profile, table.profile.extras, whole.profile, worker.extras));
    // A given type's refusal ends the conversion of the one load, while the
    // run's later pieces still convert: only they may meet a miss after it.
    require(table.missed == whole.missed || (table.missed && whole.converted.refusal.any));
    require(reference::same_refusal(table.converted.refusal, whole.converted.refusal));
    if (table.missed) require(table.converted.batches.empty() && table.converted.rows == 0);
    if (!whole.missed && !whole.converted.refusal.any) {
        require(table.converted.rows == whole.converted.rows);
        require(reference::same_rows(reference::rows_of(table.converted.batches, settings.convert.types),
                                     reference::rows_of(whole.converted.batches, settings.convert.types), false));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the separators, the comment text, the rows of a
    // batch and the given columns; the second the types; the rest is the text.
    const uint8_t shape = bytes[0], choice = bytes[1];
    const std::string text(reinterpret_cast<const char*>(bytes) + 2, size - 2);
    LoadSettings settings;
    BlockSettings& block = settings.convert.block;
    block.line_separator = (shape & 1) != 0 ? "\r\n" : "\n";
    block.column_separator = (shape & 2) != 0 ? ';' : ',';
    block.comment = (shape & 4) != 0 ? "#" : "";
    block.extras = {false, true};
    const size_t batch_rows[] = {1, 2, 7, 65536};
    settings.convert.batch_rows = batch_rows[(shape >> 3) & 3];
    settings.convert.types = chosen_types(text, block, choice);
    for (size_t k = 0; k < settings.convert.types.size(); ++k) settings.given.push_back((((shape >> 5) >> (k % 3)) & 1) != 0);

    reference::LoadOutcome outcome = reference::LoadOutcome::converted;
    require(reference::load_differences(text, settings, outcome).empty());
    check_run(text, settings, 1 + bytes[size - 1] % 64);
    return 0;
}
