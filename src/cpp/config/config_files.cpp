/*
 * Resolves a configuration path, reads a regular file whole into a caller's buffer, and looks up
 * environment variables. The functions share no state, and they report expected failures as return
 * values. Names holding a NUL byte are turned away before they reach the system, except in
 * resolve_config_path, which passes them through.
 */
#include "config/config_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/bytes.hpp"

namespace morvane::ini {
namespace {

// A C string ends at its first NUL, so the system would act on a shorter name than the one given.
bool names_nothing(std::string_view text) noexcept { return text.find('\0') != std::string_view::npos; }

ResolvedPath refused(size_t index, size_t size) { return ResolvedPath{std::string(), false, index, size}; }

std::optional<FoundVariable> variable(const std::string& name) {
    if (names_nothing(name) || name.find('=') != std::string::npos) return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return FoundVariable{name, std::string(value)};
}

// Closes the descriptor on every path out of read_config_file.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// With home "/home/u", "~/a.ini" gives "/home/u//a.ini", where the doubled slash is harmless.
// "./~x" loses its "./" first, so its "~" is expanded too.
ResolvedPath resolve_config_path(std::string_view path, const char* home) {
    if (path.empty()) return refused(0, 0);
    if (path[0] == '.') {
        if (path.size() == 1) return refused(1, 1);
        if (path[1] == '/') {
            path.remove_prefix(2);
            if (path.empty()) return refused(0, 0);
        }
    }
    std::string resolved;
    if (path[0] == '~' && home != nullptr) {
        resolved.append(home).append("/").append(path.substr(1));
    } else {
        resolved.assign(path);
    }
    return ResolvedPath{std::move(resolved), true, 0, 0};
}

bool is_regular_file(const std::string& path) noexcept {
    if (names_nothing(path)) return false;
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) return false;
    return S_ISREG(status.st_mode);
}

int read_config_file(const std::string& path, std::string& buffer) {
    if (names_nothing(path)) return not_a_regular_file;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return errno;
    struct stat status{};
    if (::fstat(file.fd, &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return not_a_regular_file;

    const size_t start = buffer.size();
    // The size is a hint only: files in /proc report 0 and a file may change
    // while it is read, so reading goes on to the end of the file.
    const size_t hint = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
    // The spare byte lets the read that finds the end run without growing the buffer: 100 bytes
    // expected, room for 101.
    buffer.resize(start + hint + 1);
    size_t filled = start;
    for (;;) {
        // A read into no room returns 0, which would pass for the end of the file.
        if (filled == buffer.size()) buffer.resize(buffer.size() + buffer.size() / 2 + 4096);
        // One read call moves at most about 2 GiB on Linux; ask for 1 GiB at a time.
        const size_t room = std::min<size_t>(buffer.size() - filled, size_t{1} << 30);
        const ssize_t got = ::read(file.fd, &buffer[filled], room);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first, since later calls may change errno. The caller's earlier content stays.
            const int error = errno;
            buffer.resize(start);
            return error;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    buffer.resize(filled);
    // Testing for an empty file first keeps back() from looking at earlier content, or at an empty
    // buffer.
    if (filled == start || buffer.back() != '\n') buffer.push_back('\n');
    return 0;
}

std::optional<FoundVariable> fallback_variable(std::string_view name) {
    std::string wanted(name);
    if (auto value = variable(wanted)) return value;
    for (char& c : wanted) {
        c = static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
    }
    return variable(wanted);
}

}  // namespace morvane::ini
