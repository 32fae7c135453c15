#include "stats/layout_names.hpp"

#include <array>
#include <utility>

#include "evaluation/datetime_layouts.hpp"

namespace morvane {
namespace {

using datetime_layouts::layout_count;
using datetime_layouts::layouts;

constexpr size_t longest_name = 48;

struct LayoutName {
    char bytes[longest_name] = {};
    size_t size = 0;

    constexpr void append(std::string_view part) {
        for (const char c : part) bytes[size++] = c;
    }
    constexpr std::string_view view() const { return {bytes, size}; }
};

// A run of picture characters that stands for one field is named at its
// first character; the month and weekday names and the zones are 3-letter
// runs (the military zone one letter), the offset's digits hours then minutes.
constexpr LayoutName make_name(std::string_view picture) {
    LayoutName name;
    size_t offset_digits = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        const bool run_start = i == 0 || picture[i - 1] != c;
        switch (c) {
            case '~': name.append("\xC2\xB1"); break;  // U+00B1 PLUS-MINUS SIGN
            case 'o': name.append(offset_digits++ < 2 ? "h" : "m"); break;
            case 'N':
                if (run_start) name.append("Jan");
                break;
            case 'W':
                if (run_start) name.append("Mon");
                break;
            case '%':
                if (run_start) name.append("zzz");
                break;
            case '@': name.append("z"); break;
            default: name.bytes[name.size++] = c;
        }
    }
    return name;
}

template <size_t... I>
constexpr std::array<LayoutName, sizeof...(I)> make_names(std::index_sequence<I...>) {
    return {make_name(layouts[I].picture)...};
}

constexpr auto names = make_names(std::make_index_sequence<layout_count>{});

constexpr bool names_unique() {
    for (size_t i = 0; i < layout_count; ++i)
        for (size_t j = i + 1; j < layout_count; ++j)
            if (names[i].view() == names[j].view()) return false;
    return true;
}
static_assert(names_unique(), "two layouts would share a name");

}  // namespace

std::string_view layout_name(size_t layout) noexcept {
    return layout < layout_count ? names[layout].view() : std::string_view();
}

}  // namespace morvane
