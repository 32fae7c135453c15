// The two file readers: every section of a text, or the sections named in the
// `sections` map. Offsets come from section_scan; here are the dicts.
#include "config/py_ini.hpp"
#include "config/py_dict_ops.hpp"
#include "config/section_scan.hpp"
#include "common/constants.hpp"
#include "module/py_text.hpp"

namespace morvane::ini {
namespace {

// The text before the first header plus the whole first section, for a
// null-word section name.
void read_leading_region(const FileData& file, const ParserData& parser, const py::dict& into) {
    const std::string_view text = file.prefixed;
    parser.on_section(SectionData{into, 0, leading_region_end(text), &file, text}, parser);
}

}  // namespace

void read_as_one_section(const FileData& file, const ParserData& parser, const py::dict& into, bool empty) {
    const std::string_view text = file.prefixed;
    const size_t n = text.size();
    const size_t end = next_section_start(text, n - 1);
    parser.on_section(SectionData{into, empty ? n : 0, end, &file, text}, parser);
}

void read_all_sections(const FileData& file, const ParserData& parser) {
    SectionWalk walk = start_section_walk(file.text);
    if (walk.done) {
        read_as_one_section(file, parser, file.target, false);
        return;
    }
    SectionHeader header{};
    while (next_section(walk, header)) {
        const py::str name = decode_utf8(header.name);
        const py::object stored = keep_or_add_dict(file.target, name);
        // A "[" with no "]" after it: the name runs to the end of the text and
        // there is no header end to read entries from.
        if (!header.closed) break;
        parser.on_section(SectionData{as_dict(stored), header.begin, header.end, &file, file.text}, parser);
    }
}

void read_selected_sections(const FileData& file, const ParserData& parser) {
    for (const auto& [store_name, headers] : parser.sections) {
        const bool store_at_top = is_null_token(store_name);
        py::dict section = file.target;
        if (!store_at_top) section = as_dict(keep_or_add_dict(file.target, decode_utf8(store_name)));

        if (headers.empty()) {
            if (store_at_top) {
                read_leading_region(file, parser, section);
            } else {
                read_as_one_section(file, parser, section, false);
            }
            continue;
        }
        for (const std::string& header : headers) {
            if (const auto region = find_selected_section(file.text, header)) {
                parser.on_section(SectionData{section, region->begin, region->end, &file, file.text}, parser);
            } else if (is_null_token(header)) {
                if (store_at_top) {
                    read_leading_region(file, parser, section);
                } else {
                    read_as_one_section(file, parser, section, false);
                }
            }
        }
        // Nothing found: an empty region, so the entry reader's fallbacks can still act.
        if (py::len(section) == 0) read_as_one_section(file, parser, section, true);
    }
}

}  // namespace morvane::ini
