/*
 * Translates between a column type and its written name, in both directions. The plain kinds share
 * one table that is searched by kind for writing and by name for reading, so an entry serves both.
 * Only decimal128 is built and taken apart by hand, because its name carries two numbers.
 */
#include "arrow/column_type.hpp"

#include <cstring>

#include "common/bytes.hpp"

namespace morvane {
namespace {

struct NamedKind {
    std::string_view name;
    ColumnKind kind;
};

// clang-format off
constexpr NamedKind plain_names[] = {
    {"null", ColumnKind::null},
    {"int64", ColumnKind::int64},
    {"float64", ColumnKind::float64},
    {"bool", ColumnKind::boolean},
    {"uuid", ColumnKind::uuid},
    {"date32", ColumnKind::date32},
    {"time64[us]", ColumnKind::time64_us},
    {"timestamp[us, tz=UTC]", ColumnKind::timestamp_us_utc},
    {"string", ColumnKind::string},
};
// clang-format on

size_t write_number(unsigned value, char* out) noexcept {
    // Digits come out last first and are then reversed: 38 is stored as '8', '3' and written as
    // "38". Precision and scale are uint8_t, so three digits are the most that can occur.
    char digits[4];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < sizeof digits);
    for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

// One to two digits, the whole text.
bool read_small_number(std::string_view text, uint8_t& value) noexcept {
    // Two digits at most keep the number to 99, so the cast to uint8_t below loses nothing.
    if (text.empty() || text.size() > 2) return false;
    unsigned number = 0;
    for (const char c : text) {
        if (!is_digit(static_cast<unsigned char>(c))) return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    value = static_cast<uint8_t>(number);
    return true;
}

}  // namespace

// No terminating zero is written, so the caller must use the returned length. A kind missing from
// the table gives 0.
size_t column_type_name(const ColumnType& type, char (&out)[32]) noexcept {
    if (type.kind == ColumnKind::decimal128) {
        size_t n = 0;
        std::memcpy(out, "decimal128(", 11);
        n += 11;
        n += write_number(type.precision, out + n);
        out[n++] = ',';
        out[n++] = ' ';
        n += write_number(type.scale, out + n);
        out[n++] = ')';
        return n;
    }
    for (const NamedKind& named : plain_names) {
        if (named.kind == type.kind) {
            std::memcpy(out, named.name.data(), named.name.size());
            return named.name.size();
        }
    }
    return 0;
}

// `type` is assigned only on success and keeps its old value when false is returned.
bool parse_column_type(std::string_view name, ColumnType& type) noexcept {
    for (const NamedKind& named : plain_names) {
        if (named.name == name) {
            type = ColumnType{named.kind, 0, 0};
            return true;
        }
    }
    constexpr std::string_view head = "decimal128(";
    // The four bytes after the head are the shortest possible rest, as in "1,0)".
    if (name.size() < head.size() + 4 || name.substr(0, head.size()) != head || name.back() != ')') return false;
    const std::string_view inside = name.substr(head.size(), name.size() - head.size() - 1);
    const size_t comma = inside.find(',');
    if (comma == std::string_view::npos) return false;
    std::string_view scale_text = inside.substr(comma + 1);
    // Drops a single blank; a second one stays in the text and fails the digit check.
    if (!scale_text.empty() && scale_text[0] == ' ') scale_text.remove_prefix(1);
    uint8_t precision = 0, scale = 0;
    if (!read_small_number(inside.substr(0, comma), precision) || !read_small_number(scale_text, scale)) return false;
    // The scale may equal the precision: "decimal128(2, 2)" is accepted, "decimal128(2, 3)" is
    // not.
    if (precision < 1 || precision > max_decimal_precision || scale > precision) return false;
    type = decimal_type(precision, scale);
    return true;
}

}  // namespace morvane
