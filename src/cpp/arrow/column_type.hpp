// The column types of typed loading: what a column of a CSV file becomes in
// Arrow memory, decided from its cells (column_verdict.hpp) or given by the
// user.
#pragma once
#include <cstdint>
#include <string_view>

namespace morvane {

enum class ColumnKind : uint8_t {
    null,        // no non-null cell
    int64,
    decimal128,  // decimal128(precision, scale)
    float64,
    boolean,
    uuid,        // the canonical extension type arrow.uuid on fixed_size_binary(16)
    date32,      // days since 1970-01-01
    time64_us,   // microseconds since midnight
    timestamp_us_utc,  // microseconds since the epoch, the instant in UTC
    string,      // utf8, 32-bit offsets: one batch of a column holds at most 2 GiB of text
};

inline constexpr uint8_t max_decimal_precision = 38;

struct ColumnType {
    ColumnKind kind = ColumnKind::string;
    uint8_t precision = 0;  // decimal128 only: 1 to 38
    uint8_t scale = 0;      // decimal128 only: 0 to precision

    friend bool operator==(const ColumnType& a, const ColumnType& b) noexcept {
        return a.kind == b.kind && a.precision == b.precision && a.scale == b.scale;
    }
    friend bool operator!=(const ColumnType& a, const ColumnType& b) noexcept { return !(a == b); }
};

inline constexpr ColumnType decimal_type(uint8_t precision, uint8_t scale) noexcept {
    return ColumnType{ColumnKind::decimal128, precision, scale};
}

// The type's name as users write it: "int64", "decimal128(10, 2)",
// "timestamp[us, tz=UTC]". At most 24 bytes; written into `out`, whose
// length is returned.
size_t column_type_name(const ColumnType& type, char (&out)[32]) noexcept;

// The type of such a name (the names column_type_name writes; decimal128 with
// or without the blank after the comma); false for anything else, and for a
// decimal whose precision is not 1 to 38 or whose scale exceeds it.
bool parse_column_type(std::string_view name, ColumnType& type) noexcept;

}  // namespace morvane
