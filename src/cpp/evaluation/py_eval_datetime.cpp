#include "evaluation/py_eval_datetime.hpp"

#include "module/py_state.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// timezone(timedelta(0, offset * 60)); offset 0 gives the timezone.utc singleton.
py::object make_timezone(const PyDateTime_CAPI& api, int offset_minutes) {
    auto delta = py::reinterpret_steal<py::object>(
        api.Delta_FromDelta(0, offset_minutes * 60, 0, 1, api.DeltaType));
    if (!delta) return {};
    return py::reinterpret_steal<py::object>(api.TimeZone_FromTimeZone(delta.ptr(), nullptr));
}

}  // namespace

py::object build_datetime_value(const DateTimeScan& scan) {
    const PythonObjects& objects = python_objects();
    const PyDateTime_CAPI& api = *objects.datetime_api;
    const DateTimeParts& p = scan.parts;

    if (scan.kind == DateTimeKind::date)
        return py::reinterpret_steal<py::object>(
            api.Date_FromDate(p.year, p.month, p.day, api.DateType));

    py::object tz = make_timezone(api, p.offset);
    if (!tz) return {};

    if (scan.kind == DateTimeKind::time) {
        const int micro = p.millisecond != 0 ? p.millisecond * 1000 : static_cast<int>(p.microsecond);
        return py::reinterpret_steal<py::object>(
            api.Time_FromTime(p.hour, p.minute, p.second, micro, tz.ptr(), api.TimeType));
    }
    if (p.millisecond != 0) {
        return py::reinterpret_steal<py::object>(PyObject_CallFunction(
            objects.datetime_ms_type, "iiiiiiiO", p.year, p.month, p.day, p.hour, p.minute,
            p.second, p.millisecond, tz.ptr()));
    }
    return py::reinterpret_steal<py::object>(
        api.DateTime_FromDateAndTime(p.year, p.month, p.day, p.hour, p.minute, p.second,
                                     static_cast<int>(p.microsecond), tz.ptr(), api.DateTimeType));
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
