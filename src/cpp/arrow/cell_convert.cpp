/*
 * Turns one cell's text into a value of a column type, with convert_cell choosing the converter.
 * Every converter but the string one starts from decide_type, makes kind none a null, refuses
 * kinds its type cannot hold and computes the value from the decision. Strings skip the full
 * decision: convert_to_string keeps a view into the cell, which string_value_size and
 * write_string_value later turn into UTF-8, so the cell's bytes must outlive the value.
 */
#include "arrow/cell_convert.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "arrow/column_facts.hpp"
#include "arrow/int_text.hpp"
#include "arrow/utf8_repair.hpp"
#include "evaluation/address_number.hpp"
#include "evaluation/type_decision.hpp"
#include "evaluation/utf8.hpp"
#include "common/constants.hpp"

namespace morvane {
namespace {

constexpr int64_t micros_per_second = 1000000;

CellValue null_value() noexcept {
    CellValue value;
    value.status = ConvertStatus::null;
    return value;
}

// A default CellValue already has the status refused.
CellValue refused() noexcept { return CellValue{}; }

CellValue integer_value(int64_t number) noexcept {
    CellValue value;
    value.status = ConvertStatus::value;
    value.integer = number;
    return value;
}

// The digits int() would read for a big integer: the sign is not a digit.
bool within_int_limit(std::string_view text, const CellRules& rules) noexcept {
    const IntText number = read_int_text(text);
    return within_digit_limit(number.digits, rules);
}

// An int cell's number, when eval_type gives one for it.
bool int_cell(const TypeDecision& decision, const CellRules& rules, IntText& number) noexcept {
    if (decision.kind == ValueKind::small_integer) {
        // A one-byte digit keeps its text as it is; the sign sits in the decision.
        number = IntText{};
        // The digits keep their default here, so callers must work from magnitude, as
        // convert_to_float64 does when fits_u64 is set.
        number.negative = decision.negative;
        number.fits_u64 = true;
        number.magnitude = decision.magnitude;
        return true;
    }
    // On false, number is left as it was, so a caller must not read it.
    if (decision.kind != ValueKind::big_integer || !within_int_limit(decision.text, rules)) return false;
    number = read_int_text(decision.text);
    return true;
}

// float() of an integer that needs more than 64 bits: the library's
// correctly rounded conversion of its significant digits, as Python rounds
// (to nearest, ties to even); refused when it overflows the double.
bool big_int_to_double(std::string_view text, double& result) noexcept {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
    while (i < text.size() && text[i] == '0') ++i;
    // Only digits after the sign and leading zeros count: -000123 leaves i at 4 and three
    // significant digits.
    const size_t significant = text.size() - i;
    // 10**309 exceeds the largest double.
    char buffer[320];
    // Refusing 310 digits or more also keeps the copy in bounds, since 309 and the terminator fit
    // the 320 bytes.
    if (significant > 309) return false;
    std::memcpy(buffer, text.data() + i, significant);
    // strtod needs a terminated string, which a view into the cell does not promise.
    buffer[significant] = '\0';
    // strtod sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const double value = std::strtod(buffer, nullptr);
    // The length test alone is not enough: 309 digits starting with 2 pass it, yet exceed the
    // largest double.
    if (errno == ERANGE) return false;
    // The digits were read without their sign, which is put back here; zero stays +0.0.
    result = negative && value != 0 ? -value : value;
    return true;
}

// A date-time cell's value, with the layout that read it.
CellValue dated_value(int64_t number, const DateTimeScan& scan) noexcept {
    CellValue value = integer_value(number);
    value.layout = scan.layout;
    return value;
}

// Any byte that is not a hex digit also gives 0, so callers must pass hex digits only.
uint8_t hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

}  // namespace

// The two fraction fields are alternatives and are never added: a non-zero millisecond wins,
// otherwise the microsecond counts. 01:02:03 with millisecond 4 gives 3723 * 1000000 + 4000 =
// 3723004000.
int64_t time_of_day_micros(const DateTimeParts& p) noexcept {
    const int64_t fraction = p.millisecond != 0 ? int64_t{p.millisecond} * 1000 : int64_t{p.microsecond};
    return ((int64_t{p.hour} * 60 + p.minute) * 60 + p.second) * micros_per_second + fraction;
}

// The offset is in minutes and is subtracted to reach UTC: 01:00 on 1970-01-01 at offset 60 gives
// 3600000000 - 3600000000 = 0. Instants before the epoch come out negative.
int64_t timestamp_micros(const DateTimeParts& p) noexcept {
    const int64_t days = days_from_civil(p.year, p.month, p.day);
    const int64_t offset = int64_t{p.offset} * 60 * micros_per_second;
    return days * 86400 * micros_per_second + time_of_day_micros(p) - offset;
}

CellValue convert_to_null(std::string_view cell) noexcept {
    return decide_type(cell).kind == ValueKind::none ? null_value() : refused();
}

CellValue convert_to_int64(std::string_view cell, const CellRules& rules) noexcept {
    const TypeDecision decision = decide_type(cell);
    if (decision.kind == ValueKind::none) return null_value();
    IntText number;
    // int_cell has to run first, because it fills the number that int_fits_int64 reads.
    if (!int_cell(decision, rules, number) || !int_fits_int64(number)) return refused();
    return integer_value(int_value(number));
}

CellValue convert_to_decimal128(std::string_view cell, uint8_t precision, uint8_t scale,
                                const CellRules& rules) noexcept {
    const TypeDecision decision = decide_type(cell);
    // The kinds that break go on to have their text read; the rest, no_float and float_range among
    // them, are refused.
    switch (decision.kind) {
        case ValueKind::none: return null_value();
        case ValueKind::small_integer:
        case ValueKind::real:
        case ValueKind::decimal: break;
        case ValueKind::big_integer:
            if (!within_int_limit(decision.text, rules)) return refused();
            break;
        default: return refused();
    }
    CellValue value;
    // The status becomes value only after the number fits; 12.50 at precision 4 and scale 2 is
    // stored as 1250.
    if (!decimal_unscaled(read_decimal_text(decision.text), precision, scale, value.decimal)) return refused();
    value.status = ConvertStatus::value;
    return value;
}

CellValue convert_to_float64(std::string_view cell, const CellRules& rules) noexcept {
    const TypeDecision decision = decide_type(cell);
    CellValue value;
    // Set ahead so that the paths below only fill in real; nulls and refusals return objects of
    // their own.
    value.status = ConvertStatus::value;
    switch (decision.kind) {
        case ValueKind::none: return null_value();
        case ValueKind::real: value.real = decision.number; return value;
        case ValueKind::small_integer:
        case ValueKind::big_integer: break;
        default: return refused();
    }
    IntText number;
    if (!int_cell(decision, rules, number)) return refused();
    if (number.fits_u64) {
        // The conversion rounds to nearest, ties to even, as float(int) does;
        // the int -0 is 0, whose float is +0.0.
        const double magnitude = static_cast<double>(number.magnitude);
        value.real = number.negative && number.magnitude != 0 ? -magnitude : magnitude;
        return value;
    }
    // Only integers too large for 64 bits come here; they are converted from their text, as number
    // has no usable magnitude for them.
    if (!big_int_to_double(decision.text, value.real)) return refused();
    return value;
}

CellValue convert_to_bool(std::string_view cell) noexcept {
    const TypeDecision decision = decide_type(cell);
    if (decision.kind == ValueKind::none) return null_value();
    if (decision.kind != ValueKind::boolean) return refused();
    return integer_value(decision.truth ? 1 : 0);
}

CellValue convert_to_uuid(std::string_view cell) noexcept {
    const TypeDecision decision = decide_type(cell);
    if (decision.kind == ValueKind::none) return null_value();
    if (decision.kind != ValueKind::uuid) return refused();
    const HexDigits128 digits = uuid_hex_digits(decision.text);
    CellValue value;
    value.status = ConvertStatus::value;
    // Each byte takes two digits, the high half first: 3f gives 3 << 4 | 15 = 63. Sixteen bytes
    // use digits 0 to 31.
    for (size_t i = 0; i < value.bytes.size(); ++i)
        value.bytes[i] = static_cast<uint8_t>(hex_value(digits[2 * i]) << 4 | hex_value(digits[2 * i + 1]));
    return value;
}

CellValue convert_to_date32(std::string_view cell) noexcept {
    const TypeDecision decision = decide_type(cell);
    if (decision.kind == ValueKind::none) return null_value();
    if (decision.kind != ValueKind::date) return refused();
    const DateTimeParts& p = decision.scan.parts;
    // 1970-01-01 gives 0 and 1969-12-31 gives -1.
    return dated_value(days_from_civil(p.year, p.month, p.day), decision.scan);
}

CellValue convert_to_time64_us(std::string_view cell) noexcept {
    const TypeDecision decision = decide_type(cell);
    if (decision.kind == ValueKind::none) return null_value();
    // time64 has no offset to keep: only times at UTC fit.
    if (decision.kind != ValueKind::time || decision.scan.parts.offset != 0) return refused();
    return dated_value(time_of_day_micros(decision.scan.parts), decision.scan);
}

CellValue convert_to_timestamp_us(std::string_view cell) noexcept {
    const TypeDecision decision = decide_type(cell);
    if (decision.kind == ValueKind::none) return null_value();
    // Both kinds share one path, since time_of_day_micros picks the fraction that is set.
    if (decision.kind != ValueKind::datetime && decision.kind != ValueKind::datetime_ms) return refused();
    return dated_value(timestamp_micros(decision.scan.parts), decision.scan);
}

CellValue convert_to_string(std::string_view cell) noexcept {
    // The decision's None and text without the rest of it: None is an empty
    // text inside the quotes or a null word (which no earlier rule takes),
    // and the text is the one inside the quotes.
    const std::string_view text = unquoted(cell);
    if (text.empty() || is_null_token(text)) return null_value();
    CellValue value;
    value.status = ConvertStatus::value;
    value.text = text;
    // A one-byte text is a character of its own (Latin-1), whatever it is.
    value.latin1_byte = text.size() == 1;
    // A lone byte from 0x80 up is never valid UTF-8, so the Latin-1 case must be settled first or
    // the character would be marked for repair.
    value.valid_utf8 = value.latin1_byte || is_valid_utf8(text);
    return value;
}

CellValue convert_cell(std::string_view cell, const ColumnType& type, const CellRules& rules) noexcept {
    switch (type.kind) {
        case ColumnKind::null: return convert_to_null(cell);
        case ColumnKind::int64: return convert_to_int64(cell, rules);
        case ColumnKind::decimal128: return convert_to_decimal128(cell, type.precision, type.scale, rules);
        case ColumnKind::float64: return convert_to_float64(cell, rules);
        case ColumnKind::boolean: return convert_to_bool(cell);
        case ColumnKind::uuid: return convert_to_uuid(cell);
        case ColumnKind::date32: return convert_to_date32(cell);
        case ColumnKind::time64_us: return convert_to_time64_us(cell);
        case ColumnKind::timestamp_us_utc: return convert_to_timestamp_us(cell);
        case ColumnKind::string: return convert_to_string(cell);
    }
    // Reached only if kind holds a value outside the cases above.
    return refused();
}

// Must take the same branches as write_string_value, because the caller sizes the output by this
// result. Meant for values convert_to_string accepted: the Latin-1 branch reads the first byte of
// text.
size_t string_value_size(const CellValue& value) noexcept {
    if (value.latin1_byte) return static_cast<unsigned char>(value.text[0]) < 0x80 ? 1 : 2;
    return value.valid_utf8 ? value.text.size() : repaired_utf8_size(value.text);
}

size_t write_string_value(const CellValue& value, char* out) noexcept {
    if (value.latin1_byte) {
        const auto byte = static_cast<unsigned char>(value.text[0]);
        if (byte < 0x80) {
            out[0] = static_cast<char>(byte);
            return 1;
        }
        // Code points 0x80 to 0xFF take two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
        // 0x29 = 0xA9.
        out[0] = static_cast<char>(0xC0 | (byte >> 6));
        out[1] = static_cast<char>(0x80 | (byte & 0x3F));
        return 2;
    }
    if (!value.valid_utf8) return write_repaired_utf8(value.text, out);
    std::memcpy(out, value.text.data(), value.text.size());
    return value.text.size();
}

}  // namespace morvane
