#include "arrow/column_builder.hpp"

#include <algorithm>
#include <cstring>

#include "arrow/cell_fast_paths.hpp"
#include "arrow/column_facts.hpp"
#include "arrow/table_schema.hpp"
#include "evaluation/type_decision.hpp"

namespace morvane {
namespace {

constexpr int64_t string_bytes_limit = INT32_MAX;
constexpr int64_t least_capacity = 64;

// The array of the type, empty: its buffers are moved in when it is finished.
// The uuid extension is a field's metadata: the array is its storage,
// fixed_size_binary(16).
BuildStatus init_array(ArrowArray* array, const ColumnType& type) noexcept {
    ArrowSchema schema;
    ArrowSchemaInit(&schema);
    BuildStatus status = set_column_type(&schema, type);
    if (status == BuildStatus::ok) status = status_of(ArrowArrayInitFromSchema(array, &schema, nullptr));
    ArrowSchemaRelease(&schema);
    return status;
}

size_t value_width(ColumnKind kind) noexcept {
    switch (kind) {
        case ColumnKind::null:
        case ColumnKind::boolean: return 0;
        case ColumnKind::date32:
        case ColumnKind::string: return 4;  // the offsets
        case ColumnKind::int64:
        case ColumnKind::float64:
        case ColumnKind::time64_us:
        case ColumnKind::timestamp_us_utc: return 8;
        case ColumnKind::decimal128:
        case ColumnKind::uuid: return 16;
    }
    return 0;
}

int64_t bitmap_bytes(int64_t bits) noexcept { return (bits + 7) / 8; }

// Grows a buffer to `bytes`, the new bytes set to `fill`.
BuildStatus resize_filled(ArrowBuffer& buffer, int64_t bytes, uint8_t fill) noexcept {
    const int64_t old = buffer.size_bytes;
    if (bytes <= old) return BuildStatus::ok;
    if (ArrowBufferReserve(&buffer, bytes - old) != 0) return BuildStatus::out_of_memory;
    std::memset(buffer.data + old, fill, static_cast<size_t>(bytes - old));
    buffer.size_bytes = bytes;
    return BuildStatus::ok;
}

// Two's complement, the least significant byte first, as Arrow stores decimal128.
void store_decimal(uint8_t (&out)[16], Int128 value) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, &value, sizeof out);  // the machine's own order
#else
    const auto bits = static_cast<unsigned __int128>(value);
    for (size_t i = 0; i < sizeof out; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
#endif
}

// The value of a date-time cell in a column of `kind`, from its parts; false
// when the kind of the scan does not belong in the column.
bool datetime_value(ColumnKind kind, const DateTimeScan& scan, int64_t& value) noexcept {
    const DateTimeParts& p = scan.parts;
    switch (kind) {
        case ColumnKind::date32:
            if (scan.kind != DateTimeKind::date) return false;
            value = days_from_civil(p.year, p.month, p.day);
            return true;
        case ColumnKind::time64_us:
            if (scan.kind != DateTimeKind::time || p.offset != 0) return false;
            value = time_of_day_micros(p);
            return true;
        case ColumnKind::timestamp_us_utc:
            if (scan.kind != DateTimeKind::datetime) return false;
            value = timestamp_micros(p);
            return true;
        default: return false;
    }
}

}  // namespace

ColumnBuilder::ColumnBuilder() noexcept {
    ArrowBufferInit(&validity_);
    ArrowBufferInit(&values_);
    ArrowBufferInit(&text_);
    ArrowBufferInit(&scratch_);
}

ColumnBuilder::~ColumnBuilder() {
    drop();
    ArrowBufferReset(&scratch_);
}

void ColumnBuilder::drop() noexcept {
    ArrowBufferReset(&validity_);
    ArrowBufferReset(&values_);
    ArrowBufferReset(&text_);
    rows_ = nulls_ = capacity_ = 0;
    failed_ = BuildStatus::invalid;
}

BuildStatus ColumnBuilder::fail(BuildStatus status) noexcept {
    if (status != BuildStatus::ok && status != BuildStatus::refused) failed_ = status;
    return status;
}

BuildStatus ColumnBuilder::start(const ColumnType& type) noexcept {
    drop();
    if (type != type_) layout_ = no_layout;
    type_ = type;
    width_ = value_width(type.kind);
    failed_ = BuildStatus::ok;
    if (type.kind == ColumnKind::string) {
        const int32_t zero = 0;
        if (ArrowBufferAppend(&values_, &zero, sizeof zero) != 0) return fail(BuildStatus::out_of_memory);
    }
    return BuildStatus::ok;
}

BuildStatus ColumnBuilder::grow(size_t rows) noexcept {
    if (rows > static_cast<size_t>(INT64_MAX / 32) - static_cast<size_t>(rows_)) return fail(BuildStatus::too_large);
    const int64_t needed = rows_ + static_cast<int64_t>(rows);
    if (needed <= capacity_) return BuildStatus::ok;
    // Past a reservation, by half again: a batch rarely outgrows the rows reserved for it.
    const int64_t capacity = std::max({needed, capacity_ + capacity_ / 2, least_capacity});
    BuildStatus status = resize_filled(validity_, bitmap_bytes(capacity), 0xFF);
    if (status == BuildStatus::ok) {
        if (type_.kind == ColumnKind::boolean) {
            status = resize_filled(values_, bitmap_bytes(capacity), 0);
        } else if (width_ != 0) {
            // Offsets have one more entry than rows (the first is written at the start).
            const int64_t entries = type_.kind == ColumnKind::string ? capacity + 1 : capacity;
            const int64_t bytes = entries * static_cast<int64_t>(width_);
            if (ArrowBufferReserve(&values_, bytes - values_.size_bytes) != 0) status = BuildStatus::out_of_memory;
        }
    }
    if (status != BuildStatus::ok) return fail(status);
    capacity_ = capacity;
    return BuildStatus::ok;
}

BuildStatus ColumnBuilder::grow_text(size_t bytes) noexcept {
    const int64_t used = text_.size_bytes;
    if (bytes > static_cast<size_t>(string_bytes_limit) || used + static_cast<int64_t>(bytes) > string_bytes_limit)
        return fail(BuildStatus::too_large);
    const int64_t needed = used + static_cast<int64_t>(bytes);
    if (needed <= text_.capacity_bytes) return BuildStatus::ok;
    const int64_t capacity = std::min(std::max(needed, text_.capacity_bytes + text_.capacity_bytes / 2), string_bytes_limit);
    if (ArrowBufferReserve(&text_, capacity - used) != 0) return fail(BuildStatus::out_of_memory);
    return BuildStatus::ok;
}

BuildStatus ColumnBuilder::reserve(size_t rows, size_t text_bytes) noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    const BuildStatus status = grow(rows);
    if (status != BuildStatus::ok || type_.kind != ColumnKind::string || text_bytes == 0) return status;
    return grow_text(text_bytes);
}

// The next row's value of the column's width, 4, 8 or 16 bytes (the caller
// has made room for it). A width known here makes the copy one store.
template <size_t Width>
void ColumnBuilder::put_value(const void* value) noexcept {
    std::memcpy(values_.data + static_cast<size_t>(rows_) * Width, value, Width);
    ++rows_;
}

// The end of the next row's string, after the offsets' first entry.
void ColumnBuilder::put_offset() noexcept {
    const auto end = static_cast<int32_t>(text_.size_bytes);
    std::memcpy(values_.data + static_cast<size_t>(rows_ + 1) * sizeof end, &end, sizeof end);
    ++rows_;
}

void ColumnBuilder::put_bit(bool truth) noexcept {
    if (truth) values_.data[rows_ / 8] |= static_cast<uint8_t>(1u << (rows_ % 8));
    ++rows_;
}

BuildStatus ColumnBuilder::put_null() noexcept {
    if (room_for_row() != BuildStatus::ok) return failed_;
    validity_.data[rows_ / 8] &= static_cast<uint8_t>(~(1u << (rows_ % 8)));
    ++nulls_;
    switch (type_.kind) {
        case ColumnKind::null:
        case ColumnKind::boolean: ++rows_; break;
        case ColumnKind::string: put_offset(); break;
        default: {
            const uint8_t zeros[16] = {};
            if (width_ == 4)
                put_value<4>(zeros);
            else if (width_ == 8)
                put_value<8>(zeros);
            else
                put_value<16>(zeros);
            break;
        }
    }
    return BuildStatus::ok;
}

// The bytes of a string value, then its end offset.
BuildStatus ColumnBuilder::put_text(const char* text, size_t size) noexcept {
    if (room_for_row() != BuildStatus::ok) return failed_;
    if (static_cast<int64_t>(size) > text_.capacity_bytes - text_.size_bytes && grow_text(size) != BuildStatus::ok)
        return failed_;
    if (size != 0) std::memcpy(text_.data + text_.size_bytes, text, size);
    text_.size_bytes += static_cast<int64_t>(size);
    put_offset();
    return BuildStatus::ok;
}

BuildStatus ColumnBuilder::put_text(std::string_view cell, const char* readable_end) noexcept {
    // A short cell that 16 bytes past its start can be read, into a buffer
    // with 16 bytes to spare: one fixed copy in place of a call to memcpy
    // (the bytes past the cell are overwritten by the next).
    constexpr size_t block = 16;
    const size_t size = cell.size();
    if (size > block || readable_end - cell.data() < static_cast<ptrdiff_t>(block) ||
        text_.capacity_bytes - text_.size_bytes < static_cast<int64_t>(block) || room_for_row() != BuildStatus::ok)
        return put_text(cell.data(), size);
    std::memcpy(text_.data + text_.size_bytes, cell.data(), block);
    text_.size_bytes += static_cast<int64_t>(size);
    put_offset();
    return BuildStatus::ok;
}

BuildStatus ColumnBuilder::append_null() noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    return put_null();
}

BuildStatus ColumnBuilder::put_string(const CellValue& value) noexcept {
    // Valid UTF-8 goes in as it stands; anything else is made valid first.
    if (value.valid_utf8 && !value.latin1_byte) return put_text(value.text.data(), value.text.size());
    const size_t size = string_value_size(value);
    if (size > static_cast<size_t>(string_bytes_limit)) return fail(BuildStatus::too_large);
    scratch_.size_bytes = 0;
    if (ArrowBufferReserve(&scratch_, static_cast<int64_t>(size)) != 0) return fail(BuildStatus::out_of_memory);
    write_string_value(value, reinterpret_cast<char*>(scratch_.data));
    return put_text(reinterpret_cast<const char*>(scratch_.data), size);
}

BuildStatus ColumnBuilder::append(const CellValue& value) noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    if (value.status == ConvertStatus::refused) return BuildStatus::refused;
    if (value.status == ConvertStatus::null) return put_null();
    if (type_.kind == ColumnKind::string) return put_string(value);
    if (room_for_row() != BuildStatus::ok) return failed_;
    switch (type_.kind) {
        case ColumnKind::null: return BuildStatus::refused;
        case ColumnKind::int64:
        case ColumnKind::time64_us:
        case ColumnKind::timestamp_us_utc: put_value<8>(&value.integer); break;
        case ColumnKind::date32: {
            const auto days = static_cast<int32_t>(value.integer);
            put_value<4>(&days);
            break;
        }
        case ColumnKind::boolean: put_bit(value.integer != 0); break;
        case ColumnKind::float64: put_value<8>(&value.real); break;
        case ColumnKind::decimal128: {
            uint8_t bytes[16];
            store_decimal(bytes, value.decimal);
            put_value<16>(bytes);
            break;
        }
        case ColumnKind::uuid: put_value<16>(value.bytes.data()); break;
        case ColumnKind::string: break;
    }
    if (value.layout != no_layout) layout_ = value.layout;
    return BuildStatus::ok;
}

// The value of a date-time cell that the column's fast paths read: an ISO
// date or stamp in the column's layout, or a text of the layout that
// decides alone (not taken when its kind does not belong in the column).
template <bool report>
__attribute__((always_inline)) inline BuildStatus ColumnBuilder::take_datetime(std::string_view text,
                                                                               TakenCell& taken) noexcept {
    int64_t value = 0;
    CellClass cls = type_.kind == ColumnKind::date32 ? CellClass::date_value : CellClass::datetime_value;
    bool fast = fast_iso_datetime(text, type_.kind, layout_, value);
    if (!fast) {
        DateTimeScan scan;
        switch (fast_datetime(text, layout_, scan)) {
            case FastCell::null:
                taken.taken = true;
                if constexpr (report) taken.cls = CellClass::none_value;
                return put_null();
            case FastCell::value:
                fast = datetime_value(type_.kind, scan, value);
                // Of a stamp, a non-zero three-digit fraction makes a datetime_ms.
                if constexpr (report) {
                    if (type_.kind == ColumnKind::time64_us)
                        cls = CellClass::time_value;
                    else if (type_.kind == ColumnKind::timestamp_us_utc && datetime_kind(scan) == ValueKind::datetime_ms)
                        cls = CellClass::datetime_ms_value;
                }
                break;
            case FastCell::declined: break;
        }
    }
    if (!fast) return BuildStatus::ok;
    if (room_for_row() != BuildStatus::ok) return failed_;
    if (type_.kind == ColumnKind::date32) {
        const auto days = static_cast<int32_t>(value);
        put_value<4>(&days);
    } else {
        put_value<sizeof value>(&value);
    }
    taken.taken = true;
    if constexpr (report) taken.cls = cls;
    return BuildStatus::ok;
}

// The fast path of the column's type. `report`: the taken cell's class and
// number reading are wanted (a one-pass load); without, the compiler drops them.
template <bool report>
__attribute__((always_inline)) inline BuildStatus ColumnBuilder::take_fast(std::string_view cell,
                                                                           const char* readable_end,
                                                                           TakenCell& taken) noexcept {
    taken.taken = false;
    if (failed_ != BuildStatus::ok) return failed_;
    // The decision reads a cell in matching quotes by its inner text, one
    // level of quotes off, as it reads that text alone; an inner text in
    // quotes again is the one difference, and every fast path declines a
    // text that begins with a quote. The exact converters take the cell.
    const std::string_view text = unquoted(cell);
    PlainNumber& number = taken.number;
    CellClass cls = CellClass::none_value;
    FastCell fast = FastCell::declined;
    switch (type_.kind) {
        case ColumnKind::int64: {
            int64_t value;
            fast = fast_int64(text, value, number);
            if (fast == FastCell::value) {
                if (room_for_row() != BuildStatus::ok) return failed_;
                put_value<sizeof value>(&value);
                cls = CellClass::int_value;
            }
            break;
        }
        case ColumnKind::float64: {
            double value;
            fast = fast_float64(text, value, number);
            if (fast == FastCell::value) {
                if (room_for_row() != BuildStatus::ok) return failed_;
                put_value<sizeof value>(&value);
                cls = number.point ? CellClass::float_value : CellClass::int_value;
            }
            break;
        }
        case ColumnKind::decimal128: {
            Int128 value;
            fast = fast_decimal128(text, type_.precision, type_.scale, value, number);
            if (fast == FastCell::value) {
                if (room_for_row() != BuildStatus::ok) return failed_;
                uint8_t bytes[16];
                store_decimal(bytes, value);
                put_value<16>(bytes);
                // A point text of up to 18 bytes is a float, a longer one a Decimal.
                cls = !number.point ? CellClass::int_value
                                    : (text.size() > 18 ? CellClass::decimal_value : CellClass::float_value);
            }
            break;
        }
        case ColumnKind::boolean: {
            bool truth;
            fast = fast_bool(text, truth);
            if (fast == FastCell::value) {
                if (room_for_row() != BuildStatus::ok) return failed_;
                put_bit(truth);
                cls = CellClass::bool_value;
            }
            break;
        }
        case ColumnKind::date32:
        case ColumnKind::time64_us:
        case ColumnKind::timestamp_us_utc: return take_datetime<report>(text, taken);
        case ColumnKind::uuid: {
            uint8_t bytes[16];
            fast = fast_uuid(text, readable_end, bytes);
            if (fast == FastCell::value) {
                if (room_for_row() != BuildStatus::ok) return failed_;
                put_value<16>(bytes);
                cls = CellClass::uuid_value;
            }
            break;
        }
        case ColumnKind::null: fast = is_plain_null(text) ? FastCell::null : FastCell::declined; break;
        case ColumnKind::string: break;  // its plain texts are append_exact's
    }
    if (fast == FastCell::declined) return BuildStatus::ok;
    taken.taken = true;
    if constexpr (report) taken.cls = cls;
    return fast == FastCell::null ? put_null() : BuildStatus::ok;
}

BuildStatus ColumnBuilder::take_cell(std::string_view cell, const char* readable_end, TakenCell& taken) noexcept {
    return take_fast<true>(cell, readable_end, taken);
}

// A string column's cell: a plain text as it stands, any other by the exact converter.
__attribute__((always_inline)) inline BuildStatus ColumnBuilder::append_string(std::string_view cell,
                                                                               const char* readable_end) noexcept {
    const std::string_view text = unquoted(cell);
    if (plain_text_cell(text, readable_end)) return put_text(text, readable_end);
    return append(convert_to_string(cell));
}

BuildStatus ColumnBuilder::append_exact(std::string_view cell, const char* readable_end,
                                        const CellRules& rules) noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    if (type_.kind == ColumnKind::string) return append_string(cell, readable_end);
    return append(convert_cell(cell, type_, rules));
}

// The conversion's own copy of the fast paths (take_fast without the class
// the one pass wants), all in one function, as the conversion's loop calls it.
BuildStatus ColumnBuilder::append_cell(std::string_view cell, const char* readable_end,
                                       const CellRules& rules) noexcept {
    if (failed_ != BuildStatus::ok) return failed_;
    if (type_.kind == ColumnKind::string) return append_string(cell, readable_end);
    TakenCell taken;
    const BuildStatus status = take_fast<false>(cell, readable_end, taken);
    if (status != BuildStatus::ok || taken.taken) return status;
    return append(convert_cell(cell, type_, rules));
}

BuildStatus ColumnBuilder::finish(ArrowArray* out) noexcept {
    out->release = nullptr;
    if (failed_ != BuildStatus::ok) {
        const BuildStatus status = failed_;
        drop();
        return status;
    }
    ArrowArray array;
    BuildStatus status = init_array(&array, type_);
    if (status != BuildStatus::ok) {
        drop();
        return status;
    }
    if (type_.kind != ColumnKind::null) {
        if (nulls_ != 0) {
            validity_.size_bytes = bitmap_bytes(rows_);
            ArrowBitmap bitmap;
            ArrowBitmapInit(&bitmap);
            ArrowBufferMove(&validity_, &bitmap.buffer);
            bitmap.size_bits = rows_;
            ArrowArraySetValidityBitmap(&array, &bitmap);
        }
        if (type_.kind == ColumnKind::boolean)
            values_.size_bytes = bitmap_bytes(rows_);
        else
            values_.size_bytes = (rows_ + (type_.kind == ColumnKind::string ? 1 : 0)) * static_cast<int64_t>(width_);
        status = status_of(ArrowArraySetBuffer(&array, 1, &values_));
        if (status == BuildStatus::ok && type_.kind == ColumnKind::string)
            status = status_of(ArrowArraySetBuffer(&array, 2, &text_));
    }
    array.length = rows_;
    array.null_count = nulls_;
    if (status == BuildStatus::ok) status = status_of(ArrowArrayFinishBuildingDefault(&array, nullptr));
    if (status == BuildStatus::ok)
        ArrowArrayMove(&array, out);
    else
        ArrowArrayRelease(&array);
    drop();
    return status;
}

}  // namespace morvane
