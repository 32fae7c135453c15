// The length in characters of a cell's text, as the interpreter would count
// the str of its bytes decoded as UTF-8 with each undecodable byte taken as
// one character (the "surrogateescape" reading): a valid sequence is one
// character, every byte of a broken one (overlong, surrogate, above U+10FFFF,
// truncated, stray continuation byte) is one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane {

size_t character_count(std::string_view text) noexcept;

// The smallest and largest character count of the texts noted.
struct LengthRange {
    bool any = false;
    uint64_t shortest = 0;
    uint64_t longest = 0;
};

// A text of n bytes has between n / 4 (rounded up) and n characters: only
// texts that could move a bound are counted.
inline void note_length(LengthRange& range, std::string_view text) noexcept {
    const uint64_t bytes = text.size();
    if (range.any && bytes <= range.longest && (bytes + 3) / 4 >= range.shortest) return;
    const uint64_t characters = character_count(text);
    if (!range.any) {
        range = {true, characters, characters};
        return;
    }
    if (characters < range.shortest) range.shortest = characters;
    if (characters > range.longest) range.longest = characters;
}

inline void merge(LengthRange& into, const LengthRange& from) noexcept {
    if (!from.any) return;
    if (!into.any) {
        into = from;
        return;
    }
    if (from.shortest < into.shortest) into.shortest = from.shortest;
    if (from.longest > into.longest) into.longest = from.longest;
}

}  // namespace morvane
