/*
 * Turns the Python arguments of a load into byte-ordered maps by testing the type of each object.
 * Texts are copied into strings the maps own, so names, paths and patterns do not depend on the
 * Python objects afterwards, while default values stay Python objects held by reference. The file
 * map also records which target names came from bytes or path objects, because load_files decodes
 * those as file-system text and the others as UTF-8.
 */
#include "config/py_name_maps.hpp"

#include <optional>

#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane::ini {
namespace {

// A dict key as text: None is "None"; str, bytes and bytearray give their
// bytes; anything else raises the conversion error.
std::string key_text(const py::handle& key) {
    // A None key and a str key "None" therefore share one entry, and the later one with a usable
    // value wins.
    if (key.is_none()) return "None";
    return std::string(text_view(key));
}

bool is_str(const py::handle& value) { return PyUnicode_Check(value.ptr()) != 0; }

// Each str item t adds t -> [t]; other items are skipped.
void add_str_items(NameMap& map, const py::handle& items) {
    for (const py::handle item : items) {
        if (!is_str(item)) continue;
        std::string text(text_view(item));
        // Equal texts collapse and list order is lost: ["b", "a", "b"] gives a -> [a] and b ->
        // [b], walked in that order.
        map[text] = std::vector<std::string>{text};
    }
}

// A path in `files`: a str (its UTF-8 bytes, as everywhere), or bytes or an
// os.PathLike, whose file-system bytes are taken as os.fsencode(os.fspath(p))
// gives them. Nothing for any other object; `by_path` tells the second kind.
std::optional<std::string> path_of(const py::handle& item, bool& by_path) {
    by_path = false;
    if (is_str(item)) return std::string(text_view(item));
    // Asked of the type, as Python looks up special methods, so an attribute set on one instance
    // does not make it a path.
    const bool path_like = PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(item.ptr())), "__fspath__") != 0;
    if (!PyBytes_Check(item.ptr()) && !path_like) return std::nullopt;
    // bytes itself, or what __fspath__ returns
    const auto path = steal_or_raise(PyOS_FSPath(item.ptr()));
    by_path = true;
    if (PyBytes_Check(path.ptr())) return std::string(text_view(path));
    // The encoded bytes object is a temporary that lives to the end of this statement, so its text
    // has to be copied here.
    return std::string(text_view(steal_or_raise(PyUnicode_EncodeFSDefault(path.ptr()))));
}

bool is_list_or_tuple(const py::handle& value) {
    return PyList_Check(value.ptr()) != 0 || PyTuple_Check(value.ptr()) != 0;
}

}  // namespace

FileMap to_file_map(const py::handle& value) {
    FileMap map;
    bool by_path = false;
    // Each path p adds the target p -> [p].
    const auto add_target = [&map, &by_path](const py::handle& item) {
        auto path = path_of(item, by_path);
        if (!path) return;
        // Marks are not taken back: "a" and b"a" in one list share the target a, which counts as
        // named by path in either order.
        if (by_path) map.named_by_path.insert(*path);
        // The name is copied first because an assignment evaluates its right side before its left;
        // indexing by *path would read the string after its move.
        std::string name = *path;
        map.targets[name] = std::vector<std::string>{std::move(*path)};
    };
    if (PyDict_Check(value.ptr())) {
        for (const auto& [key, item] : py::reinterpret_borrow<py::dict>(value)) {
            std::string name = key_text(key);
            if (item.is_none()) {
                // Indexing creates the entry, so a target without paths still reaches the file
                // reader, with no text. An unsupported value such as 5 creates no entry.
                map.targets[name].clear();
            } else if (is_list_or_tuple(item)) {
                std::vector<std::string> paths;
                for (const py::handle entry : item) {
                    if (entry.is_none()) {
                        paths.emplace_back("None");
                    } else if (auto path = path_of(entry, by_path)) {
                        paths.push_back(std::move(*path));
                    }
                }
                map.targets[name] = std::move(paths);
            } else if (auto path = path_of(item, by_path)) {
                map.targets[name] = std::vector<std::string>{std::move(*path)};
            }
        }
    } else if (is_list_or_tuple(value)) {
        for (const py::handle item : value) add_target(item);
    } else {
        add_target(value);
    }
    return map;
}

NameMap to_name_map(const py::handle& value) {
    NameMap map;
    if (PyDict_Check(value.ptr())) {
        for (const auto& [key, item] : py::reinterpret_borrow<py::dict>(value)) {
            std::string name = key_text(key);
            if (item.is_none()) {
                map[name].clear();
            } else if (PyList_Check(item.ptr())) {
                // Only lists are taken here, not tuples as in to_file_map. A list with no usable
                // item still stores an empty entry, which makes the map non-empty and so selects
                // the filtering reader in ini_load.
                std::vector<std::string> texts;
                for (const py::handle entry : item) {
                    if (entry.is_none()) {
                        texts.emplace_back("None");
                    } else if (is_str(entry)) {
                        texts.emplace_back(text_view(entry));
                    }
                }
                map[name] = std::move(texts);
            } else if (is_str(item)) {
                map[name] = std::vector<std::string>{std::string(text_view(item))};
            }
        }
    } else if (PyList_Check(value.ptr())) {
        add_str_items(map, value);
    } else if (is_str(value)) {
        std::string text(text_view(value));
        map[text] = std::vector<std::string>{text};
    }
    return map;
}

DefaultMap to_default_map(const py::handle& value) {
    DefaultMap map;
    if (PyDict_Check(value.ptr())) {
        for (const auto& [key, item] : py::reinterpret_borrow<py::dict>(value)) {
            // Clearing matters when two keys have the same text, such as "a" and b"a": the later
            // value replaces the earlier one instead of joining it.
            std::vector<py::object>& slot = map[key_text(key)];
            slot.clear();
            if (!item.is_none()) slot.push_back(py::reinterpret_borrow<py::object>(item));
        }
    } else if (PyList_Check(value.ptr())) {
        for (const py::handle item : value) {
            // Items are not filtered by type first, so one that text_view cannot convert raises
            // instead of being skipped.
            map[std::string(text_view(item))] = std::vector<py::object>{py::reinterpret_borrow<py::object>(item)};
        }
    } else if (is_str(value)) {
        map[std::string(text_view(value))] = std::vector<py::object>{py::reinterpret_borrow<py::object>(value)};
    }
    return map;
}

NameMap keys_from_defaults(const py::handle& defaults) {
    NameMap map;
    if (defaults.is_none()) return map;
    const py::object names = defaults.attr("keys")();
    // Names that are not str, such as None or bytes keys, get no pattern here.
    add_str_items(map, names);
    return map;
}

}  // namespace morvane::ini
