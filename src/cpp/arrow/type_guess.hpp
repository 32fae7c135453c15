// The column types a one-pass load converts into before it has seen every
// cell: the verdict over the cells of the input's first lines. The profile
// of the whole input decides the types in the end; the guess held when
// each decided type is the guessed one.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "arrow/column_type.hpp"
#include "csv/profile_scan.hpp"

namespace morvane {

struct TypeGuess {
    std::vector<ColumnType> types;  // one per column of the lines read
    uint64_t lines = 0;             // data lines read
};

// The verdict of each column of `head`, whole lines of the input's data
// (a final separator opens no line), under the settings' separators and
// comment text; cells that only the interpreter can tell are left out. A
// decimal column is guessed at the greatest precision: the precision does
// not change a decimal's stored value, only its scale does. Throws
// std::bad_alloc only.
TypeGuess guess_column_types(std::string_view head, const BlockSettings& settings);

// Whether the values converted into the guessed type are those of the
// decided one: the same type, or decimals of the same scale.
bool guess_held(const ColumnType& guessed, const ColumnType& decided) noexcept;

}  // namespace morvane
