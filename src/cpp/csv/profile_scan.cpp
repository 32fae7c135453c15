/*
 * Tallies whole lines of CSV text into a BlockProfile: a line is either counted as a comment or
 * walked, and the walk hands each of its cells to count_cell. Both profile_lines entry points lead
 * to scan_lines, a template over the kind of extras gathered. The profile is added to and not
 * cleared, so a cancelled or out_of_memory status leaves partial tallies in it.
 */
#include "csv/profile_scan.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "csv/cell_counting.hpp"
#include "csv/column_memory.hpp"
#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"

namespace morvane {

CellMemory::CellMemory() = default;
CellMemory::~CellMemory() = default;

// Kept out of line: inlined, it changed the register choice of the scan's
// loop (3% slower).
__attribute__((noinline)) void reserve_columns_of_first_line(std::string_view text, const BlockSettings& settings,
                                                             BlockProfile& profile, CellMemory& memory) {
    // Only the first line is measured, as a hint: a wider line later on still gets its columns. A
    // comment there says nothing about the width, so nothing is reserved.
    const std::string_view line = line_at(text, 0, settings.line_separator);
    if (is_comment_line(line, settings.comment)) return;
    const size_t cells = count_cells(line, settings.column_separator);
    profile.columns.reserve(cells);
    memory.columns.reserve(cells);
}

namespace {

constexpr uint64_t poll_bytes = 64 * 1024;

template <class Extras>
ScanStatus scan_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                      const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes, CellMemory& memory,
                      Extras& extras) noexcept {
    const char* const text_end = text.data() + text.size();
    const std::string_view line_separator = settings.line_separator;
    uint64_t line_number = 0;
    size_t position = 0;  // where the next line starts; a final separator opens no line
    size_t reported = 0;
    try {
        if (profile.columns.empty()) reserve_columns_of_first_line(text, settings, profile, memory);
        ColumnSlots slots = current_slots(profile, memory);
        while (position < text.size()) {
            // Comment lines take a number too: after one comment, the first profiled line has
            // number 2 while line_count is 1.
            ++line_number;
            if (starts_comment_line(text, position, line_separator, settings.comment)) {
                ++profile.comment_lines;
                position = next_line_start(text, position, line_separator);
                continue;
            }
            ++profile.line_count;
            prefetch_ahead(text, position);
            const LineWalk walk = walk_line(text, position, line_separator, settings.column_separator,
                                            [&](size_t k, std::string_view cell) {
                                                // A cell past the known columns needs new slots
                                                // before it is counted; the old ones cover only k
                                                // below slots.count.
                                                if (k >= slots.count) slots = slots_with(profile, memory, k);
                                                count_cell(profile, slots, k, cell, text_end, line_number,
                                                           settings, extras);
                                            });
            count_line_cells(profile, walk.cells);
            position = walk.next;
            // Polled only after a profiled line, so cancelling stops between lines. Bytes of
            // skipped comment lines are reported with the next poll or at the end.
            if (position - reported >= poll_bytes) {
                if (done_bytes != nullptr) done_bytes->fetch_add(position - reported, std::memory_order_relaxed);
                reported = position;
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return ScanStatus::cancelled;
            }
        }
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so a failed allocation has to become a status here instead of
        // leaving it.
        return ScanStatus::out_of_memory;
    }
    // Adds what the polls left over, so a finished scan has added text.size() in all.
    if (done_bytes != nullptr) done_bytes->fetch_add(text.size() - reported, std::memory_order_relaxed);
    return ScanStatus::done;
}

}  // namespace

ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes) noexcept {
    CellMemory memory;
    return profile_lines(text, settings, profile, cancel, done_bytes, memory);
}

ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes, CellMemory& memory,
                         ColumnExtras* extras) noexcept {
    // The kind of extras is chosen once per scan, not per cell. Without a record to write to,
    // NoExtras is used even when the settings ask for extras.
    if (!settings.extras.stats && settings.extras.facts && extras != nullptr) {
        FactsOnly facts{*extras};
        return scan_lines(text, settings, profile, cancel, done_bytes, memory, facts);
    }
    if ((settings.extras.stats || settings.extras.facts) && extras != nullptr)
        return scan_lines(text, settings, profile, cancel, done_bytes, memory, *extras);
    NoExtras none;
    return scan_lines(text, settings, profile, cancel, done_bytes, memory, none);
}

}  // namespace morvane
