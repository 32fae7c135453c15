// The two section readers: every "key = value" line of a region, or only the
// entries of the `keys` map with their environment and default fallbacks.
#include "config/config_files.hpp"
#include "config/py_ini.hpp"
#include "config/py_dict_ops.hpp"
#include "config/section_scan.hpp"
#include "evaluation/py_eval_type.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane::ini {
namespace {

// clang-format off
enum class PatternMode { exact, list, group };
// clang-format on

// eval_type of a value of the region's file. A refusal carries the value's
// place in the file; its line is counted only then, so loading stays linear.
py::object eval_file_value(const SectionData& region, std::string_view value) {
    return evaluate_marking_refusal([value] { return eval_type(value); },
                                    [&region, value](PyObject* exception) {
                                        const FileData& file = *region.file;
                                        // The value is a view of the file's buffer, as is its text.
                                        const auto offset = static_cast<size_t>(value.data() - file.text.data());
                                        mark_file_value(exception, file.path, line_number_at(file.text, offset), value);
                                    });
}

PatternMode mode_of(std::string_view pattern) {
    if (pattern == "*") return PatternMode::list;
    if (pattern == "**") return PatternMode::group;
    return PatternMode::exact;
}

// When the entry is missing or None: the environment variable named by the
// pattern (evaluated), else the entry's default (as given). Every store goes
// through `get`, so an entry that holds None keeps it.
void apply_fallback(const py::dict& section, const py::str& name, std::string_view entry_name,
                    std::string_view pattern, const DefaultMap& defaults) {
    if (!dict_get(section, name, py::none()).is_none()) return;
    if (const auto variable = fallback_variable(pattern)) {
        const py::object value =
            evaluate_marking_refusal([&variable] { return eval_type(variable->value); },
                                     [&variable](PyObject* exception) {
                                         mark_variable_value(exception, variable->name, variable->value);
                                     });
        dict_set(section, name, dict_get(section, name, value));
        return;
    }
    const auto found = defaults.find(std::string(entry_name));
    if (found == defaults.end()) return;
    const py::object value = found->second.empty() ? py::none() : found->second.front();
    dict_set(section, name, dict_get(section, name, value));
}

// The container under the name that list or group mode adds to: what is
// stored there, or `empty` when nothing is. When that is the very object given
// in `defaults` for the entry, a shallow copy (copy.copy) takes its place
// first, so that adding to it changes neither the caller's object nor the
// other sections that received it.
py::object container_for(const py::dict& section, const py::str& name, std::string_view entry_name,
                         const DefaultMap& defaults, const py::object& empty) {
    py::object stored = dict_get(section, name, empty);
    const auto found = defaults.find(std::string(entry_name));
    if (found != defaults.end() && !found->second.empty() && stored.is(found->second.front())) {
        stored = py::module_::import("copy").attr("copy")(stored);
    }
    dict_set(section, name, stored);
    return stored;
}

}  // namespace

void read_all_entries(const SectionData& region, const ParserData&) {
    LineScan lines = start_line_scan(region.text, region.begin, region.end);
    std::string_view line;
    while (next_line(lines, line)) {
        const auto entry = parse_entry_line(line);
        if (!entry) continue;
        const py::str key = decode_utf8(entry->key);
        dict_set(region.section, key, eval_file_value(region, entry->value));
    }
}

void read_selected_entries(const SectionData& region, const ParserData& parser) {
    const py::dict& section = region.section;
    for (const auto& [entry_name, patterns] : parser.keys) {
        if (patterns.empty()) continue;
        const py::str name = decode_utf8(entry_name);
        for (const std::string& given : patterns) {
            const PatternMode mode = mode_of(given);
            // List and group mode search for the entry name itself.
            const std::string_view pattern = mode == PatternMode::exact ? std::string_view(given) : entry_name;
            PatternScan scan = start_pattern_scan(region.text, region.begin, region.end, pattern);
            PatternHit hit{};
            while (next_pattern_hit(scan, hit)) {
                if (hit.value.empty()) continue;
                switch (mode) {
                    case PatternMode::exact:
                        if (hit_line_key(region.text, hit) == pattern) dict_set(section, name, eval_file_value(region, hit.value));
                        break;
                    case PatternMode::list: {
                        container_for(section, name, entry_name, parser.defaults, py::list());
                        const py::object value = eval_file_value(region, hit.value);
                        item_of(section, name).attr("append")(value);
                        break;
                    }
                    case PatternMode::group: {
                        container_for(section, name, entry_name, parser.defaults, py::dict());
                        // The group key runs from the hit to the "=", untrimmed.
                        const py::str key = decode_utf8(region.text.substr(hit.at, hit.equals - hit.at));
                        dict_set(item_of(section, name), key, eval_file_value(region, hit.value));
                        break;
                    }
                }
            }
            apply_fallback(section, name, entry_name, pattern, parser.defaults);
        }
    }
}

}  // namespace morvane::ini
