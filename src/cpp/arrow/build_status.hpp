// The outcome of building Arrow memory: the C interfaces report errors as
// codes, and so do the builders, which never throw.
#pragma once
#include <cerrno>
#include <cstdint>

namespace morvane {

enum class BuildStatus : uint8_t {
    ok,
    out_of_memory,
    too_large,  // a string column's batch past 2 GiB of text, a batch past int64 rows
    refused,    // the cell cannot be held by the column's type
    invalid,    // arguments that do not fit together (a builder used after it failed, columns of unequal length)
};

// nanoarrow's error codes (errno values) as a status.
inline BuildStatus status_of(int code) noexcept {
    switch (code) {
        case 0: return BuildStatus::ok;
        case ENOMEM: return BuildStatus::out_of_memory;
        case EOVERFLOW: return BuildStatus::too_large;
        default: return BuildStatus::invalid;
    }
}

// The errno value of a status, for the C stream interface's callbacks.
inline int error_code_of(BuildStatus status) noexcept {
    switch (status) {
        case BuildStatus::ok: return 0;
        case BuildStatus::out_of_memory: return ENOMEM;
        case BuildStatus::too_large: return EOVERFLOW;
        case BuildStatus::refused:
        case BuildStatus::invalid: break;
    }
    return EINVAL;
}

}  // namespace morvane
