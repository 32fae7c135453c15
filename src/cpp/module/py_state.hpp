// The Python objects the module imports once, when it is loaded.
#pragma once
#include <pybind11/pybind11.h>
#include <datetime.h>

namespace morvane {

struct PythonObjects {
    PyObject* datetime_type = nullptr;
    PyObject* date_type = nullptr;
    PyObject* time_type = nullptr;
    PyObject* timedelta_type = nullptr;
    PyObject* timezone_type = nullptr;
    PyObject* ip_address_func = nullptr;
    PyObject* uuid_type = nullptr;
    PyObject* int_type = nullptr;
    PyObject* decimal_type = nullptr;
    // The datetime C API (the constructors behind datetime_type, date_type, ...).
    PyDateTime_CAPI* datetime_api = nullptr;
};

// module.attribute as a new reference, or null with the Python error set.
PyObject* import_attribute(const char* module_name, const char* attribute);

// The objects; valid once load_python_objects() has succeeded.
const PythonObjects& python_objects() noexcept;

// Imports the objects (once per process; later calls return true at once).
// On failure returns false with the Python error set and publishes nothing.
bool load_python_objects() noexcept;

}  // namespace morvane
