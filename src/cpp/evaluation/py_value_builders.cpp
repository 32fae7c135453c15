/*
 * Builds addresses, UUIDs and aware datetimes from numbers, without running their Python
 * constructors. load_value_builders must succeed first: it fills one process-wide table with the
 * classes, interned attribute names and a time zone per minute offset, which the builders then
 * only read. Addresses and UUIDs share one path: the text becomes a Python int, a bare instance is
 * made, and its slots are set. Datetimes are instead allocated and filled field by field, with a
 * zone normally taken from the table.
 */
#include "evaluation/py_value_builders.hpp"

#include <cstring>

#include "module/py_errors.hpp"

#include "evaluation/address_number.hpp"
#include "module/py_state.hpp"

namespace morvane {
namespace {

constexpr int zone_limit = 24 * 60;  // a timezone takes offsets strictly inside +-24 h
// Offsets run from -1439 to 1439 minutes, which makes 2879 zones: -1439 is at index 0, offset 0 at
// 1439 and 1439 at 2878.
constexpr int zone_count = 2 * zone_limit - 1;

// Made once, by the importing thread under the interpreter lock, then only
// read; the references are kept for the life of the process.
struct BuilderObjects {
    PyObject* ipv4_type = nullptr;
    PyObject* ipv6_type = nullptr;
    PyObject* uuid_safety_unknown = nullptr;  // uuid.SafeUUID.unknown, UUID()'s default
    PyObject* ip_name = nullptr;              // interned attribute names
    PyObject* scope_id_name = nullptr;
    PyObject* int_name = nullptr;
    PyObject* is_safe_name = nullptr;
    PyObject* no_arguments = nullptr;         // the empty tuple
    PyObject* zones[zone_count] = {};         // zones[offset + zone_limit - 1]
};

BuilderObjects builder_objects;
bool builders_loaded = false;

// Works on a partly filled table too, since Py_CLEAR skips null members; load relies on this when
// it stops halfway.
void release(BuilderObjects& objects) noexcept {
    Py_CLEAR(objects.ipv4_type);
    Py_CLEAR(objects.ipv6_type);
    Py_CLEAR(objects.uuid_safety_unknown);
    Py_CLEAR(objects.ip_name);
    Py_CLEAR(objects.scope_id_name);
    Py_CLEAR(objects.int_name);
    Py_CLEAR(objects.is_safe_name);
    Py_CLEAR(objects.no_arguments);
    for (PyObject*& zone : objects.zones) Py_CLEAR(zone);
}

bool make_zones(BuilderObjects& objects) noexcept {
    const PyDateTime_CAPI& api = *python_objects().datetime_api;
    for (int offset = -zone_limit + 1; offset < zone_limit; ++offset) {
        // The last number asks for normalisation, which negative offsets need: -90 minutes is
        // -5400 seconds, stored as -1 day and 81000 seconds.
        PyObject* delta = api.Delta_FromDelta(0, offset * 60, 0, 1, api.DeltaType);
        if (delta == nullptr) return false;
        PyObject* zone = api.TimeZone_FromTimeZone(delta, nullptr);
        // The zone holds its own reference to the delta, so this one is dropped whether or not the
        // zone was made.
        Py_DECREF(delta);
        if (zone == nullptr) return false;
        objects.zones[offset + zone_limit - 1] = zone;
    }
    return true;
}

// Returns at a failure with the members made so far still in place; the caller must release them.
// It reads python_objects(), so those objects have to be loaded before.
bool load(BuilderObjects& objects) noexcept {
    objects.ipv4_type = import_attribute("ipaddress", "IPv4Address");
    if (objects.ipv4_type == nullptr) return false;
    objects.ipv6_type = import_attribute("ipaddress", "IPv6Address");
    if (objects.ipv6_type == nullptr) return false;
    PyObject* safety = import_attribute("uuid", "SafeUUID");
    if (safety == nullptr) return false;
    objects.uuid_safety_unknown = PyObject_GetAttrString(safety, "unknown");
    Py_DECREF(safety);
    if (objects.uuid_safety_unknown == nullptr) return false;
    // bare_instance casts these objects to PyTypeObject and calls tp_new through them, so anything
    // but a type must be refused here.
    if (!PyType_Check(objects.ipv4_type) || !PyType_Check(objects.ipv6_type) ||
        !PyType_Check(python_objects().uuid_type)) {
        PyErr_SetString(PyExc_ImportError, "the address and UUID classes are not types");
        return false;
    }
    objects.ip_name = PyUnicode_InternFromString("_ip");
    objects.scope_id_name = PyUnicode_InternFromString("_scope_id");
    objects.int_name = PyUnicode_InternFromString("int");
    objects.is_safe_name = PyUnicode_InternFromString("is_safe");
    objects.no_arguments = PyTuple_New(0);
    if (!objects.ip_name || !objects.scope_id_name || !objects.int_name || !objects.is_safe_name ||
        !objects.no_arguments)
        return false;
    return make_zones(objects);
}

// An instance made without running the class's __init__ (object.__new__),
// its slots then filled as __init__ fills them for an int argument.
py::object bare_instance(PyObject* type) {
    auto* cls = reinterpret_cast<PyTypeObject*>(type);
    return steal_or_raise(cls->tp_new(cls, builder_objects.no_arguments, nullptr));
}

void set_slot(const py::object& instance, PyObject* name, PyObject* value) {
    // object.__setattr__: UUID refuses its own __setattr__.
    raise_if_failed(PyObject_GenericSetAttr(instance.ptr(), name, value));
}

// A 128-bit number does not fit unsigned long long, so it goes through its hexadecimal text.
// PyLong_FromString reads up to a terminating zero byte, which the digits must therefore have.
py::object hex_number(const HexDigits128& digits) {
    return steal_or_raise(PyLong_FromString(digits.data(), nullptr, 16));
}

}  // namespace

bool load_value_builders() noexcept {
    if (builders_loaded) return true;
    // Filled apart from the shared table, so a failed load leaves that table unchanged and a later
    // call can try again.
    BuilderObjects fresh;
    if (!load(fresh)) {
        release(fresh);
        return false;
    }
    // A plain member copy hands the references over: BuilderObjects has no destructor, so fresh
    // must not be released after this.
    builder_objects = fresh;
    builders_loaded = true;
    return true;
}

py::object build_ipv4_address(std::string_view text) {
    py::object number = steal_or_raise(PyLong_FromUnsignedLong(ipv4_number(text)));
    py::object address = bare_instance(builder_objects.ipv4_type);
    set_slot(address, builder_objects.ip_name, number.ptr());
    return address;
}

py::object build_ipv6_address(std::string_view text) {
    py::object number = hex_number(ipv6_hex_digits(text));
    py::object address = bare_instance(builder_objects.ipv6_type);
    set_slot(address, builder_objects.ip_name, number.ptr());
    // A slot never set raises AttributeError when read, so the absence of a scope has to be stored
    // as None.
    set_slot(address, builder_objects.scope_id_name, Py_None);
    return address;
}

py::object build_uuid(std::string_view text) {
    py::object number = hex_number(uuid_hex_digits(text));
    py::object value = bare_instance(python_objects().uuid_type);
    set_slot(value, builder_objects.int_name, number.ptr());
    set_slot(value, builder_objects.is_safe_name, builder_objects.uuid_safety_unknown);
    return value;
}

PyObject* ipv4_address_type() noexcept { return builder_objects.ipv4_type; }
PyObject* ipv6_address_type() noexcept { return builder_objects.ipv6_type; }

PyObject* timezone_for_offset(int offset_minutes) noexcept {
    // This check also keeps the index inside the table: +05:30 is 330 and reads zones[1769], while
    // 1440 would read one past the end.
    if (offset_minutes <= -zone_limit || offset_minutes >= zone_limit) return nullptr;
    return builder_objects.zones[offset_minutes + zone_limit - 1];
}

PyObject* new_checked_datetime(PyTypeObject* type, int year, int month, int day, int hour, int minute, int second,
                               int microsecond, PyObject* tz) noexcept {
    // The second argument of datetime's allocator says whether the value has
    // a zone, which makes it the larger of its two layouts.
    PyObject* made = type->tp_alloc(type, 1);
    if (made == nullptr) return nullptr;
    auto* value = reinterpret_cast<PyDateTime_DateTime*>(made);
    // -1 marks the hash as not computed yet; datetime works it out on first use.
    value->hashcode = -1;
    value->hastzinfo = 1;
    const auto byte = [](int number) { return static_cast<unsigned char>(number & 0xFF); };
    // Numbers of several bytes are stored high byte first: year 2024 is 07 E8, and 123000
    // microseconds are 01 E0 78.
    const unsigned char fields[_PyDateTime_DATETIME_DATASIZE] = {
        byte(year >> 8), byte(year), byte(month), byte(day), byte(hour),
        byte(minute), byte(second), byte(microsecond >> 16), byte(microsecond >> 8), byte(microsecond)};
    std::memcpy(value->data, fields, sizeof fields);
    value->fold = 0;
    // The datetime owns a reference to its zone and drops it when freed, while the caller's tz may
    // be borrowed from the table.
    Py_INCREF(tz);
    value->tzinfo = tz;
    return made;
}

}  // namespace morvane
