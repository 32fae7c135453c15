#include "config/py_name_maps.hpp"

#include "module/py_text.hpp"

namespace morvane::ini {
namespace {

// A dict key as text: None is "None"; str, bytes and bytearray give their
// bytes; anything else raises the conversion error.
std::string key_text(const py::handle& key) {
    if (key.is_none()) return "None";
    return std::string(text_view(key));
}

bool is_str(const py::handle& value) { return PyUnicode_Check(value.ptr()) != 0; }

// Each str item t adds t -> [t]; other items are skipped.
void add_str_items(NameMap& map, const py::handle& items) {
    for (const py::handle item : items) {
        if (!is_str(item)) continue;
        std::string text(text_view(item));
        map[text] = std::vector<std::string>{text};
    }
}

}  // namespace

NameMap to_name_map(const py::handle& value) {
    NameMap map;
    if (PyDict_Check(value.ptr())) {
        for (const auto& [key, item] : py::reinterpret_borrow<py::dict>(value)) {
            std::string name = key_text(key);
            if (item.is_none()) {
                map[name].clear();
            } else if (PyList_Check(item.ptr())) {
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
            std::vector<py::object>& slot = map[key_text(key)];
            slot.clear();
            if (!item.is_none()) slot.push_back(py::reinterpret_borrow<py::object>(item));
        }
    } else if (PyList_Check(value.ptr())) {
        for (const py::handle item : value) {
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
    add_str_items(map, names);
    return map;
}

}  // namespace morvane::ini
