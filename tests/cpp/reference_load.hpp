// The two passes that typed loading's one pass (load_lines) replaces, and
// the comparisons of their results with its, shared by the unit tests and
// the fuzz target: the profile with facts (profile_lines), then the
// conversion into the same types (convert_lines).
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/column_verdict.hpp"
#include "arrow/convert_lines.hpp"
#include "arrow/load_lines.hpp"
#include "reference_columns.hpp"
#include "reference_profile.hpp"

namespace reference {

struct TwoPasses {
    morvane::ScanStatus profiled = morvane::ScanStatus::done;
    morvane::ScanStatus converted_status = morvane::ScanStatus::done;
    morvane::BlockProfile profile;
    morvane::ColumnExtras extras;  // the profile's facts
    morvane::ConvertedBlock converted;
};

// The profile of the text with the facts, into `profile` and `extras`.
inline morvane::ScanStatus profile_with_facts(std::string_view text, const morvane::BlockSettings& settings,
                                              morvane::BlockProfile& profile, morvane::ColumnExtras& extras) {
    morvane::BlockSettings with_facts = settings;
    with_facts.extras = {false, true};
    morvane::CellMemory memory;
    return morvane::profile_lines(text, with_facts, profile, nullptr, nullptr, memory, &extras);
}

inline TwoPasses two_passes(std::string_view text, const morvane::ConvertSettings& settings) {
    TwoPasses passes;
    passes.profiled = profile_with_facts(text, settings.block, passes.profile, passes.extras);
    morvane::ConvertBuilders builders;
    passes.converted_status = morvane::convert_lines(text, settings, passes.converted, builders, nullptr);
    return passes;
}

// A column's facts as the verdict reads them, the counts being the
// tallies'. The facts' own counts are not compared: a scan notes a text its
// column's memory knows only once, while the load counts every cell a fast
// path took, so that they differ from scan to scan by design.
inline morvane::ColumnFacts verdict_facts(const morvane::BlockProfile& profile, const morvane::ColumnExtras& extras,
                                          size_t column) {
    morvane::ColumnFacts facts = column < extras.facts.size() ? extras.facts[column] : morvane::ColumnFacts{};
    facts.counts = column < profile.columns.size() ? profile.columns[column].counts : decltype(facts.counts){};
    return facts;
}

inline bool same_verdict_facts(const morvane::BlockProfile& a, const morvane::ColumnExtras& a_extras,
                               const morvane::BlockProfile& b, const morvane::ColumnExtras& b_extras) {
    const size_t columns = std::max({a.columns.size(), b.columns.size(), a_extras.facts.size(), b_extras.facts.size()});
    for (size_t k = 0; k < columns; ++k)
        if (!same_facts(verdict_facts(a, a_extras, k), verdict_facts(b, b_extras, k))) return false;
    return true;
}

// The verdict of each column of the profile; a decimal at precision 38
// when `widened`, as the guess of a load has it.
inline std::vector<morvane::ColumnType> decided_types(const morvane::BlockProfile& profile,
                                                      const morvane::ColumnExtras& extras, bool widened) {
    std::vector<morvane::ColumnType> types;
    for (size_t k = 0; k < profile.columns.size(); ++k) {
        morvane::ColumnType type = morvane::decide_column_type(verdict_facts(profile, extras, k));
        if (widened && type.kind == morvane::ColumnKind::decimal128) type.precision = morvane::max_decimal_precision;
        types.push_back(type);
    }
    return types;
}

// The rows of a table's batches, column by column (nullopt for a null), and
// where the batches were cut.
struct TableRows {
    std::vector<int64_t> batch_lengths;
    std::vector<std::vector<std::optional<std::string>>> columns;
    bool well_formed = true;  // every batch a struct array of the types' columns, of its length
};

inline TableRows rows_of(const std::vector<morvane::OwnedArray>& batches, const std::vector<morvane::ColumnType>& types) {
    TableRows rows;
    rows.columns.resize(types.size());
    for (const morvane::OwnedArray& owned : batches) {
        const ArrowArray& batch = *owned.get();
        rows.batch_lengths.push_back(batch.length);
        if (batch.n_children != static_cast<int64_t>(types.size())) {
            rows.well_formed = false;
            continue;
        }
        for (size_t k = 0; k < types.size(); ++k) {
            const ArrowArray& column = *batch.children[k];
            if (column.length != batch.length || column.offset != 0) rows.well_formed = false;
            for (int64_t row = 0; row < column.length; ++row) {
                if (valid_at(column, row))
                    rows.columns[k].emplace_back(value_bytes(column, types[k], row));
                else
                    rows.columns[k].emplace_back(std::nullopt);
            }
        }
    }
    return rows;
}

// The same rows, and with `same_cuts` the same batches.
inline bool same_rows(const TableRows& a, const TableRows& b, bool same_cuts) {
    if (!a.well_formed || !b.well_formed || a.columns != b.columns) return false;
    return !same_cuts || a.batch_lengths == b.batch_lengths;
}

inline bool same_refusal(const morvane::Refusal& a, const morvane::Refusal& b) {
    return a.any == b.any && (!a.any || (a.line == b.line && a.column == b.column && a.text == b.text && a.cells == b.cells));
}

// How a load ended, by the conversion's answer under the same types: the
// first cell the types refuse (none: the guess converted every cell) was
// in a given column (its refusal) or a guessed one (a miss).
// clang-format off
enum class LoadOutcome { converted, missed, refused };
// clang-format on

inline LoadOutcome expected_outcome(const morvane::ConvertedBlock& converted, const std::vector<bool>& given) {
    if (!converted.refusal.any) return LoadOutcome::converted;
    const size_t column = converted.refusal.column;
    return column < given.size() && given[column] ? LoadOutcome::refused : LoadOutcome::missed;
}

// One load of the text (load_lines, a fresh worker) against the two
// passes under the same settings: the same tallies and facts always; the
// conversion's batches and counts when its types took every cell, else the
// miss or the given column's refusal it meets first, with no batches.
// `outcome` tells which; the result names what differs ("" when nothing).
inline std::string load_differences(std::string_view text, const morvane::LoadSettings& settings, LoadOutcome& outcome) {
    using namespace morvane;
    const TwoPasses passes = two_passes(text, settings.convert);
    LoadedBlock block;
    LoadWorker worker;
    std::atomic<bool> missed{false};
    const ScanStatus loaded = load_lines(text, settings, block, worker, missed, nullptr);
    outcome = expected_outcome(passes.converted, settings.given);
    std::string differs;
    if (passes.profiled != ScanStatus::done || passes.converted_status != ScanStatus::done || loaded != ScanStatus::done)
        differs += " status";
    if (!same_profile(block.profile, passes.profile)) differs += " tallies";
    if (!same_verdict_facts(block.profile, worker.extras, passes.profile, passes.extras)) differs += " facts";
    if (block.missed != (outcome == LoadOutcome::missed) || missed.load() != block.missed) differs += " miss";
    if (outcome == LoadOutcome::converted) {
        const ConvertedBlock& a = block.converted;
        const ConvertedBlock& b = passes.converted;
        if (a.refusal.any || a.rows != b.rows || a.line_count != b.line_count || a.comment_lines != b.comment_lines)
            differs += " counts";
        if (!same_rows(rows_of(a.batches, settings.convert.types), rows_of(b.batches, settings.convert.types), true))
            differs += " batches";
    } else {
        if (!block.converted.batches.empty()) differs += " batches kept";
        if (!same_refusal(block.converted.refusal, outcome == LoadOutcome::refused ? passes.converted.refusal : Refusal{}))
            differs += " refusal";
    }
    return differs;
}

}  // namespace reference
