// datetime_ms: a datetime built from year, month, day, hour, minute, second,
// millisecond and tz that shows its milliseconds. The package publishes it as
// morvane._types.datetime_ms.
//
// It is a type of this module, not a class defined in Python, so that its
// instances are allocated and freed exactly as datetime's own are (no
// collector header, no generic subclass deallocation): eval_datetime and
// eval_type make one per three-digit fraction.
#pragma once
#include <pybind11/pybind11.h>
#include <datetime.h>

namespace morvane {

// Readies the type over api's datetime type (once; later calls return it at
// once). A borrowed reference, or null with the Python error set.
PyTypeObject* ready_datetime_ms_type(const PyDateTime_CAPI& api) noexcept;

// The type; valid once ready_datetime_ms_type has succeeded.
PyTypeObject* datetime_ms_type() noexcept;

}  // namespace morvane
