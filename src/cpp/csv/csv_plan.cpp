/*
 * Works inward from both ends of an input to settle its line separator, first line, column
 * separator, header and data range. make_plan resets the plan and runs plan_input, whose steps
 * throw PlanError for a failed or short read or an unusable first line; make_plan turns that into
 * a PlanResult. The line separator comes first, because the walk to the first line splits by it.
 * The helpers share one scratch buffer, so a view of it lasts only until the next read.
 */
#include "csv/csv_plan.hpp"

#include <algorithm>
#include <new>

#include "csv/csv_scan.hpp"
#include "evaluation/utf8.hpp"

namespace morvane {
namespace {

// The head and tail are read in steps of this size.
constexpr size_t read_step = 64 * 1024;

// Carries an outcome out of the nested helpers in one step; make_plan catches it, so it does not
// leave this unit.
struct PlanError {
    PlanResult result;
};

// Exactly [offset, offset + length) of the input.
std::string_view read_exactly(const ReadAt& read_at, uint64_t offset, size_t length, ReadBuffer& buffer) {
    buffer.size = 0;
    bool ended = false;
    const int error = append_read(read_at, offset, length, buffer, ended);
    if (error != 0) throw PlanError{{PlanOutcome::read_failed, error, 0, {}}};
    if (ended) throw PlanError{{PlanOutcome::input_ended, 0, 0, {}}};
    return buffer.view();
}

// The last line break byte (CR or LF) in [start, end) and the byte before
// it (0 when there is none): the line separator rule needs nothing else.
struct LastBreak {
    bool found = false;
    uint64_t at = 0;
    char byte = 0;
    char before = 0;
};

LastBreak find_last_break(const ReadAt& read_at, uint64_t start, uint64_t end, ReadBuffer& buffer) {
    LastBreak last;
    for (uint64_t position = end; position > start;) {
        // Pieces are taken from the end downwards: with start 3 and end 100003 the first is
        // [34467, 100003), the second [3, 34467).
        const uint64_t low = position - std::min<uint64_t>(read_step, position - start);
        const std::string_view piece = read_exactly(read_at, low, static_cast<size_t>(position - low), buffer);
        const size_t at = piece.find_last_of("\r\n");
        if (at != std::string_view::npos) {
            last.found = true;
            last.at = low + at;
            last.byte = piece[at];
            // A break on the piece's first byte has its neighbour in the piece below, so that byte
            // is read alone; otherwise a "\r\n" split between two steps would pass for "\n". The
            // read overwrites the buffer, which is why last.byte is copied before it.
            if (at > 0)
                last.before = piece[at - 1];
            else if (low > start)
                last.before = read_exactly(read_at, low - 1, 1, buffer)[0];
            return last;
        }
        position = low;
    }
    return last;
}

std::string separator_of(const LastBreak& last) {
    // Only the last break counts: "a\r\nb\n" gives "\n" and "a\nb\r" gives "\r". Input without a
    // break gets "\n".
    if (!last.found || last.byte == '\n') return last.found && last.before == '\r' ? "\r\n" : "\n";
    return "\r";
}

// The offset of the separator that ends the line starting at `start`, or end.
uint64_t find_line_end(const ReadAt& read_at, uint64_t start, uint64_t end, std::string_view separator,
                       ReadBuffer& buffer) {
    for (uint64_t position = start; position < end;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(read_step, end - position));
        // A separator may straddle the step's end: its last bytes are read again.
        const size_t with_overlap =
            static_cast<size_t>(std::min<uint64_t>(length + separator.size() - 1, end - position));
        // With "\r\n", a carriage return at 65535 and its line feed at 65536 are both seen,
        // because 65537 bytes are read for a step of 65536.
        const size_t at = find_line_separator(read_exactly(read_at, position, with_overlap, buffer), separator, 0);
        if (at != std::string_view::npos && at < length) return position + at;
        position += length;
    }
    return end;
}

void plan_input(const ReadAt& read_at, uint64_t size, CsvPlan& plan) {
    ReadBuffer buffer;
    const CsvOptions& options = plan.options;
    plan.content_length = size;
    // The size is tested first, since read_exactly would report input_ended for an input shorter
    // than three bytes.
    plan.bom = size >= 3 && read_exactly(read_at, 0, 3, buffer) == "\xEF\xBB\xBF";
    const uint64_t start = plan.bom ? 3 : 0;
    uint64_t end = size;
    if (end <= start) return;  // empty

    // The limit does not count the byte order mark: with a mark and max_bytes 100, bytes 3 to 102
    // are searched.
    if (options.max_bytes != 0 && end - start > options.max_bytes) {
        // The first max_bytes, cut after their last line break, with the
        // line separator chosen from them as from a whole input.
        const LastBreak last = find_last_break(read_at, start, start + options.max_bytes, buffer);
        if (!last.found) throw PlanError{{PlanOutcome::no_whole_line, 0, 0, {}}};
        plan.line_separator = separator_of(last);
        end = last.at + 1;
        plan.truncated = true;
    } else {
        plan.line_separator = separator_of(find_last_break(read_at, start, end, buffer));
    }
    plan.content_length = end;
    // A view into the plan, so plan.line_separator must not change from here on.
    const std::string_view separator = plan.line_separator;

    uint64_t position = start;
    uint64_t line_number = 1;
    ReadBuffer first_line;
    uint64_t line_end;
    for (;; position = line_end + separator.size(), ++line_number) {
        // The plan keeps empty true here, with data_start and data_end both 0.
        if (position >= end) return;  // only skipped or comment lines
        line_end = find_line_end(read_at, position, end, separator, buffer);
        // Skipping comes before the comment test: with skip_lines 1 and comment "#", "#a\n#b\nx"
        // gives one skipped line, one comment line and a first line numbered 3.
        if (plan.skipped_lines < options.skip_lines) {
            ++plan.skipped_lines;
            continue;
        }
        const std::string_view line = read_exactly(read_at, position, static_cast<size_t>(line_end - position), first_line);
        if (!is_comment_line(line, options.comment)) break;
        ++plan.head_comment_lines;
    }
    const std::string_view line = first_line.view();
    // Checked whether or not the line turns out to be a header.
    if (!is_valid_utf8(line)) throw PlanError{{PlanOutcome::first_line_not_utf8, 0, position, std::string(line)}};

    const ColumnChoice choice = choose_columns(line, options.header, [] {}, [&](std::string_view cell) { return classify_cell(cell, options.rules); });
    plan.empty = false;
    plan.column_separator = choice.separator;
    plan.header = choice.header;
    plan.first_cells = choice.cell_count;
    if (choice.header) {
        // The names are copies, because the cells are views into first_line, which is freed on
        // return.
        for_each_cell(line, choice.separator, [&](size_t, std::string_view cell) { plan.names.emplace_back(cell); });
        // A header that ends the input without a separator would put the start past the end: for
        // "a,b" the sum is 4 and the minimum gives 3, an empty data range.
        plan.data_start = std::min(line_end + separator.size(), end);
        plan.data_line_number = line_number + 1;
    } else {
        plan.data_start = position;
        plan.data_line_number = line_number;
    }
    plan.data_end = end;
}

}  // namespace

// The plan must outlive the settings, and its strings must not change while they are in use.
BlockSettings CsvPlan::block_settings() const noexcept {
    BlockSettings settings;
    settings.line_separator = line_separator;
    settings.column_separator = column_separator;
    settings.comment = options.comment;
    settings.rules = options.rules;
    return settings;
}

// After any outcome but ready, the plan may be partly filled. The options must not be the plan's
// own, since the plan is reset before they are copied.
PlanResult make_plan(const ReadAt& read_at, uint64_t size, const CsvOptions& options, CsvPlan& plan) noexcept {
    plan = CsvPlan{};
    try {
        plan.options = options;
        plan_input(read_at, size, plan);
    } catch (const PlanError& failure) {
        return failure.result;
    } catch (const std::bad_alloc&) {
        return {PlanOutcome::out_of_memory, 0, 0, {}};
    }
    return {};
}

}  // namespace morvane
