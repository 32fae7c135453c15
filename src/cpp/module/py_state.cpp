/*
 * Imports a fixed table of Python attributes and the datetime C API into one record for the whole
 * process, which callers read through python_objects(). Loading fills a local record first and
 * copies it to the shared one only when every import has worked, so a reader sees either all nulls
 * or the full set. The flag is set last, so a failed load can be tried again.
 */
#include "module/py_state.hpp"

namespace morvane {
namespace {

// Written once, by the importing thread under the interpreter lock, then only
// read. The references are kept for the life of the process.
PythonObjects loaded_objects;
bool objects_loaded = false;

}  // namespace

PyObject* import_attribute(const char* module_name, const char* attribute) {
    PyObject* module = PyImport_ImportModule(module_name);
    if (module == nullptr) return nullptr;
    PyObject* value = PyObject_GetAttrString(module, attribute);
    // The attribute is a reference of its own, so the module's can go even when the look-up
    // failed.
    Py_DECREF(module);
    return value;
}

const PythonObjects& python_objects() noexcept { return loaded_objects; }

bool load_python_objects() noexcept {
    if (objects_loaded) return true;
    struct Entry {
        const char* module;
        const char* attribute;
        PyObject* PythonObjects::* slot;
    };
    static const Entry entries[] = {
        {"datetime", "datetime", &PythonObjects::datetime_type},
        {"datetime", "date", &PythonObjects::date_type},
        {"datetime", "time", &PythonObjects::time_type},
        {"datetime", "timedelta", &PythonObjects::timedelta_type},
        {"datetime", "timezone", &PythonObjects::timezone_type},
        {"ipaddress", "ip_address", &PythonObjects::ip_address_func},
        {"uuid", "UUID", &PythonObjects::uuid_type},
        {"builtins", "int", &PythonObjects::int_type},
        {"decimal", "Decimal", &PythonObjects::decimal_type},
    };
    PythonObjects fresh;
    bool ok = true;
    for (const Entry& entry : entries) {
        PyObject* value = import_attribute(entry.module, entry.attribute);
        if (value == nullptr) {
            ok = false;
            break;
        }
        fresh.*entry.slot = value;
    }
    if (ok) {
        fresh.datetime_api =
            static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
        ok = fresh.datetime_api != nullptr;
    }
    if (!ok) {
        // Slots not reached are still null: if UUID fails, the six references before it are
        // released and the rest skipped.
        for (const Entry& entry : entries) Py_XDECREF(fresh.*entry.slot);
        return false;
    }
    loaded_objects = fresh;
    objects_loaded = true;
    return true;
}

}  // namespace morvane
