// The value of one cell in a column type: exactly what eval_type gives for
// the cell, moved into the type, without Python. A cell eval_type makes None
// of is a null in every type; a cell the type cannot hold is refused (the
// caller names the line, column and text when the user forced the type).
//
// What each type takes (every other non-null cell is refused):
//   int64          int cells within int64
//   decimal128     int, float and Decimal cells, by their text as
//                  decimal.Decimal(text) reads it (never by the double), when
//                  no non-zero digit falls beyond the scale and the value has
//                  at most `precision` digits
//   float64        int cells as float(int) gives them (correctly rounded,
//                  refused beyond the double's range), float cells as the very
//                  double eval_type gives; Decimal cells are refused, since a
//                  double would not hold their digits
//   bool           bool cells
//   uuid           UUID cells: their 16 bytes, most significant first
//   date32         date cells: days since 1970-01-01
//   time64[us]     time cells of offset zero: microseconds since midnight
//   timestamp[us, UTC]  datetime and datetime_ms cells: microseconds since the
//                  epoch of their instant (the offset taken off)
//   string         every cell: the text eval_type returns as str when no
//                  rule matches (inside one pair of quotes; a one-byte text is
//                  a Latin-1 character), bytes that are not UTF-8 replaced
//                  as bytes.decode("utf-8", "replace") replaces them
//   null           nothing but nulls
// int cells count their digits against int()'s limit as eval_type does: a
// text int() refuses is refused here too.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "arrow/column_type.hpp"
#include "arrow/decimal_text.hpp"
#include "evaluation/cell_class.hpp"
#include "evaluation/datetime_scan.hpp"

namespace morvane {

// clang-format off
enum class ConvertStatus : uint8_t { value, null, refused };
// clang-format on

struct CellValue {
    ConvertStatus status = ConvertStatus::refused;
    int64_t integer = 0;   // int64; bool (0, 1); date32 days; time64 and timestamp microseconds
    double real = 0.0;     // float64
    Int128 decimal = 0;    // decimal128: the unscaled value
    std::array<uint8_t, 16> bytes{};  // uuid
    std::string_view text;  // string: the bytes to write, as they stand in the cell
    bool latin1_byte = false;  // string: text is one byte, a Latin-1 character
    bool valid_utf8 = true;    // string: text needs no repair
    uint8_t layout = no_layout;  // date32, time64, timestamp: the date-time layout that read the cell
};

CellValue convert_to_null(std::string_view cell) noexcept;
CellValue convert_to_int64(std::string_view cell, const CellRules& rules) noexcept;
CellValue convert_to_decimal128(std::string_view cell, uint8_t precision, uint8_t scale,
                                const CellRules& rules) noexcept;
CellValue convert_to_float64(std::string_view cell, const CellRules& rules) noexcept;
CellValue convert_to_bool(std::string_view cell) noexcept;
CellValue convert_to_uuid(std::string_view cell) noexcept;
CellValue convert_to_date32(std::string_view cell) noexcept;
CellValue convert_to_time64_us(std::string_view cell) noexcept;
CellValue convert_to_timestamp_us(std::string_view cell) noexcept;
CellValue convert_to_string(std::string_view cell) noexcept;

// The converter of the type.
CellValue convert_cell(std::string_view cell, const ColumnType& type, const CellRules& rules) noexcept;

// A string value's UTF-8 bytes: their size, and written to `out` (which holds
// that many); the size is at most three times the text's.
size_t string_value_size(const CellValue& value) noexcept;
size_t write_string_value(const CellValue& value, char* out) noexcept;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (always inlined: the fast paths of date columns make one a cell).
__attribute__((always_inline)) inline int64_t days_from_civil(int64_t year, unsigned month, unsigned day) noexcept {
    // Years counted from March, so that the leap day ends a year.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// Microseconds since midnight of a time's parts (its offset left aside), and
// since the epoch of a date-time's instant (its offset taken off).
int64_t time_of_day_micros(const DateTimeParts& parts) noexcept;
int64_t timestamp_micros(const DateTimeParts& parts) noexcept;

}  // namespace morvane
