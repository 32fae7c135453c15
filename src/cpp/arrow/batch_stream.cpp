/*
 * Serves a schema and its record batches through the callbacks of the Arrow C stream interface.
 * make_batch_stream moves them into one heap state, which the callbacks reach through
 * private_data. The index next divides ownership: batches before it belong to the consumer, those
 * from it on to the state, and release frees only the latter.
 */
#include "arrow/batch_stream.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvane {
namespace {

// Allocated with malloc and freed by the release callback.
struct StreamState {
    ArrowSchema schema;
    ArrowArray* batches;  // count entries; a batch handed out is left released
    size_t count;
    // Runs from 0 to count; at count the stream has ended.
    size_t next;
    char last_error[128];
};

StreamState* state_of(ArrowArrayStream* stream) noexcept { return static_cast<StreamState*>(stream->private_data); }

// A null release marks an array already released or moved away, which has no callback left to
// call.
void release_batches(ArrowArray* batches, size_t from, size_t count) noexcept {
    for (size_t i = from; i < count; ++i)
        if (batches[i].release != nullptr) ArrowArrayRelease(&batches[i]);
}

int fail(StreamState* state, int code, const char* message) noexcept {
    std::snprintf(state->last_error, sizeof state->last_error, "%s", message);
    return code;
}

int stream_get_schema(ArrowArrayStream* stream, ArrowSchema* out) noexcept {
    if (stream == nullptr || stream->release == nullptr || out == nullptr) return EINVAL;
    StreamState* state = state_of(stream);
    // The consumer owns and releases what it gets, so it receives a copy and can ask again.
    const int code = ArrowSchemaDeepCopy(&state->schema, out);
    if (code != 0) {
        out->release = nullptr;
        return fail(state, code, "no memory for a copy of the schema");
    }
    return 0;
}

int stream_get_next(ArrowArrayStream* stream, ArrowArray* out) noexcept {
    if (stream == nullptr || stream->release == nullptr || out == nullptr) return EINVAL;
    StreamState* state = state_of(stream);
    // next stays put here, so further calls report the end again.
    if (state->next == state->count) {
        out->release = nullptr;  // the end of the stream
        return 0;
    }
    ArrowArrayMove(&state->batches[state->next++], out);
    return 0;
}

const char* stream_get_last_error(ArrowArrayStream* stream) noexcept {
    if (stream == nullptr || stream->release == nullptr) return nullptr;
    const StreamState* state = state_of(stream);
    return state->last_error[0] != '\0' ? state->last_error : nullptr;
}

void stream_release(ArrowArrayStream* stream) noexcept {
    if (stream == nullptr || stream->release == nullptr) return;
    StreamState* state = state_of(stream);
    release_batches(state->batches, state->next, state->count);
    std::free(state->batches);
    if (state->schema.release != nullptr) ArrowSchemaRelease(&state->schema);
    std::free(state);
    stream->private_data = nullptr;
    // The null release makes a second call stop at the guard above, before it reaches freed state.
    stream->release = nullptr;
}

}  // namespace

BuildStatus make_batch_stream(ArrowSchema* schema, ArrowArray* batches, size_t count, ArrowArrayStream* out) noexcept {
    out->release = nullptr;
    auto* state = static_cast<StreamState*>(std::malloc(sizeof(StreamState)));
    ArrowArray* owned = count == 0 ? nullptr : static_cast<ArrowArray*>(std::malloc(count * sizeof(ArrowArray)));
    // Either allocation can fail alone, and free accepts null. With no batches, a null owned is no
    // failure.
    if (state == nullptr || (count != 0 && owned == nullptr)) {
        std::free(state);
        std::free(owned);
        release_batches(batches, 0, count);
        if (schema->release != nullptr) ArrowSchemaRelease(schema);
        return BuildStatus::out_of_memory;
    }
    // Nothing can fail from here on, so ownership moves only once both allocations stand.
    ArrowSchemaMove(schema, &state->schema);
    for (size_t i = 0; i < count; ++i) ArrowArrayMove(&batches[i], &owned[i]);
    state->batches = owned;
    state->count = count;
    state->next = 0;
    state->last_error[0] = '\0';
    out->get_schema = stream_get_schema;
    out->get_next = stream_get_next;
    out->get_last_error = stream_get_last_error;
    out->release = stream_release;
    out->private_data = state;
    return BuildStatus::ok;
}

}  // namespace morvane
