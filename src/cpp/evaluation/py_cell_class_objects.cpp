/*
 * Builds a table that gives the Python class for each value class, and hands it out by reference.
 * Loading gathers the pointers from the interpreter's static types, the load-time objects, the
 * datetime C API and the datetime_ms type. Readers check nothing, so loading must come first:
 * until then the entries are null.
 */
#include "evaluation/py_cell_class_objects.hpp"

#include "evaluation/py_datetime_ms.hpp"
#include "evaluation/py_value_builders.hpp"
#include "module/py_state.hpp"

namespace morvane {
namespace {

// Written once, by the importing thread under the interpreter lock, then only
// read. The classes are owned by the load-time objects (or are static types).
CellClassObjects class_objects{};
bool class_objects_loaded = false;

PyObject* as_object(PyTypeObject* type) noexcept { return reinterpret_cast<PyObject*>(type); }

}  // namespace

bool load_cell_class_objects() noexcept {
    if (class_objects_loaded) return true;
    const PythonObjects& objects = python_objects();
    // Dereferenced unchecked, so the load-time objects must be filled by now.
    const PyDateTime_CAPI& api = *objects.datetime_api;
    CellClassObjects fresh{};
    // The enum value is the index, and no reference is taken.
    const auto set = [&fresh](CellClass cls, PyObject* type) { fresh[static_cast<size_t>(cls)] = type; };
    set(CellClass::int_value, as_object(&PyLong_Type));
    set(CellClass::float_value, as_object(&PyFloat_Type));
    set(CellClass::decimal_value, objects.decimal_type);
    set(CellClass::bool_value, as_object(&PyBool_Type));
    set(CellClass::none_value, as_object(Py_TYPE(Py_None)));
    set(CellClass::str_value, as_object(&PyUnicode_Type));
    set(CellClass::uuid_value, objects.uuid_type);
    set(CellClass::ipv4_value, ipv4_address_type());
    set(CellClass::ipv6_value, ipv6_address_type());
    set(CellClass::date_value, as_object(api.DateType));
    set(CellClass::time_value, as_object(api.TimeType));
    set(CellClass::datetime_value, as_object(api.DateTimeType));
    set(CellClass::datetime_ms_value, as_object(datetime_ms_type()));
    // Published whole before the flag is set, so the flag stands for a full table.
    class_objects = fresh;
    class_objects_loaded = true;
    return true;
}

const CellClassObjects& cell_class_objects() noexcept { return class_objects; }

}  // namespace morvane
