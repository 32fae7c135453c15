// Typed loading window by window, for inputs larger than memory: the next
// few pieces of the input are converted on the workers at a time, and their
// batches wait in order for the consumer, so that memory holds a window,
// whatever the input's size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "arrow/convert_run.hpp"
#include "arrow/owned_arrow.hpp"
#include "csv/chunk_run.hpp"

namespace morvane {

struct WindowedConversion {
    ConvertWork work;         // the settings and the workers' builders
    std::string_view text;    // the data in memory, or
    FileRange file;           // the data's range of an open file (file.fd >= 0), read in its piece size
    size_t threads = 0;       // 0: one per core
    size_t window_pieces = 8;  // pieces of a window
    size_t text_piece_bytes = 4 * 1024 * 1024;
    uint64_t next = 0;        // the next window: offset in text, or index of its first file piece
    bool exhausted = false;   // every window of text or file converted
    ConvertedTable table;     // lines and rows so far, and the first refusal; its batches go to ready
    uint64_t done_bytes = 0;  // bytes of the data converted so far
    int read_error = 0;       // the errno of a failed read
    std::deque<OwnedArray> ready;
};

// Converts the next window of the text or file into `ready` (exhausted set
// after the last). Returns done, or the run's failure; a refusal is in
// table.refusal. Throws std::bad_alloc only.
ScanStatus convert_next_window(WindowedConversion& conversion);

// Whole lines that come from elsewhere (blocks a reader fed), converted as
// one window. Throws std::bad_alloc only.
ScanStatus convert_window_of(WindowedConversion& conversion, std::string_view lines);

}  // namespace morvane
