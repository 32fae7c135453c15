// ini_load: the arguments become the name maps of one ParserData, the readers
// are chosen once, and every named file is read into the dict it belongs to.
#include "config/py_ini_load.hpp"

#include <cstdlib>
#include <set>
#include <string>

#include "config/config_files.hpp"
#include "config/py_ini.hpp"
#include "config/py_dict_ops.hpp"
#include "config/py_name_maps.hpp"
#include "common/constants.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

using ini::ParserData;

// Paths as the file system sees them: undecodable bytes (from HOME, say)
// survive as surrogate escapes, as in os.fsdecode.
py::str path_text(const std::string& path) {
    return steal_or_raise<py::str>(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
}

// The logger is looked up for every message, so the host's logging set-up
// at that moment applies.
void log_warning(const py::str& message) {
    py::module_::import("logging").attr("getLogger")("morvane.ini_load").attr("warning")(message);
}

void warn_missing(const std::string& path) {
    log_warning(py::str("skipping file '") + path_text(path) + py::str("', because not exists!"));
}

// A single target with a null-word name puts the sections at the top level;
// otherwise each target is a dict under its name. A name that came from a
// bytes or os.PathLike path is its file-system text (os.fsdecode); any other
// name must be UTF-8.
py::dict target_for(const ParserData& parser, const std::string& name, bool named_by_path) {
    if (parser.files.size() == 1 && is_null_token(name)) return parser.result;
    const py::str key = named_by_path ? path_text(name) : decode_utf8(name);
    py::dict target = ini::as_dict(ini::dict_get(parser.result, key, py::dict()));
    ini::dict_set(parser.result, key, target);
    return target;
}

void load_path(const ParserData& parser, const py::dict& target, const std::string& given) {
    const char* home = std::getenv("HOME");
    const ini::ResolvedPath resolved = ini::resolve_config_path(given, home);
    if (!resolved.valid) raise_bad_path(resolved.failed_index, resolved.failed_size);
    const std::string& path = resolved.path;
    // A null word (None in a list of paths, say) that names no file is skipped quietly.
    if (!ini::is_regular_file(path)) {
        if (!is_null_token(path)) warn_missing(path);
        return;
    }
    std::string buffer(1, newline_char[0]);
    const int outcome = ini::read_config_file(path, buffer);
    if (outcome == ini::not_a_regular_file) {
        if (!is_null_token(path)) warn_missing(path);
        return;
    }
    if (outcome != 0) raise_os_error(outcome, path_text(path));
    parser.on_file(ini::file_data(target, buffer, given), parser);
}

void load_files(const ParserData& parser, const std::set<std::string>& named_by_path) {
    static constexpr std::string_view no_text = newline_char;
    for (const auto& [name, paths] : parser.files) {
        const py::dict target = target_for(parser, name, named_by_path.count(name) != 0);
        if (paths.empty()) {
            parser.on_file(ini::file_data(target, no_text), parser);
            continue;
        }
        // All paths of one target write into the same dict, in list order.
        for (const std::string& path : paths) load_path(parser, target, path);
    }
    if (py::len(parser.result) == 0 && !parser.defaults.empty()) {
        log_warning(py::str("no sections or files to load, loading default values only."));
        parser.on_file(ini::file_data(parser.result, no_text), parser);
    }
}

}  // namespace

py::dict ini_load(py::object files, py::object sections, py::object keys, py::object defaults) {
    ParserData parser;
    // Converted in this order; a failure stops the call before the later ones.
    ini::FileMap file_map = ini::to_file_map(files);
    parser.files = std::move(file_map.targets);
    parser.sections = ini::to_name_map(sections);
    parser.keys = keys.is_none() ? ini::keys_from_defaults(defaults) : ini::to_name_map(keys);
    parser.defaults = ini::to_default_map(defaults);

    parser.on_file = parser.sections.empty() ? ini::read_all_sections : ini::read_selected_sections;
    parser.on_section = parser.keys.empty() ? ini::read_all_entries : ini::read_selected_entries;
    parser.result = py::dict();
    load_files(parser, file_map.named_by_path);
    return parser.result;
}

}  // namespace morvane
