#include "evaluation/py_eval_type.hpp"

#include "evaluation/py_eval_datetime.hpp"
#include "module/py_errors.hpp"
#include "module/py_state.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

// One positional argument: the text as str.
py::object call_with_text(PyObject* callable, std::string_view text) {
    const py::str argument = decode_utf8(text);
    return steal_or_raise(PyObject_CallOneArg(callable, argument.ptr()));
}

// int() of the digits; a minus sign is left out and applied by negation.
py::object big_integer(const TypeDecision& decision) {
    std::string_view digits = decision.text;
    if (decision.negative) digits.remove_prefix(1);
    py::object value = call_with_text(python_objects().int_type, digits);
    if (!decision.negative) return value;
    return steal_or_raise(PyNumber_Negative(value.ptr()));
}

// A refused construction hands the text back, as the date-time evaluator does.
py::object datetime_value(const TypeDecision& decision) {
    if (auto value = build_datetime_value(decision.scan)) return std::move(*value);
    return decode_utf8(decision.text);
}

}  // namespace

py::object build_value(const TypeDecision& decision) {
    const PythonObjects& objects = python_objects();
    switch (decision.kind) {
        case ValueKind::none:
            return py::none();
        case ValueKind::single_char: {
            const char byte = static_cast<char>(decision.magnitude);
            return steal_or_raise(PyUnicode_DecodeLatin1(&byte, 1, nullptr));
        }
        case ValueKind::small_integer:
            if (decision.negative)
                return steal_or_raise(PyLong_FromLongLong(-static_cast<long long>(decision.magnitude)));
            return steal_or_raise(PyLong_FromUnsignedLongLong(decision.magnitude));
        case ValueKind::big_integer:
            return big_integer(decision);
        case ValueKind::decimal:
            return call_with_text(objects.decimal_type, decision.text);
        case ValueKind::real:
            return steal_or_raise(PyFloat_FromDouble(decision.number));
        case ValueKind::no_float:
            raise_no_number();
        case ValueKind::float_range:
            raise_number_out_of_range();
        case ValueKind::boolean:
            return py::bool_(decision.truth);
        case ValueKind::uuid:
            return call_with_text(objects.uuid_type, decision.text);
        case ValueKind::ipv4:
        case ValueKind::ipv6:
            return call_with_text(objects.ip_address_func, decision.text);
        case ValueKind::date:
        case ValueKind::time:
        case ValueKind::datetime:
        case ValueKind::datetime_ms:
            return datetime_value(decision);
        case ValueKind::text:
            break;
    }
    return decode_utf8(decision.text);
}

py::object eval_type(std::string_view text) { return build_value(decide_type(text)); }

}  // namespace morvane
