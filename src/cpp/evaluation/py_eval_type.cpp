/*
 * Turns a loosely typed text into a Python object in two steps: decide_type picks a kind and
 * gathers the parsed parts without Python, then build_value switches on that kind. Values already
 * parsed are made straight through the C API, while long numbers, addresses, UUIDs and date-times
 * go to helpers or to the Python type. Python errors leave as C++ exceptions.
 */
#include "evaluation/py_eval_type.hpp"

#include <cstdint>
#include <stdexcept>

#include "evaluation/py_eval_datetime.hpp"
#include "evaluation/py_value_builders.hpp"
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

// Up to 19 digits (leading zeros included, so far below int()'s digit
// limit) the value fits 64 bits and is made directly; longer texts go through
// int(), whose digit limit then applies unchanged.
constexpr size_t direct_big_digits = 19;

bool read_u64(std::string_view digits, uint64_t& value) noexcept {
    // Nineteen nines stay below 2^64 (18446744073709551616), so the loop cannot overflow. An empty
    // or longer run, or a byte that is not a digit, returns false and leaves value untouched.
    if (digits.empty() || digits.size() > direct_big_digits) return false;
    uint64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    value = number;
    return true;
}

// int() of the digits; a minus sign is left out and applied by negation.
py::object big_integer(const TypeDecision& decision) {
    std::string_view digits = decision.text;
    if (decision.negative || (!digits.empty() && digits[0] == '+')) digits.remove_prefix(1);
    uint64_t magnitude = 0;
    if (read_u64(digits, magnitude)) {
        if (!decision.negative) return steal_or_raise(PyLong_FromUnsignedLongLong(magnitude));
        // The text -9223372036854775807 is negated here as a signed 64-bit number;
        // -9223372036854775808 has a magnitude one above INT64_MAX, so it is negated as a Python
        // int below.
        if (magnitude <= static_cast<uint64_t>(INT64_MAX))
            return steal_or_raise(PyLong_FromLongLong(-static_cast<long long>(magnitude)));
        py::object positive = steal_or_raise(PyLong_FromUnsignedLongLong(magnitude));
        return steal_or_raise(PyNumber_Negative(positive.ptr()));
    }
    // Starts again from the whole text: int() accepts the plus sign cut off above, so only a minus
    // is removed.
    digits = decision.text;
    if (decision.negative) digits.remove_prefix(1);
    py::object value = call_with_text(python_objects().int_type, digits);
    if (!decision.negative) return value;
    return steal_or_raise(PyNumber_Negative(value.ptr()));
}

// A refused construction hands the text back, as the date-time evaluator does.
py::object datetime_value(const TypeDecision& decision) {
    if (auto value = build_datetime_value(decision.scan)) return std::move(*value);
    // This text lies inside the quotes, so a quoted input comes back without them.
    return decode_utf8(decision.text);
}

}  // namespace

py::object build_value(const TypeDecision& decision) {
    const PythonObjects& objects = python_objects();
    switch (decision.kind) {
        case ValueKind::none:
            return py::none();
        case ValueKind::single_char: {
            // Latin-1 maps a byte to the code point of the same number: a lone 0xE9 becomes
            // U+00E9, where strict UTF-8 decoding would raise.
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
            return build_uuid(decision.text);
        case ValueKind::ipv4:
            return build_ipv4_address(decision.text);
        case ValueKind::ipv6:
            return build_ipv6_address(decision.text);
        // These four kinds share a path because build_datetime_value picks the class again from
        // the scan.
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

// The decision only views the bytes of text, so they must stay alive until build_value returns.
py::object eval_type(std::string_view text) { return build_value(decide_type(text)); }

}  // namespace morvane
