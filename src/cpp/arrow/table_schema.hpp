// The ArrowSchema of a loaded table: a struct of one nullable field per
// column, with its type and metadata.
#pragma once
#include <cstddef>
#include <string_view>

#include <nanoarrow/nanoarrow.h>

#include "arrow/build_status.hpp"
#include "arrow/column_type.hpp"

namespace morvane {

struct FieldSpec {
    std::string_view name;
    ColumnType type;
    // The "morvane.classes" metadata: the classes the type was decided from
    // (class_list of the column's facts); no metadata key when empty.
    std::string_view classes;
};

// The Arrow type of a column on an initialised schema (ArrowSchemaInit):
// int64 "l", decimal128 "d:p,s", float64 "g", bool "b", uuid "w:16" (the
// extension's name and metadata are field metadata, see make_field), date32
// "tdD", time64[us] "ttu", timestamp[us, UTC] "tsu:UTC", null "n", string "u".
BuildStatus set_column_type(ArrowSchema* schema, const ColumnType& type) noexcept;

// One field: name, type, nullable, and its metadata (the classes; for uuid,
// ARROW:extension:name = "arrow.uuid" and ARROW:extension:metadata = "").
// `out` is uninitialised on entry; on failure it is left released.
BuildStatus make_field(const FieldSpec& field, ArrowSchema* out) noexcept;

// The table's schema, a struct of these fields. `out` is uninitialised on
// entry; on failure it is left released.
BuildStatus make_table_schema(const FieldSpec* fields, size_t count, ArrowSchema* out) noexcept;

}  // namespace morvane
