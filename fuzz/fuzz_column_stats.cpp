// Column statistics on any cells: the record of the whole column equals the
// restatement from the list of its cells (reference_stats.hpp), and records
// of pieces cut where the input says, merged in the grouping it says, equal
// the record of the whole.
//
// Input: a flags byte, a byte seeding the cuts and groupings, then the cells,
// one per line. Flags: bits 0 and 3 both set add variants of the cells until
// they pass the exact distinct limit (slow, so not for most inputs); bit 1 gives each cell a class chosen from its bytes
// instead of its own (only the merge is checked then); bit 2 sets a digit
// limit of 20 for int().
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/cell_class.hpp"
#include "evaluation/type_decision.hpp"
#include "reference_stats.hpp"
#include "require.hpp"
#include "stats/column_stats.hpp"

using namespace morvane;

namespace {

struct Random {
    uint64_t state;
    size_t below(size_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<size_t>((state >> 33) % bound);
    }
};

struct Cells {
    std::vector<std::string> texts;
    std::vector<CellClass> classes;
    std::vector<uint8_t> layouts;
};

// Noted as the scanner may: with the layout, without it, or with the scan.
void note_cells(ColumnStats& stats, const Cells& cells, size_t begin, size_t end, size_t calls) {
    for (size_t i = begin; i < end; ++i) {
        const std::string& text = cells.texts[i];
        if (calls == 0) note_cell(stats, text, cells.classes[i], cells.layouts[i]);
        else if (calls == 1) note_cell(stats, text, cells.classes[i]);
        else note_cell(stats, text, cells.classes[i], decide_type(text).scan);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    Random random{data[1] * 0x9E3779B97F4A7C15u + 1};
    const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
    CellRules rules;
    if (flags & 4) rules.int_max_str_digits = 20;

    Cells cells;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        cells.texts.emplace_back(body.substr(start, end - start));
        start = end + 1;
    }
    if ((flags & 9) == 9) {
        const size_t originals = cells.texts.size();
        for (size_t i = 0; cells.texts.size() < exact_distinct_limit + 50; ++i)
            cells.texts.push_back(cells.texts[i % originals] + std::to_string(i));
    }
    for (const std::string& text : cells.texts) {
        uint8_t layout;
        CellClass cls = classify_by_decision(text, rules, layout);
        if (flags & 2) {
            // A class that depends on the text only, as every real one does.
            size_t sum = text.size();
            for (const char c : text) sum = sum * 31 + static_cast<unsigned char>(c);
            cls = static_cast<CellClass>(sum % cell_class_count);
        }
        cells.classes.push_back(cls);
        cells.layouts.push_back(layout);
    }

    ColumnStats whole;
    note_cells(whole, cells, 0, cells.texts.size(), 0);
    if (!(flags & 2)) require(reference_stats::mismatch(whole, reference_stats::expected_stats(cells.texts, cells.classes)).empty());

    const size_t pieces = 1 + random.below(8);
    std::vector<size_t> cuts = {0, cells.texts.size()};
    for (size_t k = 1; k < pieces; ++k) cuts.push_back(random.below(cells.texts.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::unique_ptr<ColumnStats>> records;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        records.push_back(std::make_unique<ColumnStats>());
        note_cells(*records.back(), cells, cuts[k], cuts[k + 1], random.below(3));
    }
    while (records.size() > 1) {
        const size_t a = random.below(records.size());
        size_t b = random.below(records.size() - 1);
        if (b >= a) ++b;
        merge(*records[a], *records[b]);
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(b));
    }
    require(reference_stats::same_stats(*records[0], whole));
    return 0;
}
