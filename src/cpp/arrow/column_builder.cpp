#include "arrow/column_builder.hpp"

#include <cstring>

#include "arrow/table_schema.hpp"

namespace morvane {
namespace {

constexpr int64_t string_bytes_limit = INT32_MAX;

// The uuid extension is a field's metadata: the array is its storage,
// fixed_size_binary(16).
BuildStatus init_array(ArrowArray* array, const ColumnType& type) noexcept {
    ArrowSchema schema;
    ArrowSchemaInit(&schema);
    BuildStatus status = set_column_type(&schema, type);
    if (status == BuildStatus::ok) {
        status = status_of(ArrowArrayInitFromSchema(array, &schema, nullptr));
        if (status == BuildStatus::ok) {
            status = status_of(ArrowArrayStartAppending(array));
            if (status != BuildStatus::ok) ArrowArrayRelease(array);
        }
    }
    ArrowSchemaRelease(&schema);
    return status;
}

ArrowDecimal decimal_of(Int128 value, const ColumnType& type) noexcept {
    ArrowDecimal decimal;
    ArrowDecimalInit(&decimal, 128, type.precision, type.scale);
    // Two's complement, the low word first, as Arrow stores decimal128.
    const auto bits = static_cast<unsigned __int128>(value);
    uint8_t bytes[16];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    ArrowDecimalSetBytes(&decimal, bytes);
    return decimal;
}

// The bytes the data buffer of a string array holds so far.
int64_t string_bytes(ArrowArray* array) noexcept { return ArrowArrayBuffer(array, 2)->size_bytes; }

}  // namespace

ColumnBuilder::ColumnBuilder() noexcept {
    array_.release = nullptr;
    ArrowBufferInit(&scratch_);
}

ColumnBuilder::~ColumnBuilder() {
    drop();
    ArrowBufferReset(&scratch_);
}

void ColumnBuilder::drop() noexcept {
    if (array_.release != nullptr) ArrowArrayRelease(&array_);
    failed_ = BuildStatus::invalid;
}

BuildStatus ColumnBuilder::fail(BuildStatus status) noexcept {
    if (status != BuildStatus::ok && status != BuildStatus::refused) failed_ = status;
    return status;
}

BuildStatus ColumnBuilder::start(const ColumnType& type) noexcept {
    drop();
    type_ = type;
    const BuildStatus status = init_array(&array_, type);
    if (status != BuildStatus::ok) {
        array_.release = nullptr;
        return status;
    }
    failed_ = BuildStatus::ok;
    return status;
}

int64_t ColumnBuilder::length() const noexcept { return array_.release != nullptr ? array_.length : 0; }

BuildStatus ColumnBuilder::reserve(size_t rows, size_t text_bytes) noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    if (rows > static_cast<size_t>(INT64_MAX)) return fail(BuildStatus::too_large);
    BuildStatus status = status_of(ArrowArrayReserve(&array_, static_cast<int64_t>(rows)));
    if (status == BuildStatus::ok && type_.kind == ColumnKind::string && text_bytes != 0) {
        if (text_bytes > static_cast<size_t>(string_bytes_limit)) return fail(BuildStatus::too_large);
        status = status_of(ArrowBufferReserve(ArrowArrayBuffer(&array_, 2), static_cast<int64_t>(text_bytes)));
    }
    return fail(status);
}

BuildStatus ColumnBuilder::append_null() noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    return fail(status_of(ArrowArrayAppendNull(&array_, 1)));
}

BuildStatus ColumnBuilder::append_string(const CellValue& value) noexcept {
    // Valid UTF-8 goes in as it stands; anything else is made valid first.
    if (value.valid_utf8 && !value.latin1_byte) {
        if (string_bytes(&array_) + static_cast<int64_t>(value.text.size()) > string_bytes_limit)
            return fail(BuildStatus::too_large);
        return fail(status_of(ArrowArrayAppendString(
            &array_, ArrowStringView{value.text.data(), static_cast<int64_t>(value.text.size())})));
    }
    const size_t size = string_value_size(value);
    if (size > static_cast<size_t>(string_bytes_limit) ||
        string_bytes(&array_) + static_cast<int64_t>(size) > string_bytes_limit)
        return fail(BuildStatus::too_large);
    scratch_.size_bytes = 0;
    const BuildStatus reserved = status_of(ArrowBufferReserve(&scratch_, static_cast<int64_t>(size)));
    if (reserved != BuildStatus::ok) return fail(reserved);
    write_string_value(value, reinterpret_cast<char*>(scratch_.data));
    return fail(status_of(ArrowArrayAppendString(
        &array_, ArrowStringView{reinterpret_cast<const char*>(scratch_.data), static_cast<int64_t>(size)})));
}

BuildStatus ColumnBuilder::append(const CellValue& value) noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    if (value.status == ConvertStatus::refused) return BuildStatus::refused;
    if (value.status == ConvertStatus::null) return append_null();
    int code = 0;
    switch (type_.kind) {
        case ColumnKind::null: return BuildStatus::refused;
        case ColumnKind::int64:
        case ColumnKind::boolean:
        case ColumnKind::date32:
        case ColumnKind::time64_us:
        case ColumnKind::timestamp_us_utc: code = ArrowArrayAppendInt(&array_, value.integer); break;
        case ColumnKind::float64: code = ArrowArrayAppendDouble(&array_, value.real); break;
        case ColumnKind::decimal128: {
            const ArrowDecimal decimal = decimal_of(value.decimal, type_);
            code = ArrowArrayAppendDecimal(&array_, &decimal);
            break;
        }
        case ColumnKind::uuid:
            code = ArrowArrayAppendBytes(
                &array_, ArrowBufferView{{value.bytes.data()}, static_cast<int64_t>(value.bytes.size())});
            break;
        case ColumnKind::string: return append_string(value);
    }
    return fail(status_of(code));
}

BuildStatus ColumnBuilder::append_cell(std::string_view cell, const CellRules& rules) noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    return append(convert_cell(cell, type_, rules));
}

BuildStatus ColumnBuilder::finish(ArrowArray* out) noexcept {
    out->release = nullptr;
    if (failed_ != BuildStatus::ok) {
        const BuildStatus status = failed_;
        drop();
        return status;
    }
    BuildStatus status = status_of(ArrowArrayFinishBuildingDefault(&array_, nullptr));
    if (status == BuildStatus::ok)
        ArrowArrayMove(&array_, out);
    else
        drop();
    failed_ = BuildStatus::invalid;
    return status;
}

}  // namespace morvane
