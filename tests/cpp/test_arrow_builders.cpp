// Column builders, record batches, the table schema and the batch stream:
// the Arrow buffers they make, read back byte by byte, and the lifetimes of
// the stream (batches handed out once, early release frees the rest; the
// leak checker of the sanitizer build sees the rest).
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "arrow/batch_stream.hpp"
#include "arrow/column_builder.hpp"
#include "arrow/record_batch.hpp"
#include "arrow/table_schema.hpp"

using namespace morvane;

namespace {

const CellRules rules;

// Validity bits are packed from the lowest bit up, so row 10 is bit 2 of byte 1. A column may
// carry no bitmap at all, which means that no row is null.
bool is_valid_row(const ArrowArray& array, int64_t row) {
    const auto* validity = static_cast<const uint8_t*>(array.buffers[0]);
    return validity == nullptr || ((validity[row / 8] >> (row % 8)) & 1) != 0;
}

template <class Value>
Value value_at(const ArrowArray& array, int64_t row, int buffer = 1) {
    Value value;
    // Copied byte by byte because the buffer is an untyped pointer: this asks nothing of its
    // alignment. Only fixed-width columns can be read this way, as row 2 of an int64 column is
    // taken to start at byte 16.
    std::memcpy(&value, static_cast<const uint8_t*>(array.buffers[buffer]) + row * static_cast<int64_t>(sizeof(Value)),
                sizeof(Value));
    return value;
}

// A string column holds one more offset than it has rows: row r is the bytes from offsets[r] up to
// offsets[r + 1]. The text has no terminator, so the length must come from the offsets.
std::string string_at(const ArrowArray& array, int64_t row) {
    const auto* offsets = static_cast<const int32_t*>(array.buffers[1]);
    const auto* data = static_cast<const char*>(array.buffers[2]);
    return std::string(data + offsets[row], static_cast<size_t>(offsets[row + 1] - offsets[row]));
}

// A finished column of these cells; every cell must be taken.
ArrowArray column_of(const ColumnType& type, const std::vector<std::string_view>& cells) {
    // The builder dies with this function while the finished array outlives it, so finish has to
    // hand over the buffers. The caller owns the result and must release it.
    ColumnBuilder builder;
    CHECK(builder.start(type) == BuildStatus::ok);
    // The second number is room for text in bytes, which matters to string columns; the first is
    // the number of rows.
    CHECK(builder.reserve(cells.size(), 64) == BuildStatus::ok);
    for (const std::string_view cell : cells) CHECK(builder.append_cell(cell, rules) == BuildStatus::ok);
    CHECK_EQ(builder.length(), static_cast<int64_t>(cells.size()));
    ArrowArray array;
    CHECK(builder.finish(&array) == BuildStatus::ok);
    CHECK_EQ(array.length, static_cast<int64_t>(cells.size()));
    return array;
}

void test_int64_and_nulls() {
    // Covers both spellings of null used here (empty and NULL), the lowest int64, whose magnitude
    // has no positive int64, and a number read from inside its quotes.
    ArrowArray array = column_of({ColumnKind::int64, 0, 0}, {"1", "", "-9223372036854775808", "NULL", "'42'"});
    CHECK_EQ(array.null_count, 2);
    CHECK_EQ(array.n_buffers, 2);
    CHECK(is_valid_row(array, 0) && !is_valid_row(array, 1) && is_valid_row(array, 2) && !is_valid_row(array, 3));
    CHECK_EQ(value_at<int64_t>(array, 0), 1);
    CHECK_EQ(value_at<int64_t>(array, 2), INT64_MIN);
    CHECK_EQ(value_at<int64_t>(array, 4), 42);
    ArrowArrayRelease(&array);
}

void test_numbers_and_flags() {
    ArrowArray reals = column_of({ColumnKind::float64, 0, 0}, {"1.5", "9007199254740993", "-0.25"});
    CHECK_EQ(reals.null_count, 0);
    CHECK_EQ(value_at<double>(reals, 0), 1.5);
    // 2^53 + 1 lies halfway between two doubles and goes to the even one, 2^53.
    CHECK_EQ(value_at<double>(reals, 1), 9007199254740992.0);
    CHECK_EQ(value_at<double>(reals, 2), -0.25);
    ArrowArrayRelease(&reals);

    ArrowArray decimals = column_of(decimal_type(10, 3), {"12.5", "-1", "", "0.001"});
    // Each decimal takes two 64-bit words, the low one first, so row r is at words 2r and 2r + 1.
    // At scale 3, 12.5 is stored as 12500. The null in row 2 still takes up words 4 and 5, which
    // is why 0.001 is found at word 6.
    const auto* words = static_cast<const uint64_t*>(decimals.buffers[1]);
    CHECK(words[0] == 12500 && words[1] == 0);
    CHECK(words[2] == ~uint64_t{0} - 999 && words[3] == ~uint64_t{0});  // -1000, two's complement
    CHECK(words[6] == 1 && words[7] == 0);
    CHECK(!is_valid_row(decimals, 2));
    ArrowArrayRelease(&decimals);

    ArrowArray flags = column_of({ColumnKind::boolean, 0, 0}, {"true", "false", "", "TRUE"});
    const auto bits = static_cast<const uint8_t*>(flags.buffers[1])[0];
    // Values are packed one bit per row: rows 0 and 3 are true, giving 1 + 8 = 9, and the null in
    // row 2 leaves a zero bit. The mask keeps just the four rows that exist.
    CHECK_EQ(bits & 0x0F, 0x09);
    CHECK_EQ(flags.null_count, 1);
    ArrowArrayRelease(&flags);

    ArrowArray ids = column_of({ColumnKind::uuid, 0, 0}, {"", "12345678-1234-5678-9abc-def012345678"});
    const auto* bytes = static_cast<const uint8_t*>(ids.buffers[1]);
    // The null in row 0 still occupies its 16 bytes, so the second id starts at byte 16 and ends
    // at byte 31.
    CHECK(bytes[16] == 0x12 && bytes[31] == 0x78);
    CHECK(!is_valid_row(ids, 0));
    ArrowArrayRelease(&ids);

    ArrowArray days = column_of({ColumnKind::date32, 0, 0}, {"2021-03-04", "1969-12-31"});
    // Days are counted from 1970-01-01, so the day before it is -1 and the value must stay signed.
    CHECK(value_at<int32_t>(days, 0) == 18690 && value_at<int32_t>(days, 1) == -1);
    ArrowArrayRelease(&days);

    ArrowArray stamps = column_of({ColumnKind::timestamp_us_utc, 0, 0}, {"2021-03-04T05:06:07+01:00"});
    // The offset is taken off to reach UTC: 05:06:07+01:00 is 04:06:07, or 14767 seconds past the
    // start of day 18690, and the sum is stored in microseconds.
    CHECK_EQ(value_at<int64_t>(stamps, 0), 1614830767000000);
    ArrowArrayRelease(&stamps);

    ArrowArray nothing = column_of({ColumnKind::null, 0, 0}, {"", "NA"});
    // A null column has a length and a null count but no buffers, so is_valid_row must not be
    // called on it: it would read buffers[0].
    CHECK(nothing.null_count == 2 && nothing.n_buffers == 0);
    ArrowArrayRelease(&nothing);
}

void test_strings() {
    // The two broken cells take different ways: a lone byte E9 is read as Latin-1 and becomes é,
    // while FF in a longer cell is not valid UTF-8 and becomes the replacement character. The last
    // cell shows that a number stays text here.
    ArrowArray array = column_of({ColumnKind::string, 0, 0}, {"hello", "'x'", "", "\xe9", "a\xff", "12"});
    CHECK_EQ(array.null_count, 1);
    CHECK(string_at(array, 0) == "hello");
    CHECK(string_at(array, 1) == "x");
    // A null row has equal offsets on both sides, so it reads as empty text; only the validity bit
    // tells it from a real empty string.
    CHECK(string_at(array, 2).empty() && !is_valid_row(array, 2));
    CHECK(string_at(array, 3) == "\xc3\xa9");
    CHECK(string_at(array, 4) == "a\xef\xbf\xbd");
    CHECK(string_at(array, 5) == "12");
    ArrowArrayRelease(&array);
}

void test_refusals_and_failures() {
    ColumnBuilder builder;
    CHECK(builder.append_cell("1", rules) == BuildStatus::invalid);  // not started
    CHECK(builder.start({ColumnKind::int64, 0, 0}) == BuildStatus::ok);
    CHECK(builder.append_cell("1", rules) == BuildStatus::ok);
    // Refused concerns this one cell and leaves the builder usable, unlike too_large below, which
    // sticks until the end.
    CHECK(builder.append_cell("1.5", rules) == BuildStatus::refused);
    CHECK(builder.append_cell("2", rules) == BuildStatus::ok);  // a refusal leaves the column as it was
    CHECK_EQ(builder.length(), 2);
    // Started again: what it held is dropped.
    CHECK(builder.start({ColumnKind::string, 0, 0}) == BuildStatus::ok);
    CHECK_EQ(builder.length(), 0);
    // A string column refuses more than 2 GiB - 1 of text instead of wrapping its offsets.
    CHECK(builder.reserve(1, size_t{1} << 31) == BuildStatus::too_large);
    CHECK(builder.append_cell("x", rules) == BuildStatus::too_large);  // failed: stays so
    ArrowArray array;
    // The earlier failure is reported again by finish, and the output is still written: its
    // release is null, so the caller has nothing to free.
    CHECK(builder.finish(&array) == BuildStatus::too_large);
    CHECK(array.release == nullptr);
    // A builder dropped unfinished frees its array (the sanitizer build checks).
    ColumnBuilder abandoned;
    CHECK(abandoned.start({ColumnKind::string, 0, 0}) == BuildStatus::ok);
    CHECK(abandoned.append_cell("abandoned", rules) == BuildStatus::ok);
}

std::string_view metadata_value(const char* metadata, const char* key) {
    ArrowStringView value{nullptr, 0};
    if (ArrowMetadataGetValue(metadata, ArrowCharView(key), &value) != 0 || value.data == nullptr) return "<none>";
    return {value.data, static_cast<size_t>(value.size_bytes)};
}

void test_schema() {
    // One field of each column kind, in the order that the formats below follow. The name with a
    // zero byte inside is given with its length of 3, since a plain literal would be cut after the
    // n.
    const FieldSpec fields[] = {
        {"id", {ColumnKind::int64, 0, 0}, "int"},
        {"amount", decimal_type(12, 4), "int,decimal.Decimal"},
        {"key", {ColumnKind::uuid, 0, 0}, "uuid.UUID"},
        {"at", {ColumnKind::timestamp_us_utc, 0, 0}, ""},
        {"", {ColumnKind::time64_us, 0, 0}, ""},
        {std::string_view("n\0x", 3), {ColumnKind::string, 0, 0}, "str,ValueError"},
        {"d", {ColumnKind::date32, 0, 0}, ""},
        {"f", {ColumnKind::float64, 0, 0}, ""},
        {"b", {ColumnKind::boolean, 0, 0}, ""},
        {"z", {ColumnKind::null, 0, 0}, ""},
    };
    ArrowSchema schema;
    CHECK(make_table_schema(fields, std::size(fields), &schema) == BuildStatus::ok);
    CHECK(std::string_view(schema.format) == "+s");
    CHECK_EQ(schema.n_children, 10);
    // Parameters are part of the format: "d:12,4" carries precision and scale, and "w:16" is a
    // fixed width of 16 bytes, used for UUIDs.
    const char* formats[] = {"l", "d:12,4", "w:16", "tsu:UTC", "ttu", "u", "tdD", "g", "b", "n"};
    for (int64_t i = 0; i < schema.n_children; ++i) {
        CHECK(std::string_view(schema.children[i]->format) == formats[i]);
        CHECK((schema.children[i]->flags & ARROW_FLAG_NULLABLE) != 0);
    }
    CHECK(std::string_view(schema.children[0]->name) == "id");
    CHECK(std::string_view(schema.children[4]->name).empty());
    CHECK(metadata_value(schema.children[0]->metadata, "morvane.classes") == "int");
    CHECK(metadata_value(schema.children[1]->metadata, "morvane.classes") == "int,decimal.Decimal");
    CHECK(metadata_value(schema.children[2]->metadata, "ARROW:extension:name") == "arrow.uuid");
    CHECK(metadata_value(schema.children[2]->metadata, "ARROW:extension:metadata").empty());
    // A field with an empty class list and no extension type gets a null pointer, not an empty
    // metadata block.
    CHECK(schema.children[3]->metadata == nullptr);
    ArrowSchemaRelease(&schema);
}

// A batch of two columns, `rows` rows, the ints starting at `first`.
ArrowArray batch_of(int first, int rows) {
    // With zero rows both loops are skipped and the result is a valid batch of length 0, which the
    // stream test relies on. The caller owns the batch.
    std::vector<std::string> ints, texts;
    for (int i = 0; i < rows; ++i) {
        ints.push_back(std::to_string(first + i));
        texts.push_back("row " + std::to_string(first + i));
    }
    ColumnBuilder numbers, words;
    CHECK(numbers.start({ColumnKind::int64, 0, 0}) == BuildStatus::ok);
    CHECK(words.start({ColumnKind::string, 0, 0}) == BuildStatus::ok);
    for (int i = 0; i < rows; ++i) {
        CHECK(numbers.append_cell(ints[static_cast<size_t>(i)], rules) == BuildStatus::ok);
        CHECK(words.append_cell(texts[static_cast<size_t>(i)], rules) == BuildStatus::ok);
    }
    ArrowArray columns[2];
    CHECK(numbers.finish(&columns[0]) == BuildStatus::ok);
    CHECK(words.finish(&columns[1]) == BuildStatus::ok);
    ArrowArray batch;
    CHECK(make_record_batch(columns, 2, rows, &batch) == BuildStatus::ok);
    CHECK(columns[0].release == nullptr && columns[1].release == nullptr);  // moved in
    return batch;
}

// The fields must keep the order and kinds of the columns made by batch_of, because the stream
// test pairs the two.
ArrowSchema two_column_schema() {
    const FieldSpec fields[] = {{"n", {ColumnKind::int64, 0, 0}, "int"}, {"s", {ColumnKind::string, 0, 0}, "str"}};
    ArrowSchema schema;
    CHECK(make_table_schema(fields, 2, &schema) == BuildStatus::ok);
    return schema;
}

void test_record_batch() {
    ArrowArray batch = batch_of(10, 3);
    CHECK(batch.length == 3 && batch.n_children == 2 && batch.null_count == 0);
    // The batch starts at 10, so row 2 holds 12.
    CHECK_EQ(value_at<int64_t>(*batch.children[0], 2), 12);
    CHECK(string_at(*batch.children[1], 1) == "row 11");
    ArrowArrayRelease(&batch);
    // Columns of unequal length are refused, and released all the same.
    ColumnBuilder a, b;
    CHECK(a.start({ColumnKind::int64, 0, 0}) == BuildStatus::ok && b.start({ColumnKind::int64, 0, 0}) == BuildStatus::ok);
    CHECK(a.append_cell("1", rules) == BuildStatus::ok);
    ArrowArray columns[2];
    // Column b is finished without a single cell: its length 0 disagrees with the one row asked
    // for, while column a matches.
    CHECK(a.finish(&columns[0]) == BuildStatus::ok && b.finish(&columns[1]) == BuildStatus::ok);
    ArrowArray refused;
    CHECK(make_record_batch(columns, 2, 1, &refused) == BuildStatus::invalid);
    CHECK(refused.release == nullptr && columns[0].release == nullptr && columns[1].release == nullptr);
}

void test_stream() {
    ArrowSchema schema = two_column_schema();
    // The middle batch has no rows on purpose: an empty batch must not be taken for the end of the
    // stream.
    ArrowArray batches[3] = {batch_of(0, 2), batch_of(2, 0), batch_of(2, 5)};
    ArrowArrayStream stream;
    CHECK(make_batch_stream(&schema, batches, 3, &stream) == BuildStatus::ok);
    // Making the stream moves the schema and the batches into it; their release pointers are
    // cleared so that they can't be freed twice.
    CHECK(schema.release == nullptr && batches[0].release == nullptr);
    CHECK(stream.get_last_error(&stream) == nullptr);
    ArrowSchema copy;
    CHECK_EQ(stream.get_schema(&stream, &copy), 0);
    CHECK(std::string_view(copy.children[1]->name) == "s");
    // The schema handed out is a separate copy owned by the caller, so releasing it leaves the
    // stream usable.
    ArrowSchemaRelease(&copy);
    int64_t rows = 0, first_values = 0;
    int count = 0;
    while (true) {
        ArrowArray batch;
        CHECK_EQ(stream.get_next(&stream, &batch), 0);
        // The end is not an error: get_next returns 0 and gives an array whose release is null.
        if (batch.release == nullptr) break;
        ++count;
        rows += batch.length;
        // The guard is needed because the empty batch has no row 0 to read. The other two batches
        // start at 0 and 2, hence the sum of 2; the lengths 2, 0 and 5 give 7.
        if (batch.length > 0) first_values += value_at<int64_t>(*batch.children[0], 0);
        ArrowArrayRelease(&batch);
    }
    CHECK(count == 3 && rows == 7 && first_values == 2);
    ArrowArray after_end;
    // Asking again past the end is allowed and gives the same end marker.
    CHECK(stream.get_next(&stream, &after_end) == 0 && after_end.release == nullptr);
    stream.release(&stream);
    CHECK(stream.release == nullptr);

    // Released after one batch: the rest is freed with it; a batch already
    // handed out lives on with its consumer.
    ArrowSchema schema2 = two_column_schema();
    ArrowArray more[2] = {batch_of(0, 4), batch_of(4, 4)};
    ArrowArrayStream early;
    CHECK(make_batch_stream(&schema2, more, 2, &early) == BuildStatus::ok);
    ArrowArray taken;
    CHECK(early.get_next(&early, &taken) == 0 && taken.release != nullptr);
    early.release(&early);
    // Read after the stream is gone: the batch must own its buffers, or this would touch freed
    // memory.
    CHECK_EQ(value_at<int64_t>(*taken.children[0], 3), 3);
    ArrowArrayRelease(&taken);

    // Released before anything was read; and a stream of no batches.
    ArrowSchema schema3 = two_column_schema();
    ArrowArray unread[1] = {batch_of(0, 3)};
    ArrowArrayStream untouched;
    CHECK(make_batch_stream(&schema3, unread, 1, &untouched) == BuildStatus::ok);
    untouched.release(&untouched);
    ArrowSchema schema4 = two_column_schema();
    ArrowArrayStream empty;
    // A null batch pointer is accepted when the count is 0, and the first read then gives the end
    // at once.
    CHECK(make_batch_stream(&schema4, nullptr, 0, &empty) == BuildStatus::ok);
    ArrowArray none;
    CHECK(empty.get_next(&empty, &none) == 0 && none.release == nullptr);
    // Release clears the stream's release pointer but leaves get_next in place, so the call below
    // can still be made.
    empty.release(&empty);
    // The callbacks refuse a released stream.
    CHECK_EQ(empty.get_next(&empty, &none), EINVAL);
}

}  // namespace

int main() {
    test_int64_and_nulls();
    test_numbers_and_flags();
    test_strings();
    test_refusals_and_failures();
    test_schema();
    test_record_batch();
    test_stream();
    return check::report("arrow_builders");
}
