#include "arrow/py_arrow_capsules.hpp"

#include <cstdlib>

#include "module/py_errors.hpp"

namespace morvane {
namespace {

constexpr const char* schema_name = "arrow_schema";
constexpr const char* stream_name = "arrow_array_stream";

// The destructors run wherever the capsule dies, maybe with an exception
// set: they only read the pointer, which they know to be there.
void release_schema_capsule(PyObject* capsule) noexcept {
    auto* schema = static_cast<ArrowSchema*>(PyCapsule_GetPointer(capsule, schema_name));
    if (schema == nullptr) return;
    if (schema->release != nullptr) schema->release(schema);
    std::free(schema);
}

void release_stream_capsule(PyObject* capsule) noexcept {
    auto* stream = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule, stream_name));
    if (stream == nullptr) return;
    if (stream->release != nullptr) stream->release(stream);
    std::free(stream);
}

template <class Structure>
void release_structure(Structure* structure) noexcept {
    if (structure->release != nullptr) structure->release(structure);
}

// The structure moved to the heap and wrapped; on failure it is released.
template <class Structure>
py::capsule wrap(Structure* structure, const char* name, PyCapsule_Destructor destructor) {
    auto* owned = static_cast<Structure*>(std::malloc(sizeof(Structure)));
    if (owned == nullptr) {
        release_structure(structure);
        raise_out_of_memory();
    }
    *owned = *structure;
    structure->release = nullptr;
    PyObject* capsule = PyCapsule_New(owned, name, destructor);
    if (capsule == nullptr) {
        release_structure(owned);
        std::free(owned);
        raise_pending();
    }
    return py::reinterpret_steal<py::capsule>(capsule);
}

}  // namespace

py::capsule schema_capsule(ArrowSchema* schema) { return wrap(schema, schema_name, release_schema_capsule); }

py::capsule stream_capsule(ArrowArrayStream* stream) { return wrap(stream, stream_name, release_stream_capsule); }

}  // namespace morvane
