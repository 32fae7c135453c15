// Records written as bytes for another process (a Dask worker's tallies) and
// read back: little-endian 64-bit numbers and length-prefixed texts. A
// reader checks every length against what is left and remembers a failure,
// so that a record cut short or made up reads as no record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

inline void put_number(std::string& out, uint64_t value) {
    char bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<char>(value >> (8 * k));
    out.append(bytes, 8);
}

inline void put_text(std::string& out, std::string_view text) {
    put_number(out, text.size());
    out.append(text);
}

struct RecordReader {
    std::string_view bytes;
    size_t at = 0;
    bool ok = true;

    uint64_t number() noexcept {
        if (!ok || bytes.size() - at < 8) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t k = 0; k < 8; ++k) value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
        at += 8;
        return value;
    }

    // A count of items of at least `item_bytes` each that the rest can hold.
    size_t count(size_t item_bytes) noexcept {
        const uint64_t value = number();
        if (!ok || value > (bytes.size() - at) / item_bytes) {
            ok = false;
            return 0;
        }
        return static_cast<size_t>(value);
    }

    std::string_view text() noexcept {
        const size_t size = count(1);
        if (!ok) return {};
        const std::string_view read = bytes.substr(at, size);
        at += size;
        return read;
    }

    bool finished() const noexcept { return ok && at == bytes.size(); }
};

}  // namespace morvane
