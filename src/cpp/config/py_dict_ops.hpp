// The few dict operations of configuration loading, done as Python does them:
// `get` with a default, item assignment, and Python's `dict` of a value.
#pragma once
#include <pybind11/pybind11.h>

#include "module/py_errors.hpp"

namespace morvane::ini {

namespace py = pybind11;

// d.get(key, fallback); a plain dict is read directly, anything else through
// its own `get`.
inline py::object dict_get(py::handle d, py::handle key, py::handle fallback) {
    if (PyDict_CheckExact(d.ptr())) {
        PyObject* found = PyDict_GetItemWithError(d.ptr(), key.ptr());
        if (found != nullptr) return py::reinterpret_borrow<py::object>(found);
        if (PyErr_Occurred()) raise_pending();
        return py::reinterpret_borrow<py::object>(fallback);
    }
    return d.attr("get")(key, fallback);
}

// d[key] = value
inline void dict_set(py::handle d, py::handle key, py::handle value) {
    raise_if_failed(PyObject_SetItem(d.ptr(), key.ptr(), value.ptr()));
}

// d[key]
inline py::object item_of(py::handle d, py::handle key) {
    return steal_or_raise(PyObject_GetItem(d.ptr(), key.ptr()));
}

// The value itself when it is a dict, else a new dict made by Python's `dict`.
inline py::dict as_dict(const py::object& value) {
    if (PyDict_Check(value.ptr())) return py::reinterpret_borrow<py::dict>(value);
    return steal_or_raise<py::dict>(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyDict_Type), value.ptr()));
}

// target[name] = target.get(name, {}), returning what was stored.
inline py::object keep_or_add_dict(py::handle target, py::handle name) {
    py::object stored = dict_get(target, name, py::dict());
    dict_set(target, name, stored);
    return stored;
}

}  // namespace morvane::ini
