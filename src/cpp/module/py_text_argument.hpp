// The bytes of a text argument, as the binding's text parameters take them.
#pragma once
#include <Python.h>
#include <string_view>

namespace morvane {

// A str (its cached UTF-8 encoding), bytes or bytearray, viewed without a
// copy; the view lives as long as the object is not changed. False, with no
// Python error set, for any other object and for a str that cannot be
// encoded as UTF-8 (a lone surrogate): the cases the binding refuses.
inline bool text_argument(PyObject* object, std::string_view& text) noexcept {
    if (PyUnicode_Check(object)) {
        // An ASCII str is its own UTF-8 encoding: the bytes that
        // PyUnicode_AsUTF8AndSize would hand back, without the call.
        if (PyUnicode_IS_COMPACT_ASCII(object)) {
            text = std::string_view(static_cast<const char*>(PyUnicode_DATA(object)),
                                    static_cast<size_t>(PyUnicode_GET_LENGTH(object)));
            return true;
        }
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(object, &size);
        if (data == nullptr) {
            PyErr_Clear();
            return false;
        }
        text = std::string_view(data, static_cast<size_t>(size));
        return true;
    }
    if (PyBytes_Check(object)) {
        text = std::string_view(PyBytes_AS_STRING(object), static_cast<size_t>(PyBytes_GET_SIZE(object)));
        return true;
    }
    if (PyByteArray_Check(object)) {
        text = std::string_view(PyByteArray_AS_STRING(object),
                                static_cast<size_t>(PyByteArray_GET_SIZE(object)));
        return true;
    }
    return false;
}

}  // namespace morvane
