// The class of a cell of a CSV column, decided with the help of what the
// column's earlier cells showed: its last date-time layout, its last class,
// and a small memory of its recent texts. Shared by the profile's block
// scanner (which counts the classes) and eval_csv (which lists them), so that
// both decide every cell with the same code.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "evaluation/cell_class.hpp"
#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/datetime_scan.hpp"

namespace morvane {

// Columns repeat their values (flags, categories, dates, null words, ids),
// and a cell's class depends on its text only: a small memory of texts up to
// 40 bytes (UUIDs, stamps with zones) per column (3 KiB in sets of two
// entries) saves the decision for repeated cells. Empty cells and plain
// numbers are decided before it, which costs less than a look-up.
inline constexpr size_t cached_words = 5;
inline constexpr size_t cached_text_bytes = cached_words * 8;
inline constexpr size_t cache_entries = 64;

struct CachedCell {
    uint64_t words[cached_words] = {};  // the text, zero-padded
    uint8_t length = 0xFF;              // no cached text is this long: an empty entry
    CellClass cls = CellClass::str_value;
    uint8_t layout = no_layout;  // the date-time layout that read the text, if any
};

struct ColumnCache {
    std::array<CachedCell, cache_entries> entries;
    uint32_t probes = 0;                    // look-ups in this round
    uint32_t hits = 0;
    uint32_t bypass = 0;                    // cells still to decide without the memory
    uint8_t layout = no_layout;             // the date-time layout of the column's last dated cell
    CellClass last = CellClass::str_value;  // the class of the column's last decided cell
};

// The class of the cell, as classify_cell gives it, with the column's
// memory. text_end bounds the bytes that may be read past the cell's end
// (the end of the buffer that holds it). Never stores a deferred class.
CellClass classify_with_cache(std::string_view cell, const char* text_end, const CellRules& rules,
                              ColumnCache& cache) noexcept;

// What a look-up learnt of a cell beside its class, for the scans that
// gather statistics or facts.
struct CellNotes {
    uint8_t layout = no_layout;  // the date-time layout that read a dated cell
    bool known = false;          // the memory held the text: such a scan has noted it already
    NumberShape number;          // a plain number's shape, when the number shortcut read it
};

// The same, also giving those notes.
CellClass classify_with_cache(std::string_view cell, const char* text_end, const CellRules& rules,
                              ColumnCache& cache, CellNotes& notes) noexcept;

// When a column gets its memory: at line memory_line of the block (the
// profile's scanner, which keeps the memories from block to block, makes
// them at the column's second line), but for columns past the first
// narrow_columns only at line wide_cache_line, if that is later: a text of a
// few very wide lines would spend more on making thousands of memories than
// they save.
inline constexpr size_t narrow_columns = 64;
inline constexpr uint64_t wide_cache_line = 16;

// The class of cell `column` of line `line` (1-based in the scanned block):
// with the column's memory once it has one, else by classify_cell, making
// the memory when the policy above says so. Throws std::bad_alloc only.
// Always inlined into the scanners' loops: left to the compiler, it stayed a
// call, which cost about 4% of the profile's scan.
__attribute__((always_inline)) inline CellClass classify_in_column(std::string_view cell, const char* text_end,
                                                                   size_t column, uint64_t line,
                                                                   const CellRules& rules,
                                                                   std::unique_ptr<ColumnCache>& cache,
                                                                   uint64_t memory_line) {
    if (cache) return classify_with_cache(cell, text_end, rules, *cache);
    const CellClass cls = classify_cell(cell, rules);
    if (line >= memory_line && (column < narrow_columns || line >= wide_cache_line))
        cache = std::make_unique<ColumnCache>();
    return cls;
}

// The same, also giving the cell's notes. A memory is used by scans of one
// kind: those that gather statistics or facts or those that do not.
inline CellClass classify_in_column(std::string_view cell, const char* text_end, size_t column, uint64_t line,
                                    const CellRules& rules, std::unique_ptr<ColumnCache>& cache,
                                    uint64_t memory_line, CellNotes& notes) {
    if (cache) return classify_with_cache(cell, text_end, rules, *cache, notes);
    notes = CellNotes{};
    CellClass cls;
    if (!classify_plain_number(cell, rules, cls)) cls = classify_by_decision(cell, rules, notes.layout);
    if (line >= memory_line && (column < narrow_columns || line >= wide_cache_line))
        cache = std::make_unique<ColumnCache>();
    return cls;
}

}  // namespace morvane
