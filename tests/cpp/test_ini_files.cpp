// Finding and reading configuration files, and the environment fallbacks.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "config/config_files.hpp"

using namespace morvane::ini;

namespace {

// Checks config path resolution, file reading and environment fallbacks against literal expected
// results, with one function for each that main runs in turn. The path cases pass the home
// directory as an argument, so they need no environment setup. The file cases build a scratch
// directory under /tmp and empty it again at the end. The environment cases change the process's
// own variables, so each lookup there depends on the calls before it.
void path_resolution() {
    struct Case {
        const char* given;
        const char* home;
        const char* resolved;
    };
    // A leading "~" becomes home plus "/", and the rest follows unchanged: "~app.ini" gives
    // "/home/u/app.ini", while "~/app.ini" keeps its own slash too and gives "/home/u//app.ini".
    const Case cases[] = {
        {"./app.ini", nullptr, "app.ini"},
        {"../app.ini", nullptr, "../app.ini"},
        {".app.ini", nullptr, ".app.ini"},
        {"~/app.ini", "/home/u", "/home/u//app.ini"},
        {"~app.ini", "/home/u", "/home/u/app.ini"},
        {"./~/x", "/h", "/h//x"},  // "./" goes first, then "~"
        {"~/x", nullptr, "~/x"},   // HOME unset: unchanged
        {"a/~/x", "/h", "a/~/x"},
        {".//x", nullptr, "/x"},
    };
    for (const Case& c : cases) {
        const ResolvedPath r = resolve_config_path(c.given, c.home);
        CHECK(r.valid);
        CHECK_EQ(r.path, std::string(c.resolved));
    }
    const ResolvedPath empty = resolve_config_path("", nullptr);
    CHECK(!empty.valid && empty.failed_index == 0 && empty.failed_size == 0);
    const ResolvedPath dot = resolve_config_path(".", nullptr);
    CHECK(!dot.valid && dot.failed_index == 1 && dot.failed_size == 1);
    // Dropping "./" leaves nothing to open, so the path is invalid even with a home directory.
    CHECK(!resolve_config_path("./", "/h").valid);
}

std::string write_temp(const std::string& dir, const char* name, const std::string& content) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Written by size, not as a C string, so a NUL inside the content reaches the file.
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

void file_reading() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/ini_files_XXXXXX";
    const std::string dir = mkdtemp(pattern);

    std::string buffer = "\n";
    CHECK_EQ(read_config_file(write_temp(dir, "a.ini", "[a]\nx = 1"), buffer), 0);
    CHECK_EQ(buffer, std::string("\n[a]\nx = 1\n"));  // a final line feed is added

    buffer = "\n";
    CHECK_EQ(read_config_file(write_temp(dir, "b.ini", "x\n"), buffer), 0);
    CHECK_EQ(buffer, std::string("\nx\n"));  // and only when missing

    buffer = "\n";
    CHECK_EQ(read_config_file(write_temp(dir, "empty.ini", ""), buffer), 0);
    // The line feed already in the buffer doesn't count as the file's own: an empty file still
    // adds one.
    CHECK_EQ(buffer, std::string("\n\n"));

    buffer = "\n";
    // The explicit 8 keeps the bytes after the NUL; without it the string would be just "a".
    const std::string nul_text("a\0b = 1\n", 8);
    CHECK_EQ(read_config_file(write_temp(dir, "nul.ini", nul_text), buffer), 0);
    CHECK_EQ(buffer, "\n" + nul_text);

    CHECK(is_regular_file(dir + "/a.ini"));
    CHECK(!is_regular_file(dir));
    CHECK(!is_regular_file(dir + "/missing.ini"));
    // Up to the NUL this names a real file, so a check that stopped there would wrongly accept it.
    CHECK(!is_regular_file(dir + std::string("/a.ini\0tail", 11)));

    buffer = "\n";
    CHECK_EQ(read_config_file(dir + "/missing.ini", buffer), ENOENT);
    CHECK_EQ(read_config_file(dir, buffer), not_a_regular_file);

    // A FIFO is refused without opening it for a blocking read.
    const std::string fifo = dir + "/pipe";
    CHECK_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CHECK(!is_regular_file(fifo));
    CHECK_EQ(read_config_file(fifo, buffer), not_a_regular_file);
    CHECK_EQ(read_config_file("/dev/null", buffer), not_a_regular_file);

    // A file without read permission reports EACCES (unless running as root).
    const std::string locked = write_temp(dir, "locked.ini", "x = 1\n");
    chmod(locked.c_str(), 0);
    if (geteuid() != 0) CHECK_EQ(read_config_file(locked, buffer), EACCES);

    // rmdir needs an empty directory, so every entry created above must be listed here.
    for (const char* name : {"a.ini", "b.ini", "empty.ini", "nul.ini", "pipe", "locked.ini"}) {
        std::remove((dir + "/" + name).c_str());
    }
    rmdir(dir.c_str());
}

void environment() {
    unsetenv("ini_test_port");
    unsetenv("INI_TEST_PORT");
    CHECK(!fallback_variable("ini_test_port").has_value());
    setenv("INI_TEST_PORT", "7", 1);
    const auto upper = fallback_variable("ini_test_port");
    CHECK(upper.has_value() && upper->name == "INI_TEST_PORT" && upper->value == "7");
    setenv("ini_test_port", "", 1);  // empty counts as set, and comes first
    const auto exact = fallback_variable("ini_test_port");
    CHECK(exact.has_value() && exact->name == "ini_test_port" && exact->value.empty());
    setenv("Ini_Test_Port", "8", 1);  // only the name as given and its upper-case form are read
    const auto mixed = fallback_variable("Ini_Test_Port");
    CHECK(mixed.has_value() && mixed->name == "Ini_Test_Port" && mixed->value == "8");
    unsetenv("Ini_Test_Port");
    // Both "ini_test_port" (empty) and "INI_TEST_PORT" are still set; getting "7" shows the
    // all-lower-case form is not tried.
    const auto fallback = fallback_variable("Ini_Test_Port");
    CHECK(fallback.has_value() && fallback->name == "INI_TEST_PORT" && fallback->value == "7");
    // The environment now holds "A=B=C", which a bare prefix match for "A=B" would misread as
    // value "C".
    setenv("A", "B=C", 1);
    CHECK(!fallback_variable("A=B").has_value());  // no variable name holds "="
    // 13 letters, a NUL and "x": cut at the NUL, the name would match the variable that is set.
    CHECK(!fallback_variable(std::string_view("INI_TEST_PORT\0x", 15)).has_value());
    CHECK(!fallback_variable("").has_value());
    unsetenv("ini_test_port");
    unsetenv("INI_TEST_PORT");
}

}  // namespace

int main() {
    path_resolution();
    file_reading();
    environment();
    return check::report("test_ini_files");
}
