// The ordered decision of eval_type, without Python: which kind of value a
// text denotes, with the parts needed to build it. The Python edge builds the
// object (eval_type) or only takes its class (eval_csv).
#pragma once
#include <cstdint>
#include <string_view>

#include "evaluation/datetime_scan.hpp"

namespace morvane {

enum class ValueKind : uint8_t {
    none,           // None: empty text, empty quotes, null word
    single_char,    // a one-byte text that is not a digit: str of the Latin-1 character
    small_integer,  // int built directly (magnitude up to 4294967294)
    big_integer,    // int() of the text (without its minus sign, then negated)
    decimal,        // Decimal() of the text (point texts longer than 18 bytes)
    real,           // float
    no_float,       // a point text of at most 18 bytes without a numeric prefix ("stod")
    float_range,    // such a text whose value is out of the double range ("stod")
    boolean,
    uuid,
    ipv4,
    ipv6,
    date,           // a date-time layout matched and its fields are valid
    time,
    datetime,
    datetime_ms,    // a datetime with a non-zero three-digit fraction
    text,           // the text itself as str (strict UTF-8)
};

struct TypeDecision {
    ValueKind kind = ValueKind::none;
    std::string_view text;     // the text evaluated: inside one pair of quotes, if any
    bool negative = false;     // small_integer, big_integer
    bool truth = false;        // boolean
    bool plain_decimal = false;  // decimal: digits and a point only, so Decimal() accepts it
    uint64_t magnitude = 0;    // small_integer; the byte of single_char
    double number = 0.0;       // real
    DateTimeScan scan;         // date, time, datetime, datetime_ms
};

// The decision procedure in its order: empty, single byte, one pair of
// quotes, number, booleans, null words, UUID, addresses, date-time layouts
// (8 to 38 bytes), text. Never fails; the float errors are kinds.
TypeDecision decide_type(std::string_view text) noexcept;

// The kind of a date-time scan that matched a layout (date, time, datetime
// or datetime_ms); text for a scan that matched none.
ValueKind datetime_kind(const DateTimeScan& scan) noexcept;

}  // namespace morvane
