// The four ini_load arguments turned into ordered name maps.
#pragma once
#include <set>
#include <string>

#include "config/py_ini.hpp"

namespace morvane::ini {

// None, or anything that is not a dict, list or str: an empty map. A dict maps
// each key (None is "None") to a list of texts; a list of str adds t -> [t] for
// each str t; a str s gives s -> [s]. Keys that are not None, str, bytes or
// bytearray raise the conversion error (RuntimeError).
NameMap to_name_map(const py::handle& value);

// The `files` argument: like to_name_map, but a path may also be bytes or an
// os.PathLike (read through os.fspath) alone, in a list or a tuple, or as a
// dict value (alone, or in a list or tuple). Such a path is taken as its
// file-system bytes (os.fsencode) and names its target by its text
// (os.fsdecode); those target names are listed in `named_by_path`.
struct FileMap {
    NameMap targets;
    std::set<std::string> named_by_path;
};
FileMap to_file_map(const py::handle& value);

// Like to_name_map, but the values are kept as objects: a dict maps each key to
// [value] ([] for None), a list maps each item's text to [item], a str s gives
// s -> [s].
DefaultMap to_default_map(const py::handle& value);

// The key filter when `keys` is None: k -> [k] for each str among
// defaults.keys(); empty when `defaults` is None.
NameMap keys_from_defaults(const py::handle& defaults);

}  // namespace morvane::ini
