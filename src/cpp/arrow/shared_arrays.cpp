/*
 * Lets one loaded table be exported many times without copying its buffers. share_array copies the
 * ArrowArray struct, pointers included, and recurses, so that each node of the copied tree has its
 * own SharedArray and its own hold on the keeper. export_table_stream shares each batch this way,
 * copies the schema and hands both to a batch stream. The table's own arrays are only read, never
 * moved out.
 */
#include "arrow/shared_arrays.hpp"

#include <new>

#include "arrow/batch_stream.hpp"

namespace morvane {
namespace {

// What a shared array holds besides the borrowed buffers: the hold on its
// owner, and its own children.
struct SharedArray {
    std::shared_ptr<const void> keeper;
    std::vector<ArrowArray> children;
    std::vector<ArrowArray*> child_pointers;
};

// Leaves the buffers alone, since they belong to the source: only the children and this node's
// hold on the keeper go. A child with a null release was moved out by the consumer or never
// filled.
void release_shared(ArrowArray* array) noexcept {
    auto* shared = static_cast<SharedArray*>(array->private_data);
    for (ArrowArray& child : shared->children)
        if (child.release != nullptr) child.release(&child);
    delete shared;
    array->release = nullptr;
}

}  // namespace

BuildStatus share_array(const ArrowArray& source, const std::shared_ptr<const void>& keeper,
                        ArrowArray* out) noexcept {
    out->release = nullptr;
    if (source.dictionary != nullptr) return BuildStatus::invalid;  // the tables here have none
    SharedArray* shared = new (std::nothrow) SharedArray;
    if (shared == nullptr) return BuildStatus::out_of_memory;
    try {
        shared->keeper = keeper;
        const auto count = static_cast<size_t>(source.n_children);
        shared->children.resize(count);
        shared->child_pointers.resize(count);
    } catch (const std::bad_alloc&) {
        delete shared;
        return BuildStatus::out_of_memory;
    }
    // Null marks a child not filled yet: if child 1 of 3 fails below, release_shared releases
    // child 0 and skips the other two.
    for (ArrowArray& child : shared->children) child.release = nullptr;
    *out = source;
    // The struct copy brought along the source's private_data, release and children. All three are
    // replaced, or releasing this view would release the table's own array.
    out->private_data = shared;
    out->release = release_shared;
    out->children = shared->child_pointers.empty() ? nullptr : shared->child_pointers.data();
    for (size_t i = 0; i < shared->children.size(); ++i) {
        shared->child_pointers[i] = &shared->children[i];
        const BuildStatus status = share_array(*source.children[i], keeper, &shared->children[i]);
        if (status != BuildStatus::ok) {
            release_shared(out);
            return status;
        }
    }
    return BuildStatus::ok;
}

BuildStatus export_table_schema(const TableData& table, ArrowSchema* out) noexcept {
    out->release = nullptr;
    const BuildStatus status = status_of(ArrowSchemaDeepCopy(table.schema.get(), out));
    if (status != BuildStatus::ok) out->release = nullptr;
    return status;
}

BuildStatus export_table_stream(const std::shared_ptr<const TableData>& table, ArrowArrayStream* out) noexcept {
    out->release = nullptr;
    OwnedSchema schema;
    BuildStatus status = export_table_schema(*table, schema.get());
    if (status != BuildStatus::ok) return status;
    std::vector<ArrowArray> batches;
    try {
        batches.resize(table->batches.size());
    } catch (const std::bad_alloc&) {
        return BuildStatus::out_of_memory;
    }
    for (ArrowArray& batch : batches) batch.release = nullptr;
    const std::shared_ptr<const void> keeper = table;
    for (size_t i = 0; i < batches.size(); ++i) {
        status = share_array(*table->batches[i].get(), keeper, &batches[i]);
        if (status != BuildStatus::ok) break;
    }
    if (status != BuildStatus::ok) {
        for (ArrowArray& batch : batches)
            if (batch.release != nullptr) batch.release(&batch);
        return status;
    }
    ArrowSchema moved;
    ArrowSchemaMove(schema.get(), &moved);
    return make_batch_stream(&moved, batches.data(), batches.size(), out);
}

}  // namespace morvane
