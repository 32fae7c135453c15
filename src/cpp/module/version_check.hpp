// Whether the running interpreter is the one the module was compiled for.
#pragma once
#include <string_view>

namespace morvane {

// True when the interpreter's version text starts with the compiled "major.minor"
// and the next character is not a digit (so "3.100" is not "3.10").
bool interpreter_version_matches(std::string_view compiled, std::string_view runtime) noexcept;

}  // namespace morvane
