/*
 * Gives a NextBatch function the C callbacks of an ArrowArrayStream, so that a consumer pulls
 * batches one at a time. make_pull_stream puts the schema, the maker and the last error in one
 * heap state behind private_data; the callbacks find it there, and the release callback deletes
 * it. Each callback first checks the stream's own release pointer, because private_data is null
 * once the stream is released.
 */
#include "arrow/pull_stream.hpp"

#include <cerrno>
#include <new>
#include <utility>

#include "arrow/owned_arrow.hpp"

namespace morvane {
namespace {

struct PullState {
    OwnedSchema schema;
    NextBatch next;
    std::string error;
    bool over = false;  // the end was given, or a failure
};

PullState* state_of(ArrowArrayStream* stream) noexcept { return static_cast<PullState*>(stream->private_data); }

int pull_get_schema(ArrowArrayStream* stream, ArrowSchema* out) noexcept {
    if (stream == nullptr || stream->release == nullptr || out == nullptr) return EINVAL;
    PullState* state = state_of(stream);
    const int code = ArrowSchemaDeepCopy(state->schema.get(), out);
    if (code != 0) {
        out->release = nullptr;
        state->error = "no memory for a copy of the schema";
    }
    return code;
}

int pull_get_next(ArrowArrayStream* stream, ArrowArray* out) noexcept {
    if (stream == nullptr || stream->release == nullptr || out == nullptr) return EINVAL;
    PullState* state = state_of(stream);
    // Null beforehand, so that a maker that returns 0 without filling out reads as the end of the
    // stream.
    out->release = nullptr;
    if (state->over) return 0;
    int code;
    try {
        code = state->next(out, state->error);
    } catch (const std::bad_alloc&) {
        code = ENOMEM;
        state->error = "out of memory";
    }
    // A batch filled before a failure would have no owner, as a consumer does not look at out
    // after an error.
    if (code != 0 && out->release != nullptr) out->release(out);
    if (code != 0 || out->release == nullptr) state->over = true;
    return code;
}

const char* pull_get_last_error(ArrowArrayStream* stream) noexcept {
    if (stream == nullptr || stream->release == nullptr) return nullptr;
    const PullState* state = state_of(stream);
    // The pointer leads into the state's own string, so it dies with the stream.
    return state->error.empty() ? nullptr : state->error.c_str();
}

void pull_release(ArrowArrayStream* stream) noexcept {
    if (stream == nullptr || stream->release == nullptr) return;
    delete state_of(stream);
    stream->private_data = nullptr;
    stream->release = nullptr;
}

}  // namespace

BuildStatus make_pull_stream(ArrowSchema* schema, NextBatch next, ArrowArrayStream* out) noexcept {
    out->release = nullptr;
    auto* state = new (std::nothrow) PullState;
    if (state == nullptr) {
        // The schema is taken on this path too; next, held by value, goes with the call.
        if (schema->release != nullptr) schema->release(schema);
        return BuildStatus::out_of_memory;
    }
    ArrowSchemaMove(schema, state->schema.get());
    state->next = std::move(next);
    out->get_schema = pull_get_schema;
    out->get_next = pull_get_next;
    out->get_last_error = pull_get_last_error;
    out->release = pull_release;
    out->private_data = state;
    return BuildStatus::ok;
}

}  // namespace morvane
