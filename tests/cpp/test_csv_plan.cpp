// The plan of an input (its separators, header and data range) against a
// plain restatement of the rules over the whole text, for every short text
// and every option, read in short reads as a file would be.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "check.hpp"
#include "csv/csv_plan.hpp"
#include "reference_csv.hpp"
#include "reference_profile.hpp"

using namespace morvane;

namespace {

// The returned reader holds a reference to the string, so the string must outlive it. It hands
// over at most three bytes a call, which forces make_plan to join pieces, and at or past the end
// it returns zero bytes with error 0.
ReadAt short_reads(const std::string& data) {
    return [&data](uint64_t offset, char* out, size_t length) -> ReadResult {
        // This test must come first: with an offset beyond the size, the subtraction below would
        // wrap around to a huge length.
        if (offset >= data.size()) return {0, 0};
        const size_t count = std::min<size_t>({length, data.size() - static_cast<size_t>(offset), 3});
        std::memcpy(out, data.data() + offset, count);
        return {count, 0};
    };
}

// The plan by the rules read literally: the inspected text, its separator,
// its lines with their offsets, the lines left out, the first line's choice.
PlanResult reference_plan(const std::string& text, const CsvOptions& options, CsvPlan& plan) {
    // The caller's plan is reset first, so the early returns below leave default values in
    // whatever they have not reached.
    plan = CsvPlan{};
    plan.options = options;
    plan.content_length = text.size();
    plan.bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0 && text.size() >= 3;
    const size_t start = plan.bom ? 3 : 0;
    if (text.size() <= start) return {};
    size_t end = text.size();
    // The limit counts bytes after the byte order mark, and 0 means no limit. A text of exactly
    // max_bytes is not cut. With "a\n1,2" and a limit of 3, the inspected text is "a\n1", its last
    // break is at 1, and end becomes 2.
    if (options.max_bytes != 0 && end - start > options.max_bytes) {
        const std::string inspected = text.substr(start, options.max_bytes);
        // Either character counts as a break, so a limit that falls between CR and LF keeps the CR
        // alone, and the line separator is then chosen from that shorter text.
        const size_t last = inspected.find_last_of("\r\n");
        if (last == std::string::npos) return {PlanOutcome::no_whole_line, 0, 0, {}};
        end = start + last + 1;
        plan.truncated = true;
    }
    // From here the length is that of the inspected part, counted from the start of the input with
    // the mark included.
    plan.content_length = end;
    const std::string data = text.substr(start, end - start);
    plan.line_separator = reference_line_separator(data);
    const std::vector<std::string> lines = reference_lines(data, plan.line_separator);
    size_t offset = start;
    // The offset moves in the loop header so that the continue statements below advance it too.
    for (size_t i = 0; i < lines.size(); offset += lines[i].size() + plan.line_separator.size(), ++i) {
        // Skipping comes before the comment test: a skipped line that starts with the comment text
        // counts as skipped, not as a comment.
        if (plan.skipped_lines < options.skip_lines) {
            ++plan.skipped_lines;
            continue;
        }
        // An empty comment would match every line, since comparing zero characters gives equality.
        if (!options.comment.empty() && lines[i].compare(0, options.comment.size(), options.comment) == 0) {
            ++plan.head_comment_lines;
            continue;
        }
        ColumnChoice choice = reference_columns(lines[i]);
        // A forced header mode replaces only the header decision; the separator and cell count
        // still come from the line itself.
        if (options.header != HeaderMode::automatic) choice.header = options.header == HeaderMode::yes;
        plan.empty = false;
        plan.column_separator = choice.separator;
        plan.header = choice.header;
        plan.first_cells = choice.cell_count;
        if (choice.header) plan.names = reference_cells(lines[i], choice.separator);
        // For "a,b\n1,2" with a header, data starts at 0 + 3 + 1 = 4. For "a,b" alone the sum is
        // also 4, past the end at 3, so it is clamped and the data range is empty.
        plan.data_start = choice.header ? std::min(offset + lines[i].size() + plan.line_separator.size(), end) : offset;
        // Line numbers start at 1 and include skipped and comment lines.
        plan.data_line_number = i + 1 + (choice.header ? 1 : 0);
        plan.data_end = end;
        return {};
    }
    // Every line was left out: the outcome is the same as for a found line, and plan.empty keeps
    // its default.
    return {};
}

bool same_plan(const CsvPlan& a, const CsvPlan& b) {
    return a.content_length == b.content_length && a.line_separator == b.line_separator &&
           a.column_separator == b.column_separator && a.empty == b.empty && a.bom == b.bom &&
           a.truncated == b.truncated && a.header == b.header && a.names == b.names &&
           a.first_cells == b.first_cells && a.data_start == b.data_start && a.data_end == b.data_end &&
           a.data_line_number == b.data_line_number && a.skipped_lines == b.skipped_lines &&
           a.head_comment_lines == b.head_comment_lines;
}

void check_plan(const std::string& text, const CsvOptions& options) {
    CsvPlan expected, plan;
    const PlanResult want = reference_plan(text, options, expected);
    const PlanResult got = make_plan(short_reads(text), text.size(), options, plan);
    CHECK(got.outcome == want.outcome);
    // Plans are compared only when both sides are ready, because the reference returns
    // no_whole_line with its plan partly filled. The options are printed since one failure could
    // come from any of a great many combinations.
    if (got.outcome == PlanOutcome::ready && want.outcome == PlanOutcome::ready && !same_plan(plan, expected)) {
        ++check::failures();
        std::printf("plan of \"%s\" (skip %llu, comment \"%s\", header %d, max_bytes %llu) differs\n", text.c_str(),
                    static_cast<unsigned long long>(options.skip_lines), options.comment.c_str(),
                    static_cast<int>(options.header), static_cast<unsigned long long>(options.max_bytes));
    }
}

void test_plans_agree_with_the_restatement() {
    check::for_each_text("a1,;#\r\n", 0, 5, [](const std::string& body) {
        for (const std::string& text : {body, "\xEF\xBB\xBF" + body}) {
            for (const uint64_t skip : {uint64_t{0}, uint64_t{1}}) {
                for (const char* comment : {"", "#"}) {
                    for (const HeaderMode header : {HeaderMode::automatic, HeaderMode::yes, HeaderMode::no}) {
                        CsvOptions options;
                        options.skip_lines = skip;
                        options.comment = comment;
                        options.header = header;
                        // The last limit equals the body length and so must not cut, with or
                        // without the mark. A four-character body gives 2 * 2 * 2 * 3 option sets
                        // and texts times 5 limits, 120 plans.
                        for (uint64_t max_bytes = 0; max_bytes <= body.size(); ++max_bytes) {
                            options.max_bytes = max_bytes;
                            check_plan(text, options);
                        }
                    }
                }
            }
        }
    });
}

void test_failures_are_reported_with_what_the_caller_needs() {
    CsvPlan plan;
    // A first line that is not UTF-8: where it starts, and its bytes.
    const std::string text = "# note\nab\xFF,c\n1,2\n";
    CsvOptions options;
    options.comment = "#";
    PlanResult result = make_plan(short_reads(text), text.size(), options, plan);
    CHECK(result.outcome == PlanOutcome::first_line_not_utf8);
    // The comment line "# note\n" takes 7 bytes, so the offset counts the lines left out before
    // the bad one.
    CHECK_EQ(result.first_line_start, uint64_t{7});
    CHECK(result.first_line == "ab\xFF,c");
    // A read that fails, and an input shorter than its size.
    const ReadAt failing = [](uint64_t, char*, size_t) { return ReadResult{0, EIO}; };
    // The reader's error number must reach the result unchanged.
    result = make_plan(failing, 10, CsvOptions{}, plan);
    CHECK(result.outcome == PlanOutcome::read_failed && result.error == EIO);
    const std::string short_text = "a,b\n1,2\n";
    // The text has 8 bytes but 100 are announced. The reader then returns nothing without an
    // error, which must be told apart from a failed read.
    CHECK(make_plan(short_reads(short_text), 100, CsvOptions{}, plan).outcome == PlanOutcome::input_ended);
    // A line longer than the plan's read step is read whole.
    const std::string wide = std::string(200000, 'x') + "," + std::string(70000, 'y') + "\n1,2\n";
    CHECK(make_plan(short_reads(wide), wide.size(), CsvOptions{}, plan).outcome == PlanOutcome::ready);
    // The data starts after 200000 + 1 + 70000 characters and the line feed, at 270002.
    CHECK(plan.header && plan.names.size() == 2 && plan.data_start == 270002);
}

}  // namespace

int main() {
    test_plans_agree_with_the_restatement();
    test_failures_are_reported_with_what_the_caller_needs();
    return check::report("csv_plan");
}
