#include "evaluation/py_eval_datetime.hpp"

#include "evaluation/py_value_builders.hpp"
#include "module/py_state.hpp"
#include "module/py_text.hpp"

namespace morvane {
py::object build_datetime_value(const DateTimeScan& scan) {
    const PythonObjects& objects = python_objects();
    const PyDateTime_CAPI& api = *objects.datetime_api;
    const DateTimeParts& p = scan.parts;

    if (scan.kind == DateTimeKind::date)
        return py::reinterpret_steal<py::object>(
            api.Date_FromDate(p.year, p.month, p.day, api.DateType));

    // One zone per offset, made at load: zones are immutable and compare by offset.
    PyObject* tz = timezone_for_offset(p.offset);
    if (tz == nullptr) {
        PyErr_SetString(PyExc_ValueError, "offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24).");
        return {};
    }

    if (scan.kind == DateTimeKind::time) {
        const int micro = p.millisecond != 0 ? p.millisecond * 1000 : static_cast<int>(p.microsecond);
        return py::reinterpret_steal<py::object>(
            api.Time_FromTime(p.hour, p.minute, p.second, micro, tz, api.TimeType));
    }
    if (p.millisecond != 0) {
        // datetime_ms(..., millisecond, tz) is datetime.__new__ of the subclass
        // with millisecond * 1000 microseconds: the C constructor with that type.
        if (PyTypeObject* ms_type = datetime_ms_direct_type())
            return py::reinterpret_steal<py::object>(api.DateTime_FromDateAndTime(
                p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond * 1000, tz, ms_type));
        return py::reinterpret_steal<py::object>(PyObject_CallFunction(
            objects.datetime_ms_type, "iiiiiiiO", p.year, p.month, p.day, p.hour, p.minute,
            p.second, p.millisecond, tz));
    }
    return py::reinterpret_steal<py::object>(
        api.DateTime_FromDateAndTime(p.year, p.month, p.day, p.hour, p.minute, p.second,
                                     static_cast<int>(p.microsecond), tz, api.DateTimeType));
}

py::object eval_datetime(std::string_view text) {
    const DateTimeScan scan = scan_datetime(text);
    if (scan.kind != DateTimeKind::none && datetime_fields_valid(scan)) {
        py::object value = build_datetime_value(scan);
        if (value) return value;
        // A refused construction hands the text back, as a form that does not match.
        PyErr_Clear();
    }
    return decode_utf8(text);
}

}  // namespace morvane
