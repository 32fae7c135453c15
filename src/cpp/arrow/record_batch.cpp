/*
 * Checks the finished columns against one row count, then moves them under a new struct array,
 * releasing those still unmoved when a step fails.
 */
#include "arrow/record_batch.hpp"

namespace morvane {
namespace {

void release_all(ArrowArray* arrays, size_t from, size_t count) noexcept {
    for (size_t i = from; i < count; ++i)
        if (arrays[i].release != nullptr) ArrowArrayRelease(&arrays[i]);
}

}  // namespace

BuildStatus make_record_batch(ArrowArray* columns, size_t count, int64_t rows, ArrowArray* out) noexcept {
    out->release = nullptr;
    for (size_t i = 0; i < count; ++i) {
        // Checked before anything is built: with rows = 100, a single column of length 99, or one
        // already released, refuses the whole batch.
        if (columns[i].release == nullptr || columns[i].length != rows) {
            release_all(columns, 0, count);
            return BuildStatus::invalid;
        }
    }
    BuildStatus status = status_of(ArrowArrayInitFromType(out, NANOARROW_TYPE_STRUCT));
    if (status != BuildStatus::ok) {
        out->release = nullptr;
        release_all(columns, 0, count);
        return status;
    }
    status = status_of(ArrowArrayAllocateChildren(out, static_cast<int64_t>(count)));
    if (status != BuildStatus::ok) {
        ArrowArrayRelease(out);
        release_all(columns, 0, count);
        return status;
    }
    // The struct's own buffers are empty: no validity bitmap, every row valid.
    for (size_t i = 0; i < count; ++i) ArrowArrayMove(&columns[i], out->children[i]);
    out->length = rows;
    out->null_count = 0;
    status = status_of(ArrowArrayFinishBuildingDefault(out, nullptr));
    // The columns are children of out by now, so releasing the struct releases them too and
    // release_all has nothing left to do.
    if (status != BuildStatus::ok) ArrowArrayRelease(out);
    return status;
}

}  // namespace morvane
