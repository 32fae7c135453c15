#include "csv/column_memory.hpp"

#include <cstring>

#include "evaluation/cell_shortcuts.hpp"
#include "evaluation/patterns.hpp"

namespace morvane {
namespace {

// A column whose texts rarely repeat (stamps, addresses) gains nothing from
// the memory and pays for each look-up: after a round of look-ups with few
// hits, the column decides its cells directly for a while, then tries again.
constexpr uint32_t probe_round = 256;
constexpr uint32_t min_round_hits = probe_round / 8;
constexpr uint32_t bypass_cells = 16384;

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
// keeping its class and the date-time layout that decided the cell. Kept out
// of line: the flattened look-up below would otherwise take in the whole
// decision, which only texts new to the column reach.
__attribute__((noinline)) CellClass decide_and_note_layout(std::string_view cell, const char* text_end,
                                                           const CellRules& rules, ColumnCache& cache,
                                                           uint8_t& layout) noexcept {
    CellClass cls;
    layout = no_layout;
    if (!classify_text_by_lead_padded(cell, text_end, cls)) {
        cls = classify_by_decision(cell, rules, layout);
        if (layout != no_layout) cache.layout = layout;
    }
    cache.last = cls;
    return cls;
}

// One body for both forms: the compiler drops the notes' stores from the
// form that does not want them.
template <bool want_notes>
CellClass classify_cached(std::string_view cell, const char* text_end, const CellRules& rules, ColumnCache& cache,
                          CellNotes& notes) noexcept {
    // First the texts that the column's recent kind decides alone. None of
    // them is empty or a number, so they go before the tests every cell pays.
    CellClass cls;
    if constexpr (want_notes) notes = CellNotes{};
    // A column of dates or stamps mostly repeats its last layout. A layout
    // that decides alone accepts no number and no address.
    if (cache.layout != no_layout && classify_by_layout(cell, cache.layout, cls)) {
        if constexpr (want_notes)
            if (cls != CellClass::str_value && cls != CellClass::unicode_error) notes.layout = cache.layout;
        return cls;
    }
    // A column of IPv4 addresses: a text that the IPv4 pattern accepts starts
    // with a digit, holds three points and nothing but digits besides, so it
    // is no number, null word or UUID for the decision, and the pattern alone
    // decides it.
    if (cache.last == CellClass::ipv4_value && match_ipv4_padded(cell, text_end)) return CellClass::ipv4_value;
    // A column of UUIDs likewise: a text that the UUID pattern accepts has a
    // hyphen after its first eight bytes and 36 bytes in all, so it is no
    // number, boolean or null word for the decision.
    if (cache.last == CellClass::uuid_value && match_uuid_padded(cell, text_end)) return CellClass::uuid_value;
    if (cell.empty()) return CellClass::none_value;
    if (classify_plain_number_padded<want_notes>(cell, text_end, rules, cls, notes.number)) return cls;
    if (cell.size() > cached_text_bytes) return decide_and_note_layout(cell, text_end, rules, cache, notes.layout);
    if (cache.bypass != 0) {
        --cache.bypass;
        return decide_and_note_layout(cell, text_end, rules, cache, notes.layout);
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
            if constexpr (want_notes) {
                notes.layout = set[way].layout;
                notes.known = true;
            }
            return set[way].cls;
        }
    }
    uint8_t decided_layout;
    cls = decide_and_note_layout(cell, text_end, rules, cache, decided_layout);
    if constexpr (want_notes) notes.layout = decided_layout;
    if (cls != CellClass::deferred) {
        set[1] = set[0];
        std::memcpy(set[0].words, words, sizeof words);
        set[0].length = static_cast<uint8_t>(cell.size());
        set[0].cls = cls;
        set[0].layout = decided_layout;
    }
    return cls;
}

}  // namespace

// Both forms flattened: the shortcuts of a column of dates, addresses or
// UUIDs are called from both, so the compiler kept them out of line, which
// cost the profile's scan 3-4% on one thread.
__attribute__((flatten)) CellClass classify_with_cache(std::string_view cell, const char* text_end,
                                                       const CellRules& rules, ColumnCache& cache) noexcept {
    CellNotes unused;
    return classify_cached<false>(cell, text_end, rules, cache, unused);
}

__attribute__((flatten)) CellClass classify_with_cache(std::string_view cell, const char* text_end,
                                                       const CellRules& rules, ColumnCache& cache,
                                                       CellNotes& notes) noexcept {
    return classify_cached<true>(cell, text_end, rules, cache, notes);
}

}  // namespace morvane
