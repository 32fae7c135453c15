#include "csv/profile_scan.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "csv/csv_driver.hpp"
#include "csv/csv_scan.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/datetime_scan.hpp"
#include "evaluation/patterns.hpp"

namespace morvane {
namespace {

constexpr uint64_t poll_bytes = 64 * 1024;
constexpr size_t prefetch_distance = 1024;

// Columns repeat their values (flags, categories, dates, null words, ids),
// and a cell's class depends on its text only: a small memory of texts up to
// 40 bytes (UUIDs, stamps with zones) per column (3 KiB in sets of two
// entries) saves the decision for repeated cells. Empty cells and plain
// numbers are decided before it, which costs less than a look-up. It is made
// at the column's second line, but for columns past the first narrow_columns
// only at line wide_cache_line of the block: a text of a few very wide lines
// would spend more on making thousands of memories than they save.
constexpr size_t cached_words = 5;
constexpr size_t cached_text_bytes = cached_words * 8;
constexpr size_t cache_entries = 64;
constexpr size_t narrow_columns = 64;
constexpr uint64_t wide_cache_line = 16;

struct CachedCell {
    uint64_t words[cached_words] = {};  // the text, zero-padded
    uint8_t length = 0xFF;              // no cached text is this long: an empty entry
    CellClass cls = CellClass::str_value;
};

// A column whose texts rarely repeat (stamps, addresses) gains nothing from
// the memory and pays for each look-up: after a round of look-ups with few
// hits, the column decides its cells directly for a while, then tries again.
constexpr uint32_t probe_round = 256;
constexpr uint32_t min_round_hits = probe_round / 8;
constexpr uint32_t bypass_cells = 16384;

}  // namespace

struct ColumnCache {
    std::array<CachedCell, cache_entries> entries;
    uint32_t probes = 0;  // look-ups in this round
    uint32_t hits = 0;
    uint32_t bypass = 0;  // cells still to decide without the memory
    uint8_t layout = no_layout;  // the date-time layout of the column's last dated cell
    CellClass last = CellClass::str_value;  // the class of the column's last decided cell
};

CellMemory::CellMemory() = default;
CellMemory::~CellMemory() = default;

namespace {

// Bytes [0, n) of a word read from memory, the rest zero (n up to 8 or more).
uint64_t low_bytes(uint64_t word, size_t n) noexcept {
    return n >= 8 ? word : (word & ((uint64_t{1} << (8 * n)) - 1));
}

// The cell's text in zero-padded words. Where all the words can be read
// inside the text, whole-word loads and masks; a copy of the exact length
// (slower: the loads wait for the byte stores) only near its end.
void load_words(std::string_view cell, const char* text_end, uint64_t (&words)[cached_words]) noexcept {
    const size_t n = cell.size();
    if (static_cast<size_t>(text_end - cell.data()) >= sizeof words) {
        std::memcpy(words, cell.data(), sizeof words);
        for (size_t k = 0; k < cached_words; ++k) words[k] = n > 8 * k ? low_bytes(words[k], n - 8 * k) : 0;
        return;
    }
    for (uint64_t& word : words) word = 0;
    std::memcpy(words, cell.data(), n);
}

// The whole decision (or the text's first two bytes, when they decide it alone),
// keeping its class and the date-time layout that decided the cell.
CellClass decide_and_note_layout(std::string_view cell, const char* text_end, const CellRules& rules,
                                 ColumnCache& cache) noexcept {
    CellClass cls;
    if (!classify_text_by_lead(cell, text_end, cls)) {
        uint8_t layout;
        cls = classify_by_decision(cell, rules, layout);
        if (layout != no_layout) cache.layout = layout;
    }
    cache.last = cls;
    return cls;
}

CellClass classify_with_cache(std::string_view cell, const char* text_end, const CellRules& rules,
                              ColumnCache& cache) noexcept {
    // First the texts that the column's recent kind decides alone. None of
    // them is empty or a number, so they go before the tests every cell pays.
    CellClass cls;
    // A column of dates or stamps mostly repeats its last layout. A layout
    // that decides alone accepts no number and no address.
    if (cache.layout != no_layout && classify_by_layout(cell, cache.layout, cls)) return cls;
    // A column of IPv4 addresses: a text that the IPv4 pattern accepts starts
    // with a digit, holds three points and nothing but digits besides, so it
    // is no number, null word or UUID for the decision, and the pattern alone
    // decides it.
    if (cache.last == CellClass::ipv4_value && match_ipv4(cell, text_end)) return CellClass::ipv4_value;
    // A column of UUIDs likewise: a text that the UUID pattern accepts has a
    // hyphen after its first eight bytes and 36 bytes in all, so it is no
    // number, boolean or null word for the decision.
    if (cache.last == CellClass::uuid_value && match_uuid(cell, text_end)) return CellClass::uuid_value;
    if (cell.empty()) return CellClass::none_value;
    if (classify_plain_number(cell, text_end, rules, cls)) return cls;
    if (cell.size() > cached_text_bytes) return decide_and_note_layout(cell, text_end, rules, cache);
    if (cache.bypass != 0) {
        --cache.bypass;
        return decide_and_note_layout(cell, text_end, rules, cache);
    }
    if (++cache.probes == probe_round) {
        if (cache.hits < min_round_hits) cache.bypass = bypass_cells;
        cache.probes = 0;
        cache.hits = 0;
    }
    uint64_t words[cached_words];
    load_words(cell, text_end, words);
    static constexpr uint64_t multipliers[cached_words] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu,
                                                           0x165667B19E3779F9u, 0xD6E8FEB86659FD93u,
                                                           0xFF51AFD7ED558CCDu};
    uint64_t mixed = cell.size();
    for (size_t k = 0; k < cached_words; ++k) mixed ^= words[k] * multipliers[k];
    // Two entries a set: two texts of the column that meet in a set (one in
    // 32 pairs) stay apart. The newer text takes the set's first entry.
    CachedCell* const set = &cache.entries[2 * static_cast<size_t>((mixed * 0x94D049BB133111EBu) >> 59)];
    for (size_t way = 0; way < 2; ++way) {
        if (set[way].length == cell.size() && std::memcmp(set[way].words, words, sizeof words) == 0) {
            ++cache.hits;
            return set[way].cls;
        }
    }
    cls = decide_and_note_layout(cell, text_end, rules, cache);
    if (cls != CellClass::deferred) {
        set[1] = set[0];
        std::memcpy(set[0].words, words, sizeof words);
        set[0].length = static_cast<uint8_t>(cell.size());
        set[0].cls = cls;
    }
    return cls;
}

// The tallies and memories of the columns met so far, as plain pointers
// that stay in registers from cell to cell; renewed when a column is added.
struct ColumnSlots {
    ColumnTally* tallies = nullptr;
    std::unique_ptr<ColumnCache>* caches = nullptr;
    size_t count = 0;
};

ColumnSlots current_slots(BlockProfile& profile, CellMemory& memory) noexcept {
    return {profile.columns.data(), memory.columns.data(), std::min(profile.columns.size(), memory.columns.size())};
}

ColumnSlots slots_with(BlockProfile& profile, CellMemory& memory, size_t column) {
    if (column >= memory.columns.size()) memory.columns.resize(column + 1);
    if (column >= profile.columns.size()) profile.columns.resize(column + 1);
    return current_slots(profile, memory);
}

// Always inlined into the scan's loop: left to the compiler, it stayed a
// call, which cost about 4% of the scan.
__attribute__((always_inline)) inline void count_cell(BlockProfile& profile, const ColumnSlots& slots,
                                                      size_t column, std::string_view cell, const char* text_end,
                                                      uint64_t line, const CellRules& rules) {
    std::unique_ptr<ColumnCache>& cache = slots.caches[column];
    CellClass cls;
    if (cache) {
        cls = classify_with_cache(cell, text_end, rules, *cache);
    } else {
        cls = classify_cell(cell, rules);
        if (line > 1 && (column < narrow_columns || line >= wide_cache_line)) cache = std::make_unique<ColumnCache>();
    }
    if (cls == CellClass::deferred) {
        profile.deferred.push_back(DeferredCell{column, line, std::string(cell)});
        return;
    }
    ColumnTally& tally = slots.tallies[column];
    const auto index = static_cast<size_t>(cls);
    if (tally.counts[index]++ == 0) tally.first_line[index] = line;
}

// A line of thousands of cells would otherwise grow the columns' tallies by
// doubling, cell by cell, each time into fresh memory; they are made at once
// for the cells of the text's first line (unless it is a comment line, which
// makes no columns). Kept out of line: inlined, it changed the register
// choice of the scan's loop below (3% slower).
__attribute__((noinline)) void reserve_columns_of_first_line(std::string_view text, const BlockSettings& settings,
                                                             BlockProfile& profile, CellMemory& memory) {
    const std::string_view line = line_at(text, 0, settings.line_separator);
    if (is_comment_line(line, settings.comment)) return;
    const size_t cells = count_cells(line, settings.column_separator);
    profile.columns.reserve(cells);
    memory.columns.reserve(cells);
}

// The scan outruns the memory's own read-ahead: the bytes 1 KiB ahead of
// each line are asked for, two cache lines a line (4% faster on a text read
// from memory). Never past the text's end.
void prefetch_ahead(std::string_view text, size_t position) noexcept {
    const size_t last = text.size() - 1;
    __builtin_prefetch(text.data() + std::min(position + prefetch_distance, last));
    __builtin_prefetch(text.data() + std::min(position + prefetch_distance + 64, last));
}

void count_line_cells(BlockProfile& profile, size_t cells) {
    if (cells >= profile.lines_by_cells.size()) profile.lines_by_cells.resize(cells + 1);
    ++profile.lines_by_cells[cells];
}

}  // namespace

ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes) noexcept {
    CellMemory memory;
    return profile_lines(text, settings, profile, cancel, done_bytes, memory);
}

ScanStatus profile_lines(std::string_view text, const BlockSettings& settings, BlockProfile& profile,
                         const std::atomic<bool>* cancel, std::atomic<uint64_t>* done_bytes,
                         CellMemory& memory) noexcept {
    const char* const text_end = text.data() + text.size();
    const std::string_view line_separator = settings.line_separator;
    uint64_t line_number = 0;
    size_t position = 0;  // where the next line starts; a final separator opens no line
    size_t reported = 0;
    try {
        if (profile.columns.empty()) reserve_columns_of_first_line(text, settings, profile, memory);
        ColumnSlots slots = current_slots(profile, memory);
        while (position < text.size()) {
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
                                                if (k >= slots.count) slots = slots_with(profile, memory, k);
                                                count_cell(profile, slots, k, cell, text_end, line_number,
                                                           settings.rules);
                                            });
            count_line_cells(profile, walk.cells);
            position = walk.next;
            if (position - reported >= poll_bytes) {
                if (done_bytes != nullptr) done_bytes->fetch_add(position - reported, std::memory_order_relaxed);
                reported = position;
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return ScanStatus::cancelled;
            }
        }
    } catch (const std::bad_alloc&) {
        return ScanStatus::out_of_memory;
    }
    if (done_bytes != nullptr) done_bytes->fetch_add(text.size() - reported, std::memory_order_relaxed);
    return ScanStatus::done;
}

}  // namespace morvane
