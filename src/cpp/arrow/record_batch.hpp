// A record batch: the finished columns of one piece, as a struct array.
#pragma once
#include <cstddef>

#include <nanoarrow/nanoarrow.h>

#include "arrow/build_status.hpp"

namespace morvane {

// Moves the `count` finished column arrays (each of `rows` rows) into a
// struct array in `out` (uninitialised on entry). The columns are taken in
// every case: on failure they are released, and `out` is left released.
BuildStatus make_record_batch(ArrowArray* columns, size_t count, int64_t rows, ArrowArray* out) noexcept;

}  // namespace morvane
