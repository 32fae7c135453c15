// One column of one piece of a file, built into an Arrow array with
// nanoarrow: cells are converted and appended in line order, then the
// builder is finished into an ArrowArray (one column of a record batch).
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

namespace morvane {

inline constexpr size_t string_piece_limit = (size_t{1} << 31) / 3 - 1;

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
    // the column as it was, so that the caller can report the cell.
    BuildStatus append_cell(std::string_view cell, const CellRules& rules) noexcept;

    // The rows appended so far.
    int64_t length() const noexcept;

    // Moves the finished array to `out` (uninitialised on entry, released on
    // failure); the builder is then empty until started again. An error of
    // an earlier append (out of memory) is returned here too.
    BuildStatus finish(ArrowArray* out) noexcept;

    const ColumnType& type() const noexcept { return type_; }

  private:
    BuildStatus fail(BuildStatus status) noexcept;
    BuildStatus append_string(const CellValue& value) noexcept;
    void drop() noexcept;

    ColumnType type_;
    ArrowArray array_;
    ArrowBuffer scratch_;  // a repaired string value before it is appended
    BuildStatus failed_ = BuildStatus::invalid;  // ok once started, the first error after
};

}  // namespace morvane
