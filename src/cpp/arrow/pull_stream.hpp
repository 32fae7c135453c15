// An ArrowArrayStream whose batches are made as the consumer asks for them
// (typed loading of a file larger than memory): get_next calls the maker,
// which gives the next batch, or none at the end.
#pragma once
#include <functional>
#include <string>

#include <nanoarrow/nanoarrow.h>

#include "arrow/build_status.hpp"

namespace morvane {

// Fills `out` with the next batch and returns 0; at the end returns 0 with
// out->release null; on failure returns an errno value with the message in
// `error`. It may throw std::bad_alloc only.
using NextBatch = std::function<int(ArrowArray* out, std::string& error)>;

// Moves the schema and the maker into a stream in `out` (uninitialised on
// entry); both are taken in every case. After a failure or the end, get_next
// gives the end again. Releasing the stream releases the maker (and what it holds).
BuildStatus make_pull_stream(ArrowSchema* schema, NextBatch next, ArrowArrayStream* out) noexcept;

}  // namespace morvane
