#include "evaluation/py_eval_datetime.hpp"

#include "evaluation/py_datetime_ms.hpp"
#include "evaluation/py_value_builders.hpp"
#include "module/py_errors.hpp"
#include "module/py_state.hpp"
#include "module/py_text.hpp"

namespace morvane {
std::optional<py::object> build_datetime_value(const DateTimeScan& scan) {
    const PythonObjects& objects = python_objects();
    const PyDateTime_CAPI& api = *objects.datetime_api;
    const DateTimeParts& p = scan.parts;
    // The datetime below is filled without the constructor's checks: these
    // are the same checks, made here so that no caller can skip them.
    if (scan.kind == DateTimeKind::none || !datetime_fields_valid(scan)) return std::nullopt;

    if (scan.kind == DateTimeKind::date)
        return steal_or_refused(
            api.Date_FromDate(p.year, p.month, p.day, api.DateType));

    // One zone per offset, made at load: zones are immutable and compare by
    // offset. There is none for 24 hours or more, which timezone refuses.
    PyObject* tz = timezone_for_offset(p.offset);
    if (tz == nullptr) return std::nullopt;

    if (scan.kind == DateTimeKind::time) {
        const int micro = p.millisecond != 0 ? p.millisecond * 1000 : static_cast<int>(p.microsecond);
        return steal_or_refused(api.Time_FromTime(p.hour, p.minute, p.second, micro, tz, api.TimeType));
    }
    // datetime_ms(..., millisecond, tz) is a datetime of that type with
    // millisecond * 1000 microseconds.
    PyTypeObject* type = p.millisecond != 0 ? datetime_ms_type() : api.DateTimeType;
    const int micro = p.millisecond != 0 ? p.millisecond * 1000 : static_cast<int>(p.microsecond);
    return steal_or_refused(new_checked_datetime(type, p.year, p.month, p.day, p.hour, p.minute, p.second, micro, tz));
}

py::object eval_datetime(std::string_view text) {
    const DateTimeScan scan = scan_datetime(text);
    // A refused construction hands the text back, as a form that does not match.
    if (auto value = build_datetime_value(scan)) return std::move(*value);
    return decode_utf8(text);
}

}  // namespace morvane
