// Objects of eval_type and eval_datetime built from numbers instead of by
// calling their Python parsers: addresses, UUIDs and time zones. Each gives
// the very object the parser gives for the same text (same class, same
// state); the tests compare them with the parsers' results.
#pragma once
#include <pybind11/pybind11.h>
#include <datetime.h>
#include <string_view>

namespace morvane {
namespace py = pybind11;

// Imports the address classes and UUID's safety marker and makes one time
// zone per offset, once, after the load-time objects. On failure returns
// false with the Python error set.
bool load_value_builders() noexcept;

// An IPv4Address or IPv6Address of a text that the IPv4 / IPv6 recogniser
// accepted (ip_address() accepts every such text).
py::object build_ipv4_address(std::string_view text);
py::object build_ipv6_address(std::string_view text);

// A uuid.UUID of a text that the UUID recogniser accepted.
py::object build_uuid(std::string_view text);

// The classes of those addresses (borrowed, kept for the life of the
// process); valid once load_value_builders() has succeeded.
PyObject* ipv4_address_type() noexcept;
PyObject* ipv6_address_type() noexcept;

// timezone(timedelta(0, offset * 60)) for offsets strictly between -24 h and
// +24 h (a borrowed reference to an object made at load; offset 0 is
// timezone.utc); null for other offsets.
PyObject* timezone_for_offset(int offset_minutes) noexcept;

// A datetime of `type` (datetime itself, or datetime_ms, which has its size
// and allocator) with an aware zone and fields already checked as datetime's
// constructor checks them: filled as that constructor fills it, without the
// checks. Null with the Python error set when memory runs out.
PyObject* new_checked_datetime(PyTypeObject* type, int year, int month, int day, int hour, int minute, int second,
                               int microsecond, PyObject* tz) noexcept;

}  // namespace morvane
