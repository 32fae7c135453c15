#include "evaluation/py_eval_datetime.hpp"

#include "module/py_errors.hpp"
#include "module/py_state.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// timezone(timedelta(0, offset * 60)); offset 0 gives the timezone.utc singleton.
std::optional<py::object> make_timezone(const PyDateTime_CAPI& api, int offset_minutes) {
    const auto delta = steal_or_refused(
        api.Delta_FromDelta(0, offset_minutes * 60, 0, 1, api.DeltaType));
    if (!delta) return std::nullopt;
    return steal_or_refused(api.TimeZone_FromTimeZone(delta->ptr(), nullptr));
}

}  // namespace

std::optional<py::object> build_datetime_value(const DateTimeScan& scan) {
    const PythonObjects& objects = python_objects();
    const PyDateTime_CAPI& api = *objects.datetime_api;
    const DateTimeParts& p = scan.parts;

    if (scan.kind == DateTimeKind::date)
        return steal_or_refused(
            api.Date_FromDate(p.year, p.month, p.day, api.DateType));

    const auto tz = make_timezone(api, p.offset);
    if (!tz) return std::nullopt;

    if (scan.kind == DateTimeKind::time) {
        const int micro = p.millisecond != 0 ? p.millisecond * 1000 : static_cast<int>(p.microsecond);
        return steal_or_refused(
            api.Time_FromTime(p.hour, p.minute, p.second, micro, tz->ptr(), api.TimeType));
    }
    if (p.millisecond != 0) {
        return steal_or_refused(PyObject_CallFunction(
            objects.datetime_ms_type, "iiiiiiiO", p.year, p.month, p.day, p.hour, p.minute,
            p.second, p.millisecond, tz->ptr()));
    }
    return steal_or_refused(
        api.DateTime_FromDateAndTime(p.year, p.month, p.day, p.hour, p.minute, p.second,
                                     static_cast<int>(p.microsecond), tz->ptr(), api.DateTimeType));
}

py::object eval_datetime(std::string_view text) {
    const DateTimeScan scan = scan_datetime(text);
    // A refused construction hands the text back, as a form that does not match.
    if (scan.kind != DateTimeKind::none && datetime_fields_valid(scan))
        if (auto value = build_datetime_value(scan)) return std::move(*value);
    return decode_utf8(text);
}

}  // namespace morvane
