/*
 * Compares the prefix, then the character after it if there is one: "3.1" matches "3.1.4" but not
 * "3.12.0".
 */
#include "module/version_check.hpp"

namespace morvane {

bool interpreter_version_matches(std::string_view compiled, std::string_view runtime) noexcept {
    if (runtime.substr(0, compiled.size()) != compiled) return false;
    if (runtime.size() == compiled.size()) return true;
    const char next = runtime[compiled.size()];
    return !(next >= '0' && next <= '9');
}

}  // namespace morvane
