// An ArrowArrayStream over a table's record batches, in order. The stream
// owns the schema and the batches: get_next moves each batch out once, and
// releasing the stream (early or at the end) frees everything left.
#pragma once
#include <cstddef>

#include <nanoarrow/nanoarrow.h>

#include "arrow/build_status.hpp"

namespace morvane {

// Moves the schema and the `count` batches into a stream in `out`
// (uninitialised on entry). They are taken in every case: on failure they
// are released, and `out` is left released.
BuildStatus make_batch_stream(ArrowSchema* schema, ArrowArray* batches, size_t count, ArrowArrayStream* out) noexcept;

}  // namespace morvane
