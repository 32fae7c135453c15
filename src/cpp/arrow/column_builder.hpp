// One column of one piece of a file, built into an Arrow array: cells are
// converted and appended in line order, then the builder is finished into
// an ArrowArray (one column of a record batch).
//
// The builder writes each value straight into its buffers, which are made
// once per batch at the size the caller reserves (they grow, by half again,
// only past it): a validity bitmap set to valid beforehand (dropped at the
// end when no null came), the values, and for strings the offsets and the
// bytes. append_cell takes the fast path of the column's type for the
// common cells (cell_fast_paths.hpp) and the exact converter for the rest.
//
// A string column's array has 32-bit offsets: one builder holds at most
// 2**31 - 1 bytes of text, and refuses more with too_large (never a silent
// wrap). A string value is at most three times its cell's bytes, so a piece
// of at most string_piece_limit bytes never reaches that.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nanoarrow/nanoarrow.h>

#include "arrow/build_status.hpp"
#include "arrow/cell_convert.hpp"
#include "arrow/column_type.hpp"
#include "arrow/plain_number.hpp"
#include "evaluation/cell_class.hpp"

namespace morvane {

inline constexpr size_t string_piece_limit = (size_t{1} << 31) / 3 - 1;

// What take_cell made of a cell: whether the fast path of the column's type
// took it, and then the class eval_type's value of it has (as the profile
// counts it) and, for an int, float or Decimal cell, its number's reading
// (the facts of the verdict want its digits).
struct TakenCell {
    bool taken = false;
    CellClass cls = CellClass::none_value;
    PlainNumber number;
};

class ColumnBuilder {
  public:
    ColumnBuilder() noexcept;
    ~ColumnBuilder();
    ColumnBuilder(const ColumnBuilder&) = delete;
    ColumnBuilder& operator=(const ColumnBuilder&) = delete;

    // Makes an empty column of the type; a builder can be started again,
    // which drops what it held.
    BuildStatus start(const ColumnType& type) noexcept;

    // Room for `rows` more values (and, for strings, `text_bytes` more bytes)
    // so that appends do not grow the buffers one by one.
    BuildStatus reserve(size_t rows, size_t text_bytes = 0) noexcept;

    // A converted value of this column's type (a null status appends a null;
    // a refused one appends nothing and returns refused).
    BuildStatus append(const CellValue& value) noexcept;
    BuildStatus append_null() noexcept;

    // The cell converted to the column's type and appended; refused leaves
    // the column as it was, so that the caller can report the cell. The
    // same column as append(convert_cell(cell, type(), rules)) gives.
    BuildStatus append_cell(std::string_view cell, const CellRules& rules) noexcept {
        return append_cell(cell, cell.data() + cell.size(), rules);
    }

    // The same, for a cell inside a larger text: readable_end bounds the
    // bytes that the vector tests may read past the cell's end.
    BuildStatus append_cell(std::string_view cell, const char* readable_end, const CellRules& rules) noexcept;

    // append_cell in two halves, for a caller that also wants the cell's
    // class. take_cell appends a cell that the fast path of the column's
    // type takes (a common cell: plain digits in an int64 column, an empty
    // cell in any but a string column) and says so in `taken`, with its
    // class; it leaves any other cell to append_exact, the exact converter
    // (which copies a string column's plain texts as they stand).
    BuildStatus take_cell(std::string_view cell, const char* readable_end, TakenCell& taken) noexcept;
    // Whether take_cell may take a cell: a string column leaves every cell to append_exact.
    bool has_fast_path() const noexcept { return type_.kind != ColumnKind::string; }
    BuildStatus append_exact(std::string_view cell, const char* readable_end, const CellRules& rules) noexcept;

    // The rows appended so far, and the bytes of text (strings only).
    int64_t length() const noexcept { return rows_; }
    size_t text_bytes() const noexcept { return text_.size_bytes > 0 ? static_cast<size_t>(text_.size_bytes) : 0; }

    // Moves the finished array to `out` (uninitialised on entry, released on
    // failure); the builder is then empty until started again. An error of
    // an earlier append (out of memory) is returned here too.
    BuildStatus finish(ArrowArray* out) noexcept;

    const ColumnType& type() const noexcept { return type_; }

  private:
    BuildStatus fail(BuildStatus status) noexcept;
    BuildStatus grow(size_t rows) noexcept;
    BuildStatus grow_text(size_t bytes) noexcept;
    BuildStatus room_for_row() noexcept {
        return rows_ < capacity_ ? BuildStatus::ok : grow(1);
    }
    template <size_t Width>
    void put_value(const void* value) noexcept;
    void put_offset() noexcept;
    void put_bit(bool truth) noexcept;
    BuildStatus put_text(const char* text, size_t size) noexcept;
    BuildStatus put_text(std::string_view cell, const char* readable_end) noexcept;  // bytes readable past the cell
    BuildStatus put_null() noexcept;
    BuildStatus put_string(const CellValue& value) noexcept;
    template <bool report>
    BuildStatus take_fast(std::string_view cell, const char* readable_end, TakenCell& taken) noexcept;
    template <bool report>
    BuildStatus take_datetime(std::string_view text, TakenCell& taken) noexcept;
    BuildStatus append_string(std::string_view cell, const char* readable_end) noexcept;
    void drop() noexcept;

    ColumnType type_;
    size_t width_ = 0;  // bytes of a value in values_ (0 for bool, a bit each, and for null)
    int64_t rows_ = 0;
    int64_t nulls_ = 0;
    int64_t capacity_ = 0;  // rows the buffers hold
    ArrowBuffer validity_;  // a bit per row, set until the row is null
    ArrowBuffer values_;    // the values, bool bits, or a string column's offsets (capacity_ + 1 of them)
    ArrowBuffer text_;      // a string column's bytes
    ArrowBuffer scratch_;   // a repaired string value before it is appended
    uint8_t layout_ = no_layout;  // the date-time layout of the column's last dated cell read exactly
    BuildStatus failed_ = BuildStatus::invalid;  // ok once started, the first error after
};

}  // namespace morvane
