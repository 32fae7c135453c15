/*
 * Pins down when a wanted version such as 3.10 matches an interpreter's version string, through
 * cases that must pass and cases that must fail.
 */
#include "check.hpp"
#include "module/version_check.hpp"

using morvane::interpreter_version_matches;

int main() {
    CHECK(interpreter_version_matches("3.10", "3.10.13 (main, Jan  1 2024, 00:00:00) [GCC 12.2.0]"));
    CHECK(interpreter_version_matches("3.10", "3.10"));
    CHECK(interpreter_version_matches("3.10", "3.10+"));
    CHECK(!interpreter_version_matches("3.10", "3.11.7 (main) [GCC]"));
    // 3.10 is a plain text prefix here, yet the digit after it must prevent a match.
    CHECK(!interpreter_version_matches("3.10", "3.100.1"));
    CHECK(!interpreter_version_matches("3.10", "3.1"));
    CHECK(!interpreter_version_matches("3.12", "3.10.13"));
    return check::report("version_check");
}
