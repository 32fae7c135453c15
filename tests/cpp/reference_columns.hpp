// The slow references of typed loading's fast paths, shared by the unit
// tests and the fuzz targets. A built column: each cell through the exact
// converter alone (convert_cell), appended with nanoarrow's own appenders one
// value at a time; ColumnBuilder (fast paths, values written straight into
// buffers made once per batch) must give the same rows, nulls, refusals and
// values. A column's facts: each cell's text read in full; note (plain
// numbers in one short pass, times by their layout) must give the same.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nanoarrow/nanoarrow.h>

#include "arrow/cell_convert.hpp"
#include "arrow/column_builder.hpp"
#include "arrow/column_facts.hpp"
#include "arrow/int_text.hpp"
#include "arrow/table_schema.hpp"
#include "evaluation/type_decision.hpp"

namespace reference {

struct BuiltColumn {
    ArrowArray array{};
    std::vector<morvane::BuildStatus> statuses;  // one per cell
    morvane::BuildStatus finished = morvane::BuildStatus::invalid;
};

inline int append_value(ArrowArray* array, const morvane::ColumnType& type, const morvane::CellValue& value) {
    using morvane::ColumnKind;
    switch (type.kind) {
        case ColumnKind::null: return EINVAL;
        case ColumnKind::int64:
        case ColumnKind::boolean:
        case ColumnKind::date32:
        case ColumnKind::time64_us:
        case ColumnKind::timestamp_us_utc: return ArrowArrayAppendInt(array, value.integer);
        case ColumnKind::float64: return ArrowArrayAppendDouble(array, value.real);
        case ColumnKind::decimal128: {
            ArrowDecimal decimal;
            ArrowDecimalInit(&decimal, 128, type.precision, type.scale);
            const auto bits = static_cast<unsigned __int128>(value.decimal);
            uint8_t bytes[16];
            for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
            ArrowDecimalSetBytes(&decimal, bytes);
            return ArrowArrayAppendDecimal(array, &decimal);
        }
        case ColumnKind::uuid:
            return ArrowArrayAppendBytes(array, ArrowBufferView{{value.bytes.data()}, 16});
        case ColumnKind::string: {
            std::string text(morvane::string_value_size(value), '\0');
            morvane::write_string_value(value, text.data());
            return ArrowArrayAppendString(array, ArrowStringView{text.data(), static_cast<int64_t>(text.size())});
        }
    }
    return EINVAL;
}

// The column of these cells by the exact converters and nanoarrow's appends.
inline BuiltColumn slow_column(const morvane::ColumnType& type, const std::vector<std::string>& cells,
                               const morvane::CellRules& rules) {
    BuiltColumn built;
    ArrowSchema schema;
    ArrowSchemaInit(&schema);
    morvane::set_column_type(&schema, type);
    ArrowArrayInitFromSchema(&built.array, &schema, nullptr);
    ArrowSchemaRelease(&schema);
    ArrowArrayStartAppending(&built.array);
    for (const std::string& cell : cells) {
        const morvane::CellValue value = morvane::convert_cell(cell, type, rules);
        if (value.status == morvane::ConvertStatus::refused) {
            built.statuses.push_back(morvane::BuildStatus::refused);
            continue;
        }
        const int code = value.status == morvane::ConvertStatus::null ? ArrowArrayAppendNull(&built.array, 1)
                                                                      : append_value(&built.array, type, value);
        built.statuses.push_back(morvane::status_of(code));
    }
    built.finished = morvane::status_of(ArrowArrayFinishBuildingDefault(&built.array, nullptr));
    return built;
}

// The same cells through ColumnBuilder::append_cell, with room reserved for
// `reserved` rows (fewer than the cells make it grow). Every other cell is
// given inside a longer text, as a line holds it, so that the vector tests
// that read past a cell's end take it too.
inline BuiltColumn fast_column(const morvane::ColumnType& type, const std::vector<std::string>& cells,
                               const morvane::CellRules& rules, size_t reserved) {
    BuiltColumn built;
    morvane::ColumnBuilder builder;
    builder.start(type);
    builder.reserve(reserved, reserved * 4);
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string& cell = cells[i];
        if (i % 2 == 0) {
            built.statuses.push_back(builder.append_cell(cell, rules));
            continue;
        }
        const std::string line = cell + (i % 4 == 1 ? std::string(64, '\xff') : std::string(64, ','));
        built.statuses.push_back(
            builder.append_cell(std::string_view(line.data(), cell.size()), line.data() + line.size(), rules));
    }
    built.finished = builder.finish(&built.array);
    return built;
}

inline bool valid_at(const ArrowArray& array, int64_t row) {
    const auto* validity = static_cast<const uint8_t*>(array.buffers[0]);
    return validity == nullptr || ((validity[row / 8] >> (row % 8)) & 1) != 0;
}

// The bytes of row `row`'s value: a bit, a fixed-width slot or a string.
inline std::string value_bytes(const ArrowArray& array, const morvane::ColumnType& type, int64_t row) {
    using morvane::ColumnKind;
    const auto* values = static_cast<const char*>(array.buffers[1]);
    switch (type.kind) {
        case ColumnKind::null: return {};
        case ColumnKind::boolean: return ((values[row / 8] >> (row % 8)) & 1) != 0 ? "1" : "0";
        case ColumnKind::date32: return std::string(values + 4 * row, 4);
        case ColumnKind::int64:
        case ColumnKind::float64:
        case ColumnKind::time64_us:
        case ColumnKind::timestamp_us_utc: return std::string(values + 8 * row, 8);
        case ColumnKind::decimal128:
        case ColumnKind::uuid: return std::string(values + 16 * row, 16);
        case ColumnKind::string: {
            int32_t offsets[2];
            std::memcpy(offsets, values + 4 * row, sizeof offsets);
            return std::string(static_cast<const char*>(array.buffers[2]) + offsets[0],
                               static_cast<size_t>(offsets[1] - offsets[0]));
        }
    }
    return {};
}

// Both columns made every append and the finish alike, and hold the same
// rows, nulls and values (a null row's value is not compared).
inline bool same_column(const morvane::ColumnType& type, BuiltColumn& fast, BuiltColumn& slow) {
    bool same = fast.statuses == slow.statuses && fast.finished == slow.finished;
    if (same && fast.finished == morvane::BuildStatus::ok) {
        same = fast.array.length == slow.array.length && fast.array.null_count == slow.array.null_count &&
               fast.array.n_buffers == slow.array.n_buffers;
        for (int64_t row = 0; same && row < fast.array.length; ++row) {
            same = valid_at(fast.array, row) == valid_at(slow.array, row);
            if (same && valid_at(fast.array, row))
                same = value_bytes(fast.array, type, row) == value_bytes(slow.array, type, row);
        }
    }
    if (fast.array.release != nullptr) ArrowArrayRelease(&fast.array);
    if (slow.array.release != nullptr) ArrowArrayRelease(&slow.array);
    return same;
}

// The column of these cells built both ways agrees, for every reservation
// from none to all of the rows.
inline bool fast_column_matches(const morvane::ColumnType& type, const std::vector<std::string>& cells,
                                const morvane::CellRules& rules = morvane::CellRules{}) {
    for (const size_t reserved : {size_t{0}, size_t{1}, cells.size()}) {
        BuiltColumn fast = fast_column(type, cells, rules, reserved);
        BuiltColumn slow = slow_column(type, cells, rules);
        if (!same_column(type, fast, slow)) return false;
    }
    return true;
}

// The facts of a cell read the slow way: every int by read_int_text, every
// float and Decimal by read_decimal_text, every time by the whole decision.
inline void note_slowly(morvane::ColumnFacts& facts, std::string_view cell, morvane::CellClass cls) {
    using namespace morvane;
    ++facts.counts[static_cast<size_t>(cls)];
    const std::string_view text = unquoted(cell);
    if (cls == CellClass::int_value) {
        const IntText number = read_int_text(text);
        if (!int_fits_int64(number)) facts.ints_fit_int64 = false;
        if (!number.fits_u64 || number.magnitude > double_exact_limit) facts.ints_exact_in_double = false;
        const auto digits = static_cast<uint32_t>(std::min<uint64_t>(number.significant, 0xFFFFFFFFu));
        facts.int_max_digits = std::max(facts.int_max_digits, digits);
        facts.max_integer_digits = std::max(facts.max_integer_digits, digits);
    } else if (cls == CellClass::float_value || cls == CellClass::decimal_value) {
        const DecimalText number = read_decimal_text(text);
        if (!number.readable) {
            facts.numbers_read_as_decimals = false;
        } else {
            facts.max_integer_digits = std::max(facts.max_integer_digits, decimal_integer_digits(number));
            facts.max_scale = std::max(facts.max_scale, decimal_scale(number));
        }
    } else if (cls == CellClass::time_value) {
        const TypeDecision decision = decide_type(cell);
        if (decision.kind != ValueKind::time || decision.scan.parts.offset != 0) facts.times_at_utc = false;
    }
}

// Every kind a column can be built in, with decimals of the edge
// precisions and scales (the widest, every digit after the point, one digit).
inline const morvane::ColumnType column_types[] = {
    {morvane::ColumnKind::null, 0, 0},
    {morvane::ColumnKind::int64, 0, 0},
    {morvane::ColumnKind::float64, 0, 0},
    morvane::decimal_type(38, 0),
    morvane::decimal_type(38, 2),
    morvane::decimal_type(38, 10),
    morvane::decimal_type(38, 17),
    morvane::decimal_type(18, 17),
    morvane::decimal_type(12, 3),
    morvane::decimal_type(5, 2),
    morvane::decimal_type(5, 5),
    morvane::decimal_type(1, 0),
    {morvane::ColumnKind::boolean, 0, 0},
    {morvane::ColumnKind::uuid, 0, 0},
    {morvane::ColumnKind::date32, 0, 0},
    {morvane::ColumnKind::time64_us, 0, 0},
    {morvane::ColumnKind::timestamp_us_utc, 0, 0},
    {morvane::ColumnKind::string, 0, 0},
};

inline std::string type_name(const morvane::ColumnType& type) {
    char name[32];
    return std::string(name, morvane::column_type_name(type, name));
}

inline bool same_facts(const morvane::ColumnFacts& a, const morvane::ColumnFacts& b) {
    return a.counts == b.counts && a.ints_fit_int64 == b.ints_fit_int64 &&
           a.ints_exact_in_double == b.ints_exact_in_double && a.int_max_digits == b.int_max_digits &&
           a.numbers_read_as_decimals == b.numbers_read_as_decimals && a.max_integer_digits == b.max_integer_digits &&
           a.max_scale == b.max_scale && a.times_at_utc == b.times_at_utc;
}

}  // namespace reference
