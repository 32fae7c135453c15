/*
 * Converts the lines of a CSV input to Arrow record batches, either as a whole table or as a
 * stream. For a table, ConvertScanWork collects the pieces of each run and take_table hands over
 * the result. For a stream, stream_source copies the plan and settings into a StreamSource, one of
 * stream_bytes, stream_file and stream_reader attaches the input, and make_stream wraps it in a
 * pull stream whose get_next runs next_stream_batch. Calls into Python take the interpreter lock,
 * which is let go while a window is converted. A converter gives at most one stream, as
 * input.started is then set.
 */
#include "arrow/py_csv_convert.hpp"

#include <pybind11/stl.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "arrow/column_type.hpp"
#include "arrow/convert_run.hpp"
#include "arrow/py_arrow_capsules.hpp"
#include "arrow/pull_stream.hpp"
#include "arrow/shared_arrays.hpp"
#include "arrow/windowed_convert.hpp"
#include "arrow/table_schema.hpp"
#include "csv/py_csv_input.hpp"
#include "csv/py_csv_plan.hpp"
#include "module/py_errors.hpp"

namespace morvane {
namespace {

void check(BuildStatus status) {
    if (status != BuildStatus::ok) raise_arrow_build_failure(status);
}

}  // namespace

// column_type_name writes into the buffer and returns the length, so the string is built from both
// and needs no terminator.
std::string type_name(const ColumnType& type) {
    char name[32];
    return std::string(name, column_type_name(type, name));
}

// Checks the lists against each other before any type is parsed, so that index k means the same
// column in names, types and classes from here on. An unknown type name raises, and no partial
// TableColumns gets out.
TableColumns table_columns(std::vector<std::string> names, const std::vector<std::string>& types,
                           std::vector<std::string> classes) {
    if (types.size() != names.size() || classes.size() != names.size())
        raise_bad_profile_argument("one name, type and class list per column");
    if (names.empty()) raise_bad_profile_argument("at least one column");
    TableColumns columns;
    columns.names = std::move(names);
    columns.classes = std::move(classes);
    for (const std::string& type : types) {
        ColumnType parsed;
        if (!parse_column_type(type, parsed)) raise_unknown_column_type(type);
        columns.types.push_back(parsed);
    }
    return columns;
}

// The schema is built before the batches are moved: if that step raises, converted still has its
// batches and take_table has not emptied it.
TableObject table_of(const TableColumns& columns, ConvertedTable& converted) {
    auto data = std::make_shared<TableData>();
    std::vector<FieldSpec> fields;
    for (size_t k = 0; k < columns.names.size(); ++k)
        fields.push_back({columns.names[k], columns.types[k], columns.classes[k]});
    check(make_table_schema(fields.data(), fields.size(), data->schema.get()));
    data->batches = std::move(converted.batches);
    data->rows = converted.rows;
    return {std::move(data)};
}

void raise_refusal(const Refusal& refusal, uint64_t first_line, const TableColumns& columns) {
    const uint64_t line = refusal.line + first_line - 1;
    if (refusal.cells != 0) raise_extra_cells(line, refusal.cells, columns.names.size());
    raise_refused_cell(line, columns.names[refusal.column], refusal.text, type_name(columns.types[refusal.column]));
}

namespace {

// The conversion's work: each piece's lines into batches, appended in order
// after each run; a refused cell raises once the run is over.
struct ConvertScanWork {
    ConvertWork run;
    ConvertedTable table;
    const TableColumns* columns = nullptr;
    uint64_t data_line_number = 1;
    uint64_t lines_before = 0;    // the data's lines before the block this conversion reads
    size_t text_piece_bytes = 0;  // 0: the run's own choice

    void start(ChunkRun& chunks, size_t threads, const CsvPlan& plan) {
        run.settings.block = plan.block_settings();  // views into the plan, which stays where it is meanwhile
        data_line_number = plan.data_line_number;
        if (chunks.file.fd < 0) chunks.text_piece_bytes = text_piece_bytes;
        start_convert_run(chunks, threads, run);
    }
    ScanStatus finish(ChunkRun& chunks) { return finish_convert_run(chunks, run, table); }
    void discard() noexcept { run.pieces.clear(); }
    void after_run() {
        if (table.refusal.any) raise_refusal(table.refusal, data_line_number + lines_before, *columns);
    }
};

struct ConvertObject {
    InputState input;
    ConvertScanWork work;
    TableColumns columns;
};

// The table of the batches converted so far; the conversion is left empty.
TableObject take_table(ConvertObject& convert) {
    if (convert.input.busy) raise_scan_misused("the scan is in use by another thread");
    TableObject table = table_of(convert.columns, convert.work.table);
    // A fresh table also resets the row count and the refusal, which moving the batches out does
    // not.
    convert.work.table = ConvertedTable{};
    return table;
}

ConvertObject* make_convert(const PlanObject& plan, std::vector<std::string> names, const std::vector<std::string>& types,
                            std::vector<std::string> classes, size_t batch_rows, py::object name,
                            bool refuse_extra_cells, size_t piece_bytes, uint64_t lines_before) {
    auto convert = std::make_unique<ConvertObject>();
    convert->input.plan = plan.plan;
    convert->input.name = std::move(name);
    convert->columns = table_columns(std::move(names), types, std::move(classes));
    const TableColumns& columns = convert->columns;
    ConvertSettings& settings = convert->work.run.settings;
    settings.types = columns.types;
    // 0 is taken as 1 row a batch, unlike in ArrowCellTable, where 0 asks for a single batch.
    settings.batch_rows = batch_rows == 0 ? 1 : batch_rows;
    settings.refuse_extra_cells = refuse_extra_cells;
    convert->work.columns = &convert->columns;  // the object stays where pybind11 puts it
    convert->work.text_piece_bytes = piece_bytes;
    convert->work.lines_before = lines_before;
    return convert.release();
}

// ---------------------------------------------------------------- streaming

// The interpreter lock released while the workers convert a window, when the
// consumer's thread holds it (a consumer may call with or without it).
class ReleaseIfHeld {
  public:
    // PyEval_SaveThread may be called only by the thread that holds the lock, hence the check
    // first; a null saved_ means that there is nothing to take back.
    ReleaseIfHeld() noexcept : saved_(PyGILState_Check() ? PyEval_SaveThread() : nullptr) {}
    ~ReleaseIfHeld() {
        if (saved_ != nullptr) PyEval_RestoreThread(saved_);
    }
    ReleaseIfHeld(const ReleaseIfHeld&) = delete;
    ReleaseIfHeld& operator=(const ReleaseIfHeld&) = delete;

  private:
    PyThreadState* saved_;
};

// What a stream converts and what keeps it alive. It may die in any thread:
// its Python objects are dropped with the interpreter lock taken.
struct StreamSource {
    CsvPlan plan;  // the stream's own: the conversion's settings view its texts
    WindowedConversion conversion;
    TableColumns columns;
    uint64_t data_line_number = 1;
    uint64_t data_start = 0;
    uint64_t content_length = 0;
    std::unique_ptr<py::buffer_info> view;  // the bytes in memory
    int fd = -1;                            // a descriptor of the stream's own, closed with it
    py::object read;                        // a reader: read(length) -> the next bytes of the data
    LineFeed feed;
    uint64_t data_size = 0;
    uint64_t fed = 0;
    bool read_all = false;
    py::object progress;

    // The Python holders are emptied in the body, while gil is held: left to the members' own
    // destructors, they would drop their references after the lock is given back. The last owner
    // may be a consumer's thread that came without the lock.
    ~StreamSource() {
        if (fd >= 0) close(fd);
        py::gil_scoped_acquire gil;
        view.reset();
        read = py::object();
        progress = py::object();
    }
};

struct StreamObject {
    OwnedStream stream;
};

// The message of a Python error made by `raise`, which is cleared.
template <class Raise>
std::string message_of(Raise&& raise) {
    py::gil_scoped_acquire gil;
    try {
        raise();
    } catch (py::error_already_set& error) {
        // The catch takes the exception over, so that none stays set in the interpreter when the C
        // callback returns its code.
        return py::str(error.value());
    }
    return {};
}

// "RuntimeError: the message" of a Python error that a stream reports as its own.
std::string python_error_text(const py::error_already_set& failure) {
    return std::string(py::str(failure.type().attr("__name__"))) + ": " + std::string(py::str(failure.value()));
}

// Turns a failed status into the errno value that get_next returns and the text that
// get_last_error gives. done yields 0 and leaves error as it was; the caller passes only other
// statuses.
int stream_failure(StreamSource& source, ScanStatus status, std::string& error) {
    switch (status) {
        case ScanStatus::out_of_memory: error = "out of memory"; return ENOMEM;
        case ScanStatus::too_large: error = "a string column of one batch holds more than 2 GiB of text"; return EOVERFLOW;
        case ScanStatus::read_failed:
            error = std::strerror(source.conversion.read_error);
            return source.conversion.read_error;
        case ScanStatus::input_ended: error = "the input ended before the end it had when its reading began: it changed meanwhile"; return EIO;
        case ScanStatus::cancelled: error = "the scan was cancelled"; return ECANCELED;
        case ScanStatus::done: break;
    }
    return 0;
}

// The next block of a reader's data, fed to the conversion as its lines.
ScanStatus convert_next_block(StreamSource& source) {
    constexpr size_t block_bytes = 32 * 1024 * 1024;
    WindowedConversion& conversion = source.conversion;
    std::string block;
    {
        py::gil_scoped_acquire gil;
        if (source.fed < source.data_size) {
            const py::object got = source.read(py::int_(std::min<uint64_t>(block_bytes, source.data_size - source.fed)));
            const py::buffer_info info = py::reinterpret_borrow<py::buffer>(got).request();
            // Copied, because the buffer belongs to the object that read returned, and that
            // reference is dropped at the end of this scope.
            block.assign(bytes_of(info));
        }
    }
    if (block.empty()) {
        source.read_all = true;
        // No bytes while some are still due means that the input is shorter than the plan has it.
        if (source.fed < source.data_size) return ScanStatus::input_ended;
        const std::string last(final_line(source.feed));
        return convert_window_of(conversion, last);
    }
    // A reader may return more than was asked: what lies past data_size is cut off, and fed never
    // passes it.
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(block.size(), source.data_size - source.fed));
    source.fed += taken;
    const FedLines fed = feed_lines(source.feed, std::string_view(block).substr(0, taken));
    const std::string completed(fed.completed);
    ScanStatus status = convert_window_of(conversion, completed);
    if (status == ScanStatus::done) status = convert_window_of(conversion, fed.lines);
    return status;
}

// Gives one batch from ready, converting as many windows as it takes to get one. Batches made
// before a refused cell are handed out first; the refusal is reported when ready is empty. A
// return of 0 without touching out is the end, because pull_get_next has already nulled
// out->release.
int next_stream_batch(StreamSource& source, ArrowArray* out, std::string& error) {
    WindowedConversion& conversion = source.conversion;
    while (conversion.ready.empty()) {
        if (conversion.table.refusal.any) break;
        ScanStatus status;
        if (source.read) {
            if (source.read_all) return 0;
            try {
                // unlocked ends before the handler below runs, so the lock is back as the consumer
                // had it, and the handler takes it to read the error's text.
                ReleaseIfHeld unlocked;
                status = convert_next_block(source);
            } catch (py::error_already_set& failure) {
                py::gil_scoped_acquire gil;
                error = python_error_text(failure);
                return EIO;
            }
        } else {
            if (conversion.exhausted) return 0;
            ReleaseIfHeld unlocked;
            status = convert_next_window(conversion);
        }
        if (status != ScanStatus::done) return stream_failure(source, status, error);
        if (!source.progress.is_none()) {
            py::gil_scoped_acquire gil;
            try {
                // data_start is added so that progress counts from the start of the content, not
                // of the data: with the data at byte 20 and 100 bytes converted, it reports 120.
                source.progress(py::int_(source.data_start + conversion.done_bytes), py::int_(source.content_length));
            } catch (py::error_already_set& failure) {
                error = python_error_text(failure);
                return EIO;
            }
        }
    }
    if (conversion.table.refusal.any && conversion.ready.empty()) {
        const Refusal& refusal = conversion.table.refusal;
        const uint64_t line = refusal.line + source.data_line_number - 1;
        error = message_of([&] {
            if (refusal.cells != 0) raise_extra_cells(line, refusal.cells, source.columns.names.size());
            raise_refused_cell(line, source.columns.names[refusal.column], refusal.text,
                               type_name(source.columns.types[refusal.column]));
        });
        return EINVAL;
    }
    ArrowArrayMove(conversion.ready.front().get(), out);
    conversion.ready.pop_front();
    return 0;
}

// Sets up what the three kinds of input share. What the stream needs of the converter is copied,
// so it does not depend on the converter's life.
std::shared_ptr<StreamSource> stream_source(const ConvertObject& convert, size_t threads, py::object progress) {
    if (convert.input.started) raise_scan_misused("the scan has already read its input");
    auto source = std::make_shared<StreamSource>();
    const CsvPlan& plan = convert.input.plan;
    source->columns = convert.columns;
    source->data_line_number = plan.data_line_number;
    source->data_start = plan.data_start;
    source->content_length = plan.content_length;
    source->data_size = plan.data_end - plan.data_start;
    source->progress = std::move(progress);
    source->plan = plan;
    WindowedConversion& conversion = source->conversion;
    conversion.work.settings = convert.work.run.settings;
    // Taken from the stream's own plan, which must be assigned first: views into the converter's
    // plan could outlive it.
    conversion.work.settings.block = source->plan.block_settings();
    conversion.threads = threads;
    // Two pieces a worker at a time: the memory of a window, whatever the input's size.
    const size_t workers = threads != 0 ? threads : std::max<size_t>(std::thread::hardware_concurrency(), 1);
    conversion.window_pieces = 2 * workers;
    if (convert.work.text_piece_bytes != 0) conversion.text_piece_bytes = convert.work.text_piece_bytes;
    return source;
}

StreamObject make_stream(ConvertObject& convert, const std::shared_ptr<StreamSource>& source) {
    source->feed.separator = source->plan.line_separator;
    StreamObject made;
    OwnedSchema schema;
    std::vector<FieldSpec> fields;
    for (size_t k = 0; k < source->columns.names.size(); ++k)
        fields.push_back({source->columns.names[k], source->columns.types[k], source->columns.classes[k]});
    check(make_table_schema(fields.data(), fields.size(), schema.get()));
    // make_pull_stream takes the schema even when it fails, so it is moved out of its owner first
    // and is released just once.
    ArrowSchema moved;
    ArrowSchemaMove(schema.get(), &moved);
    // The lambda's own shared_ptr keeps source alive until the consumer releases the stream.
    check(make_pull_stream(&moved, [source](ArrowArray* out, std::string& error) { return next_stream_batch(*source, out, error); }, made.stream.get()));
    // Set last, so that a failure above leaves the converter open for another try.
    convert.input.started = true;
    return made;
}

StreamObject stream_bytes(ConvertObject& convert, py::buffer data, size_t threads, py::object progress) {
    const std::shared_ptr<StreamSource> source = stream_source(convert, threads, std::move(progress));
    // The view keeps the caller's buffer exported for as long as the stream lives, since
    // conversion.text points into it.
    source->view = std::make_unique<py::buffer_info>(data.request());
    const std::string_view bytes = bytes_of(*source->view);
    const CsvPlan& plan = convert.input.plan;
    // Tested before substr, so that the plan's range lies within the bytes.
    if (bytes.size() < plan.data_end) raise_input_ended(bytes.size(), plan.data_end, convert.input.name);
    source->conversion.text = plan.empty ? std::string_view() : bytes.substr(plan.data_start, plan.data_end - plan.data_start);
    // An empty plan starts exhausted: the first get_next then gives the end, without a batch.
    if (plan.empty) source->conversion.exhausted = true;
    return make_stream(convert, source);
}

// fd: a descriptor the stream owns from now on (the caller's duplicate).
StreamObject stream_file(ConvertObject& convert, int fd, uint64_t base, size_t threads, py::object progress,
                         std::optional<size_t> piece_bytes) {
    if (fd < 0) raise_bad_profile_argument("the file descriptor is not negative");
    const std::shared_ptr<StreamSource> source = stream_source(convert, threads, std::move(progress));
    source->fd = fd;
    const CsvPlan& plan = convert.input.plan;
    FileRange& file = source->conversion.file;
    // The plan's offsets count from base: with base 100, data_start 20 and data_end 520, the range
    // is 120 to 620.
    file.fd = fd;
    file.start = base + plan.data_start;
    file.end = base + plan.data_end;
    if (piece_bytes && *piece_bytes != 0) file.piece_bytes = *piece_bytes;
    if (plan.empty || plan.data_end == plan.data_start) source->conversion.exhausted = true;
    return make_stream(convert, source);
}

StreamObject stream_reader(ConvertObject& convert, py::object read, size_t threads, py::object progress) {
    const std::shared_ptr<StreamSource> source = stream_source(convert, threads, std::move(progress));
    source->read = std::move(read);
    if (convert.input.plan.empty) source->read_all = true;
    return make_stream(convert, source);
}

// Moves the stream out, so a second call finds nothing held and raises. After the memcpy both
// structures have the same callbacks: nulling the first leaves moved as the one owner, and
// stream_capsule takes that even when it fails.
py::capsule take_stream(StreamObject& stream, const py::object&) {
    if (!stream.stream.holds()) raise_scan_misused("the stream's batches were already handed out");
    ArrowArrayStream moved;
    std::memcpy(&moved, stream.stream.get(), sizeof moved);
    stream.stream.get()->release = nullptr;
    return stream_capsule(&moved);
}

// A type name as typed loading writes it ("decimal128(5,2)" -> "decimal128(5, 2)"), checked before any
// scan runs; ValueError for a name of no type.
std::string canonical_type_name(const std::string& name) {
    ColumnType parsed;
    if (!parse_column_type(name, parsed)) raise_unknown_column_type(name);
    return type_name(parsed);
}

py::capsule table_stream(const TableObject& table, const py::object&) {
    ArrowArrayStream stream;
    check(export_table_stream(table.data, &stream));
    return stream_capsule(&stream);
}

py::capsule table_schema(const TableObject& table) {
    ArrowSchema schema;
    check(export_table_schema(*table.data, &schema));
    return schema_capsule(&schema);
}

}  // namespace

// Both stream methods accept requested_schema, since a consumer may pass it, and neither looks at
// it.
void register_csv_convert(py::module_& m) {
    using namespace pybind11::literals;
    py::class_<TableObject>(m, "_ArrowTable", "Record batches of a loaded CSV input (private).")
        .def("__arrow_c_stream__", &table_stream, "requested_schema"_a = py::none())
        .def("__arrow_c_schema__", &table_schema)
        .def_property_readonly("num_rows", [](const TableObject& table) { return table.data->rows; })
        .def_property_readonly("num_batches", [](const TableObject& table) { return table.data->batches.size(); });

    py::class_<StreamObject>(m, "_ArrowStream", "Record batches of a CSV input, made as they are read (private).")
        .def("__arrow_c_stream__", &take_stream, "requested_schema"_a = py::none());

    py::class_<ConvertObject> convert_class(m, "_CsvConvert",
                                            "An input's lines converted to Arrow record batches (private).");
    convert_class
        .def(py::init(&make_convert), "plan"_a, "names"_a, "types"_a, "classes"_a, "batch_rows"_a = 65536,
             "name"_a = py::none(), "refuse_extra_cells"_a = false, "piece_bytes"_a = 0, "lines_before"_a = 0)
        .def("table", &take_table)
        .def("stream_bytes", &stream_bytes, "data"_a, "threads"_a = 0, "progress"_a = py::none())
        .def("stream_file", &stream_file, "fd"_a, "base"_a = 0, "threads"_a = 0, "progress"_a = py::none(),
             "piece_bytes"_a = py::none())
        .def("stream_reader", &stream_reader, "read"_a, "threads"_a = 0, "progress"_a = py::none())
        .def_property_readonly("type_names", [](const ConvertObject& convert) {
            py::list names;
            for (const ColumnType& type : convert.columns.types) names.append(py::str(type_name(type)));
            return names;
        });
    add_input_methods(convert_class);
    m.def("_column_type_name", &canonical_type_name, "name"_a);
}

}  // namespace morvane
