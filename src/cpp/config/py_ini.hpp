// The records of configuration loading: one file's text and where it goes,
// one region of a text and where its entries go, and everything the readers
// need during one ini_load call. The file reader and the section reader are
// slots chosen once per call; a file reader calls the section reader through
// its slot.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::ini {

namespace py = pybind11;

// Ordered by byte-wise comparison of the keys; every walk goes in that order.
using NameMap = std::map<std::string, std::vector<std::string>>;
// Entry name to its default value: one object, or none for a default of None.
using DefaultMap = std::map<std::string, std::vector<py::object>>;

struct ParserData;

struct FileData {
    py::dict target;  // receives the sections (or the entries of a text without sections)
    // The whole text; read from a file it ends with a line feed; empty when no
    // file is read. It is viewed inside `prefixed`, which is the same text
    // with a line feed in front, so reading it as one section copies nothing.
    std::string_view text;
    std::string_view prefixed;
    std::string_view path;  // the file's path as given; empty when no file is read
};

// `buffer` holds a line feed followed by the file's text; it and `path` must outlive the record.
inline FileData file_data(py::dict target, std::string_view buffer, std::string_view path = {}) {
    return FileData{std::move(target), buffer.substr(1), buffer, path};
}

struct SectionData {
    py::dict section;  // receives the region's entries
    size_t begin;      // the region of `text`; begin >= end is an empty region
    size_t end;
    // The file the region came from: its views and the region's views are
    // views of one buffer, so a value's place in the file can be told.
    const FileData* file;
    std::string_view text;  // the whole text (the file's, or `prefixed`), not only the region
};

using FileReader = void (*)(const FileData& file, const ParserData& parser);
using SectionReader = void (*)(const SectionData& region, const ParserData& parser);

// Readers take the parser data by const reference: no reader can change what
// later calls see, except through the Python dicts themselves.
struct ParserData {
    FileReader on_file = nullptr;
    SectionReader on_section = nullptr;
    NameMap files;     // target name to file paths
    NameMap sections;  // name to store under, to the header names searched for
    NameMap keys;      // entry name to key patterns ("*": list, "**": group, else exact)
    DefaultMap defaults;
    py::dict result;
};

// File readers (the on_file slot).
void read_all_sections(const FileData& file, const ParserData& parser);
void read_selected_sections(const FileData& file, const ParserData& parser);

// The whole text as one region into `into`, or an empty region when `empty`
// is set (only the section reader's fallbacks act then).
void read_as_one_section(const FileData& file, const ParserData& parser, const py::dict& into, bool empty);

// Section readers (the on_section slot).
void read_all_entries(const SectionData& region, const ParserData& parser);
void read_selected_entries(const SectionData& region, const ParserData& parser);

}  // namespace morvane::ini
