#include "hashing/py_hashing.hpp"

#include <algorithm>
#include <optional>

#include "hashing/engines.hpp"
#include "hashing/hmac_chain.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// Inputs from this size on are hashed with the interpreter lock released, so
// that other Python threads run meanwhile (smaller ones cost less than the
// release itself).
constexpr size_t unlocked_hash_size = 64 * 1024;

// A buffer export of a bytearray for the time its bytes are hashed without
// the lock: while it lasts, resizing the bytearray raises BufferError instead
// of moving the bytes under the hash.
struct BufferExport {
    Py_buffer view{};
    bool held = false;
    explicit BufferExport(PyObject* object) {
        raise_if_failed(PyObject_GetBuffer(object, &view, PyBUF_SIMPLE));
        held = true;
    }
    ~BufferExport() {
        if (held) PyBuffer_Release(&view);
    }
    BufferExport(const BufferExport&) = delete;
    BufferExport& operator=(const BufferExport&) = delete;
};

}  // namespace

py::object simple_hmac(const TextSequence& data, std::string_view algo) {
    const size_t count = data.texts.size();
    // The checks in their order: an empty list fails on d0 before the name
    // is looked at; a single element fails on d1 after it.
    if (count == 0) raise_missing_element(0, 0);
    const std::optional<DigestKind> named = digest_kind_for_name(algo);
    if (!named) raise_unknown_algorithm(algo);
    if (count < 2) raise_missing_element(count, count);
    const DigestKind kind = *named;
    const bool large = std::any_of(data.texts.begin(), data.texts.end(),
                                   [](std::string_view item) { return item.size() >= unlocked_hash_size; });
    if (!large) return py::str(*hmac_chain_of_views(data.texts, kind));
    // The views point into str and bytes items, which cannot change, or into
    // the call's own copies of bytearray items.
    std::string digest;
    {
        py::gil_scoped_release unlocked;
        digest = *hmac_chain_of_views(data.texts, kind);
    }
    return py::str(digest);
}

py::object simple_sha256(py::object data) {
    std::string_view bytes = text_view(data);
    Sha256Engine engine;
    if (bytes.size() < unlocked_hash_size) {
        engine.update(bytes);
        return py::str(engine.hex_digest());
    }
    // A str's UTF-8 form and a bytes object cannot change; a bytearray is held
    // by a buffer export.
    std::optional<BufferExport> hold;
    if (PyByteArray_Check(data.ptr())) hold.emplace(data.ptr());
    {
        py::gil_scoped_release unlocked;
        engine.update(bytes);
    }
    return py::str(engine.hex_digest());
}

}  // namespace morvane
