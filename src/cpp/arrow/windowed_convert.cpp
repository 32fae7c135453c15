/*
 * Converts an input one window at a time. convert_next_window picks the next range of the file or
 * text, run_window runs it to its end, and the finished batches are queued in ready. Position and
 * byte count carry over between calls in the WindowedConversion, so windows are taken one after
 * another.
 */
#include "arrow/windowed_convert.hpp"

#include <algorithm>
#include <chrono>

#include "csv/line_chunker.hpp"

namespace morvane {
namespace {

ScanStatus run_window(WindowedConversion& conversion, ChunkRun& run) {
    start_convert_run(run, conversion.threads, conversion.work);
    while (!wait_run(run, std::chrono::milliseconds(50))) {
    }
    const ScanStatus status = finish_convert_run(run, conversion.work, conversion.table);
    conversion.done_bytes += run.signals.done_bytes.load();
    // The run ends with its window, so its error is copied out.
    if (status == ScanStatus::read_failed) conversion.read_error = run.read_error.load();
    for (OwnedArray& batch : conversion.table.batches) conversion.ready.push_back(std::move(batch));
    // Drops the moved-from batches, which the next window would otherwise queue again.
    conversion.table.batches.clear();
    return status;
}

}  // namespace

ScanStatus convert_window_of(WindowedConversion& conversion, std::string_view lines) {
    if (lines.empty()) return ScanStatus::done;
    ChunkRun run(lines, conversion.work.settings.block.line_separator);
    run.text_piece_bytes = conversion.text_piece_bytes;
    return run_window(conversion, run);
}

ScanStatus convert_next_window(WindowedConversion& conversion) {
    const std::string_view separator = conversion.work.settings.block.line_separator;
    if (conversion.file.fd >= 0) {
        FileRange window = conversion.file;
        window.first_piece = static_cast<size_t>(conversion.next);
        window.most_pieces = conversion.window_pieces;
        ChunkRun run(window, separator);
        const ScanStatus status = run_window(conversion, run);
        conversion.next += run.piece_count;
        // Fewer pieces than asked for mean the end of the file. If the last pieces fill a window
        // exactly, the end shows at the next call, which takes none.
        if (run.piece_count == 0 || run.piece_count < conversion.window_pieces) conversion.exhausted = true;
        return status;
    }
    const std::string_view text = conversion.text;
    const auto start = static_cast<size_t>(conversion.next);
    if (start >= text.size()) {
        conversion.exhausted = true;
        return ScanStatus::done;
    }
    // The window ends at the first line end past its size.
    size_t end = text.size();
    const size_t wanted = conversion.window_pieces * conversion.text_piece_bytes;
    if (text.size() - start > wanted) {
        // The search starts at the window's last byte: with start 0 and wanted 10, a newline at 9
        // gives end 10. If no line end is found, the window takes the rest of the text.
        const size_t at = find_line_separator(text, separator, start + wanted - 1);
        if (at != std::string_view::npos) end = at + separator.size();
    }
    const ScanStatus status = convert_window_of(conversion, text.substr(start, end - start));
    conversion.next = end;
    if (end >= text.size()) conversion.exhausted = true;
    return status;
}

}  // namespace morvane
