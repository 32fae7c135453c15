// Plain restatements of the column choice and of the block profile, over the
// reference lines and cells, shared by the unit tests and the fuzz target.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "csv/csv_driver.hpp"
#include "csv/profile_scan.hpp"
#include "evaluation/cell_class.hpp"
#include "common/constants.hpp"
#include "reference_csv.hpp"

// A cell can belong to a header if it is a plain string free of special characters, or a null
// token. One such token among the names therefore does not rule the header out.
inline bool reference_header_cell(const std::string& cell) {
    const morvane::CellClass cls = morvane::classify_cell(cell, morvane::CellRules{});
    if (cls == morvane::CellClass::str_value && cell.find_first_of(std::string(morvane::special_chars)) == std::string::npos)
        return true;
    return morvane::is_null_token(cell);
}

// Splits the line by each separator and keeps the one giving the most cells. Only a strictly
// higher count replaces the choice: if two separators both give 3 cells, the second meets 3 <= 3
// and is skipped, so the order of separator_chars settles ties.
inline morvane::ColumnChoice reference_columns(const std::string& first_line) {
    morvane::ColumnChoice choice;
    for (const char candidate : morvane::separator_chars) {
        const std::vector<std::string> cells = reference_cells(first_line, candidate);
        if (cells.size() <= choice.cell_count) continue;
        choice.cell_count = cells.size();
        choice.separator = candidate;
        // Starts over for each better separator, as the earlier answer was about differently cut
        // cells.
        choice.header = true;
        for (const std::string& cell : cells) choice.header = choice.header && reference_header_cell(cell);
    }
    return choice;
}

// Every line, cell by cell, with 1-based line numbers.
inline morvane::BlockProfile reference_profile(const std::string& text, const std::string& line_separator,
                                               char column_separator, const std::string& comment) {
    morvane::BlockProfile profile;
    if (text.empty()) return profile;
    const std::vector<std::string> lines = reference_lines(text, line_separator);
    for (size_t i = 0; i < lines.size(); ++i) {
        // An empty comment mark would match every line, hence the first test. Comment lines are
        // not split into cells but still use up a line number, because numbers come from i.
        if (!comment.empty() && lines[i].compare(0, comment.size(), comment) == 0) {
            ++profile.comment_lines;
            continue;
        }
        ++profile.line_count;
        const std::vector<std::string> cells = reference_cells(lines[i], column_separator);
        // The table is indexed by the cell count itself: a line of 3 cells needs size 4 and is
        // counted at index 3.
        if (profile.lines_by_cells.size() <= cells.size()) profile.lines_by_cells.resize(cells.size() + 1);
        ++profile.lines_by_cells[cells.size()];
        // Columns grow to the widest line so far; a shorter line adds nothing to the columns it
        // lacks.
        if (profile.columns.size() < cells.size()) profile.columns.resize(cells.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            const morvane::CellClass cls = morvane::classify_cell(cells[k], morvane::CellRules{});
            if (cls == morvane::CellClass::deferred) {
                // Deferred cells are listed by line, then column, and skip the tally, so their
                // class never indexes the counts.
                profile.deferred.push_back({k, i + 1, cells[k]});
                continue;
            }
            morvane::ColumnTally& tally = profile.columns[k];
            const auto c = static_cast<size_t>(cls);
            // Must precede the increment, since a zero count is what marks the first cell of a
            // class.
            if (tally.counts[c] == 0) tally.first_line[c] = i + 1;
            ++tally.counts[c];
        }
    }
    return profile;
}

inline bool same_profile(const morvane::BlockProfile& a, const morvane::BlockProfile& b) {
    if (a.line_count != b.line_count || a.comment_lines != b.comment_lines) return false;
    if (a.columns.size() != b.columns.size() || a.deferred.size() != b.deferred.size()) return false;
    for (size_t k = 0; k < a.columns.size(); ++k)
        if (a.columns[k].counts != b.columns[k].counts || a.columns[k].first_line != b.columns[k].first_line)
            return false;
    // Compared position by position, so the same deferred cells in another order count as a
    // difference.
    for (size_t i = 0; i < a.deferred.size(); ++i)
        if (a.deferred[i].column != b.deferred[i].column || a.deferred[i].line != b.deferred[i].line ||
            a.deferred[i].text != b.deferred[i].text)
            return false;
    // reference_profile adds no named entries, so its result equals only a profile that has none.
    if (a.named.size() != b.named.size()) return false;
    for (size_t i = 0; i < a.named.size(); ++i)
        if (a.named[i].column != b.named[i].column || a.named[i].name != b.named[i].name ||
            a.named[i].count != b.named[i].count || a.named[i].first_line != b.named[i].first_line)
            return false;
    // Trailing zero entries of the cell-count table carry no lines.
    const size_t n = std::max(a.lines_by_cells.size(), b.lines_by_cells.size());
    for (size_t c = 0; c < n; ++c) {
        // Entries past the end read as 0, so {0, 0, 5} equals {0, 0, 5, 0}.
        const uint64_t x = c < a.lines_by_cells.size() ? a.lines_by_cells[c] : 0;
        const uint64_t y = c < b.lines_by_cells.size() ? b.lines_by_cells[c] : 0;
        if (x != y) return false;
    }
    return true;
}
