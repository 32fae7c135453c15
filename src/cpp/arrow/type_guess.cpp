/*
 * Profiles the given lines and turns each column's counts and facts into a type, which guess_held
 * can later compare with the type decided in the end.
 */
#include "arrow/type_guess.hpp"

#include "arrow/column_verdict.hpp"

namespace morvane {

TypeGuess guess_column_types(std::string_view head, const BlockSettings& settings) {
    BlockSettings with_facts = settings;
    with_facts.extras = {false, true};
    BlockProfile profile;
    CellMemory memory;
    ColumnExtras extras;
    TypeGuess guess;
    // With another status the guess has no types and 0 lines.
    if (profile_lines(head, with_facts, profile, nullptr, nullptr, memory, &extras) != ScanStatus::done) return guess;
    guess.lines = profile.line_count;
    for (size_t k = 0; k < profile.columns.size(); ++k) {
        ColumnFacts facts = k < extras.facts.size() ? extras.facts[k] : ColumnFacts{};
        facts.counts = profile.columns[k].counts;
        ColumnType type = decide_column_type(facts);
        if (type.kind == ColumnKind::decimal128) type.precision = max_decimal_precision;
        guess.types.push_back(type);
    }
    return guess;
}

bool guess_held(const ColumnType& guessed, const ColumnType& decided) noexcept {
    // A decimal guessed at scale 2 holds for a decided decimal128(10, 2) despite its greater
    // precision, but not for decimal128(10, 3).
    if (guessed.kind == ColumnKind::decimal128 && decided.kind == ColumnKind::decimal128)
        return guessed.scale == decided.scale;
    return guessed == decided;
}

}  // namespace morvane
