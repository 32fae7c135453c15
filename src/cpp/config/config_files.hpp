// Finding and reading configuration files, and the environment lookups of
// configuration loading. Plain C++: results are records and error numbers; the
// py_ side turns them into warnings and exceptions.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::ini {

struct ResolvedPath {
    std::string path;
    bool valid;           // false: an access past the end of the path text
    size_t failed_index;  // the position that was read ...
    size_t failed_size;   // ... in a text of this size
};

// "" and "." are refused; a leading "./" is removed (leaving "" is refused);
// then a leading "~" becomes `home` + "/" when `home` is given. Nothing else
// changes: relative paths stay relative to the working directory.
ResolvedPath resolve_config_path(std::string_view path, const char* home);

// The file status of the path, following symbolic links, shows a regular file.
// A path holding a NUL byte names no file.
bool is_regular_file(const std::string& path) noexcept;

// Outcome of read_config_file: 0, an errno value, or not_a_regular_file.
inline constexpr int not_a_regular_file = -1;

// Appends the whole file to `buffer`, then a line feed when the file is empty
// or does not end with one. Only a regular file is read: the file is opened
// without blocking and checked again after opening, so a FIFO or a device put
// in its place is never read from.
int read_config_file(const std::string& path, std::string& buffer);

// An environment variable that was found: the name it was read under, and its value.
struct FoundVariable {
    std::string name;
    std::string value;
};

// The environment variable named `name`, or when that is not set, the one
// named `name` with ASCII letters upper-cased. A name holding a NUL byte or
// "=" names no variable. An empty value counts as set.
std::optional<FoundVariable> fallback_variable(std::string_view name);

}  // namespace morvane::ini
