/*
 * Builds a table's schema tree through nanoarrow. make_table_schema makes the struct and has
 * make_field fill each child with its type, then its name, then its metadata. Each step runs only
 * while the status is ok. The function that initialised a schema releases it on failure, so the
 * smaller helpers just return a status and free their own memory.
 */
#include "arrow/table_schema.hpp"

#include <cstdlib>
#include <cstring>

namespace morvane {
namespace {

constexpr char classes_key[] = "morvane.classes";

ArrowStringView view_of(std::string_view text) noexcept {
    return ArrowStringView{text.data(), static_cast<int64_t>(text.size())};
}

// nanoarrow takes names as C strings: a terminated copy, freed after.
BuildStatus set_name(ArrowSchema* schema, std::string_view name) noexcept {
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (copy == nullptr) return BuildStatus::out_of_memory;
    // An empty view may have a null data pointer, which memcpy must not be given; the name is then
    // the terminator alone. A name of 2 bytes takes 3.
    if (!name.empty()) std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    const int code = ArrowSchemaSetName(schema, copy);
    std::free(copy);
    return status_of(code);
}

// Collects the pairs in one buffer and sets them together: one pair for an int64 column with
// classes, three for a uuid with classes, and no metadata for a column with neither. The first
// failing code skips the steps after it.
BuildStatus set_metadata(ArrowSchema* schema, const FieldSpec& field) noexcept {
    const bool uuid = field.type.kind == ColumnKind::uuid;
    if (field.classes.empty() && !uuid) return BuildStatus::ok;
    ArrowBuffer buffer;
    int code = ArrowMetadataBuilderInit(&buffer, nullptr);
    if (code == 0 && !field.classes.empty())
        code = ArrowMetadataBuilderAppend(&buffer, ArrowCharView(classes_key), view_of(field.classes));
    if (code == 0 && uuid)
        code = ArrowMetadataBuilderAppend(&buffer, ArrowCharView("ARROW:extension:name"), ArrowCharView("arrow.uuid"));
    if (code == 0 && uuid)
        code = ArrowMetadataBuilderAppend(&buffer, ArrowCharView("ARROW:extension:metadata"), ArrowCharView(""));
    if (code == 0) code = ArrowSchemaSetMetadata(schema, reinterpret_cast<const char*>(buffer.data));
    // The schema keeps its own copy of the metadata, so the buffer is freed here on success and
    // failure alike.
    ArrowBufferReset(&buffer);
    return status_of(code);
}

}  // namespace

BuildStatus set_column_type(ArrowSchema* schema, const ColumnType& type) noexcept {
    // Stays the answer for a kind that no case below takes, so that it ends in an error and not in
    // a schema without a type.
    int code = EINVAL;
    switch (type.kind) {
        case ColumnKind::null: code = ArrowSchemaSetType(schema, NANOARROW_TYPE_NA); break;
        case ColumnKind::int64: code = ArrowSchemaSetType(schema, NANOARROW_TYPE_INT64); break;
        case ColumnKind::decimal128:
            code = ArrowSchemaSetTypeDecimal(schema, NANOARROW_TYPE_DECIMAL128, type.precision, type.scale);
            break;
        case ColumnKind::float64: code = ArrowSchemaSetType(schema, NANOARROW_TYPE_DOUBLE); break;
        case ColumnKind::boolean: code = ArrowSchemaSetType(schema, NANOARROW_TYPE_BOOL); break;
        // The type holds just the 16 bytes of the value. What tells a uuid from other binary data
        // is the metadata that make_field adds.
        case ColumnKind::uuid: code = ArrowSchemaSetTypeFixedSize(schema, NANOARROW_TYPE_FIXED_SIZE_BINARY, 16); break;
        case ColumnKind::date32: code = ArrowSchemaSetType(schema, NANOARROW_TYPE_DATE32); break;
        case ColumnKind::time64_us:
            code = ArrowSchemaSetTypeDateTime(schema, NANOARROW_TYPE_TIME64, NANOARROW_TIME_UNIT_MICRO, nullptr);
            break;
        case ColumnKind::timestamp_us_utc:
            code = ArrowSchemaSetTypeDateTime(schema, NANOARROW_TYPE_TIMESTAMP, NANOARROW_TIME_UNIT_MICRO, "UTC");
            break;
        case ColumnKind::string: code = ArrowSchemaSetType(schema, NANOARROW_TYPE_STRING); break;
    }
    return status_of(code);
}

BuildStatus make_field(const FieldSpec& field, ArrowSchema* out) noexcept {
    ArrowSchemaInit(out);  // nullable by default
    BuildStatus status = set_column_type(out, field.type);
    if (status == BuildStatus::ok) status = set_name(out, field.name);
    if (status == BuildStatus::ok) status = set_metadata(out, field);
    if (status != BuildStatus::ok) ArrowSchemaRelease(out);
    return status;
}

BuildStatus make_table_schema(const FieldSpec* fields, size_t count, ArrowSchema* out) noexcept {
    ArrowSchemaInit(out);
    BuildStatus status = status_of(ArrowSchemaSetTypeStruct(out, static_cast<int64_t>(count)));
    for (size_t i = 0; i < count && status == BuildStatus::ok; ++i) {
        // The child made by SetTypeStruct is initialised: released, then made anew.
        ArrowSchemaRelease(out->children[i]);
        status = make_field(fields[i], out->children[i]);
    }
    // A child that make_field failed on is already released, so releasing the struct passes over
    // it and frees the other children.
    if (status != BuildStatus::ok) ArrowSchemaRelease(out);
    return status;
}

}  // namespace morvane
