#include "evaluation/datetime_scan.hpp"

#include <array>
#include <utility>

#include "evaluation/datetime_layouts.hpp"
#include "common/byte_masks.hpp"

namespace morvane {
namespace {

using namespace datetime_layouts;

// A layout turned, at compile time, into fixed positions: which bytes must be
// digits (one bit per position), which must equal a given byte, and where
// each field starts. A text is then checked without walking its picture.
constexpr uint8_t absent = 0xFF;
constexpr size_t most_literals = 16;

struct CompiledLayout {
    uint32_t digit_mask = 0;
    uint8_t literal_count = 0;
    uint8_t literal_at[most_literals] = {};
    char literal[most_literals] = {};
    uint8_t year_at = absent, year_digits = 0;
    uint8_t month_at = absent, day_at = absent, day_digits = 0;
    uint8_t hour_at = absent, minute_at = absent, second_at = absent;
    uint8_t fraction_at = absent, fraction_digits = 0;
    uint8_t sign_at = absent, offset_hours_at = absent, offset_minutes_at = absent;
    uint8_t month_name_at = absent, zone_at = absent;
    char zone_kind = 0;
    bool weekday = false;
};

constexpr CompiledLayout compile(const Layout& layout) {
    CompiledLayout c{};
    const std::string_view p = layout.picture;
    unsigned offset_digits_seen = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto at = static_cast<uint8_t>(i);
        auto first = [&](uint8_t& field) {
            if (field == absent) field = at;
        };
        switch (p[i]) {
            case 'Y':
                first(c.year_at);
                ++c.year_digits;
                break;
            case 'M': first(c.month_at); break;
            case 'D':
                first(c.day_at);
                ++c.day_digits;
                break;
            case 'h': first(c.hour_at); break;
            case 'm': first(c.minute_at); break;
            case 's': first(c.second_at); break;
            case 'f':
                first(c.fraction_at);
                ++c.fraction_digits;
                break;
            case 'o':
                if (offset_digits_seen == 0) c.offset_hours_at = at;
                if (offset_digits_seen == 2) c.offset_minutes_at = at;
                ++offset_digits_seen;
                break;
            case '~': c.sign_at = at; break;
            case '?': break;
            case 'N': first(c.month_name_at); break;
            case 'W': c.weekday = true; break;
            case '@':
            case '%':
                if (c.zone_at == absent) {
                    c.zone_at = at;
                    c.zone_kind = p[i];
                }
                break;
            default:
                c.literal_at[c.literal_count] = at;
                c.literal[c.literal_count] = p[i];
                ++c.literal_count;
        }
        const char k = p[i];
        if (k == 'Y' || k == 'M' || k == 'D' || k == 'h' || k == 'm' || k == 's' || k == 'f' || k == 'o')
            c.digit_mask |= uint32_t{1} << i;
    }
    return c;
}

constexpr size_t longest_picture = 32;
constexpr size_t most_per_length = 16;

struct CompiledCatalogue {
    CompiledLayout compiled[layout_count] = {};
    unsigned char count[longest_picture + 1] = {};
    unsigned char index[longest_picture + 1][most_per_length] = {};
};

constexpr bool catalogue_fits() {
    size_t per_length[longest_picture + 1] = {};
    for (const Layout& layout : layouts) {
        const size_t length = layout.picture.size();
        if (length > longest_picture || ++per_length[length] > most_per_length) return false;
        size_t literals = 0;
        for (const char p : layout.picture)
            if (std::string_view("YMDhmsfo~?NW@%").find(p) == std::string_view::npos) ++literals;
        if (literals > most_literals) return false;
    }
    return true;
}
static_assert(catalogue_fits(), "raise longest_picture, most_per_length or most_literals");

constexpr CompiledCatalogue compile_catalogue() {
    CompiledCatalogue catalogue{};
    for (size_t i = 0; i < layout_count; ++i) {
        catalogue.compiled[i] = compile(layouts[i]);
        const size_t length = layouts[i].picture.size();
        catalogue.index[length][catalogue.count[length]++] = static_cast<unsigned char>(i);
    }
    return catalogue;
}

constexpr CompiledCatalogue catalogue = compile_catalogue();

unsigned number_at(const unsigned char* text, uint8_t at, unsigned digits) noexcept {
    unsigned value = 0;
    for (unsigned k = 0; k < digits; ++k) value = value * 10 + static_cast<unsigned>(text[at + k] - '0');
    return value;
}

// One bit per position of the text (8 to longest_picture bytes) that holds a
// digit. Two loads that lie inside the text, the second ending at its end,
// cover it: they may overlap, and both say the same of a shared byte.
uint32_t digit_positions(const unsigned char* text, size_t size) noexcept {
#if MORVANE_SSE2
    if (size >= 16) {
        const uint32_t head = Block16::load(text).digits();
        const uint32_t tail = Block16::load(text + size - 16).digits();
        return head | (tail << (size - 16));
    }
    if (size >= 8) {
        const uint32_t head = Block16::load_8(text).digits() & 0xFF;
        const uint32_t tail = Block16::load_8(text + size - 8).digits() & 0xFF;
        return head | (tail << (size - 8));
    }
#endif
    uint32_t mask = 0;
    for (size_t i = 0; i < size; ++i)
        mask |= static_cast<uint32_t>(static_cast<unsigned char>(text[i] - '0') < 10) << i;
    return mask;
}

#if defined(__GNUC__)
#define MORVANE_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define MORVANE_ALWAYS_INLINE inline
#endif

// Whether the text has a digit wherever the layout wants one: the first test
// of a layout, made by the callers of its matcher.
bool has_digits_of(const CompiledLayout& c, uint32_t digits) noexcept {
    return (digits & c.digit_mask) == c.digit_mask;
}

// The same decision as reading the picture character by character, for a
// text that has_digits_of the layout: literals, sign and weekday first, then
// the zone, the month name last.
MORVANE_ALWAYS_INLINE bool match_compiled(const Layout& layout, const CompiledLayout& c, const unsigned char* text,
                                          DateTimeParts& parts) noexcept {
    for (size_t k = 0; k < c.literal_count; ++k)
        if (text[c.literal_at[k]] != static_cast<unsigned char>(c.literal[k])) return false;
    int sign = 1;
    if (c.sign_at != absent) {
        const unsigned char s = text[c.sign_at];
        if (s != '+' && s != '-') return false;
        sign = s == '-' ? -1 : 1;
    }
    if (c.weekday && !is_weekday(text)) return false;

    int offset = 0;
    if (c.zone_kind == '@') {
        if (!military_zone(text[c.zone_at], offset)) return false;
    } else if (c.zone_kind == '%') {
        if (!us_zone(text + c.zone_at, offset)) return false;
    } else if (c.offset_hours_at != absent) {
        offset = sign * static_cast<int>(number_at(text, c.offset_hours_at, 2) * 60 +
                                         number_at(text, c.offset_minutes_at, 2));
    }

    unsigned month = c.month_at != absent ? number_at(text, c.month_at, 2) : 0;
    if (c.month_name_at != absent) {
        month = static_cast<unsigned>(month_number(text + c.month_name_at));
        if (month == 0) return false;
    }
    const unsigned year = c.year_at != absent ? number_at(text, c.year_at, c.year_digits) : 0;
    const unsigned day = c.day_at != absent ? number_at(text, c.day_at, c.day_digits) : 0;

    if (!compact_digits_accepted(layout.compact, year, month, day)) return false;

    parts.year = static_cast<uint16_t>(year);
    parts.month = static_cast<uint16_t>(month);
    parts.day = static_cast<uint16_t>(day);
    if (c.hour_at != absent) parts.hour = static_cast<uint16_t>(number_at(text, c.hour_at, 2));
    if (c.minute_at != absent) parts.minute = static_cast<uint16_t>(number_at(text, c.minute_at, 2));
    if (c.second_at != absent) parts.second = static_cast<uint16_t>(number_at(text, c.second_at, 2));
    if (c.fraction_digits == 3) parts.millisecond = static_cast<uint16_t>(number_at(text, c.fraction_at, 3));
    if (c.fraction_digits == 6) parts.microsecond = number_at(text, c.fraction_at, 6);
    parts.offset = static_cast<int16_t>(offset);
    return true;
}

// match_compiled made once per layout of the catalogue: its positions and
// field lengths become constants, and the tests of absent fields vanish.
using LayoutMatcher = bool (*)(const unsigned char*, DateTimeParts&) noexcept;

template <size_t I>
bool match_layout(const unsigned char* text, DateTimeParts& parts) noexcept {
    return match_compiled(layouts[I], catalogue.compiled[I], text, parts);
}

template <size_t... I>
constexpr std::array<LayoutMatcher, sizeof...(I)> make_matchers(std::index_sequence<I...>) {
    return {&match_layout<I>...};
}

constexpr auto matchers = make_matchers(std::make_index_sequence<layout_count>{});
static_assert(layout_count < no_layout, "a layout index fits a byte below no_layout");

// A picture position that every matching text holds the same way: a digit
// ('0' stands for any digit) or a given byte; 0 when it is not fixed.
constexpr char fixed_at(std::string_view picture, size_t i) {
    const char p = picture[i];
    if (p == 'Y' || p == 'M' || p == 'D' || p == 'h' || p == 'm' || p == 's' || p == 'f' || p == 'o') return '0';
    if (p == '~' || p == '?' || p == 'N' || p == 'W' || p == '@' || p == '%') return 0;
    return p;
}

constexpr bool contains(std::string_view set, char c) {
    for (const char s : set)
        if (s == c) return true;
    return false;
}

// True when every earlier layout of its length differs from the layout of
// this index in a fixed position (digit against byte, or two bytes): no
// earlier layout matches a text that this one matches.
constexpr bool first_of_its_shape(size_t index) {
    const std::string_view picture = layouts[index].picture;
    for (size_t j = 0; j < index; ++j) {
        const std::string_view earlier = layouts[j].picture;
        if (earlier.size() != picture.size()) continue;
        bool differs = false;
        for (size_t i = 0; i < picture.size() && !differs; ++i) {
            const char a = fixed_at(earlier, i), b = fixed_at(picture, i);
            differs = a != 0 && b != 0 && a != b;
        }
        if (!differs) return false;
    }
    return true;
}

constexpr bool decides_alone(size_t index) {
    const std::string_view picture = layouts[index].picture;
    if (picture.size() < 8 || fixed_at(picture, 0) != '0') return false;
    size_t first_other = 0;
    while (first_other < picture.size() && fixed_at(picture, first_other) == '0') ++first_other;
    if (first_other == picture.size()) return false;
    const char after_digits = fixed_at(picture, first_other);
    if (after_digits == 0) return false;
    // An IPv4 address has 7 to 15 bytes, an IPv6 one 15 to 39.
    bool no_ipv4 = picture.size() > 15, no_ipv6 = picture.size() < 15;
    bool digits_and_points_only = true;
    size_t points = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
        const char c = fixed_at(picture, i);
        if (c == 0) digits_and_points_only = false;
        if (c == 0 || c == '0') continue;
        if (c == '.') ++points;
        if (!contains("0123456789.", c)) no_ipv4 = true;
        if (!contains("0123456789ABCDEF:", c)) no_ipv6 = true;
        if (c != '.') digits_and_points_only = false;
    }
    // A text of digits and points only (every position fixed) holds as many
    // points as the picture: an IPv4 address holds three, and a number with
    // more than one needs an "e-" after the first.
    if (digits_and_points_only && points != 3) no_ipv4 = true;
    const bool no_number = after_digits != '.' || (digits_and_points_only && points >= 2);
    return no_number && no_ipv4 && no_ipv6 && first_of_its_shape(index);
}

template <size_t... I>
constexpr std::array<bool, sizeof...(I)> make_decides_alone(std::index_sequence<I...>) {
    return {decides_alone(I)...};
}

constexpr auto alone = make_decides_alone(std::make_index_sequence<layout_count>{});

// The offset's sign and digits, a military or US zone: the fields that set a non-zero offset.
constexpr bool reads_offset(size_t index) {
    for (const char c : layouts[index].picture)
        if (contains("~o@%", c)) return true;
    return false;
}

template <size_t... I>
constexpr std::array<bool, sizeof...(I)> make_reads_offset(std::index_sequence<I...>) {
    return {reads_offset(I)...};
}

constexpr auto with_offset = make_reads_offset(std::make_index_sequence<layout_count>{});

#if MORVANE_SSE2
template <size_t... I>
constexpr std::array<bool, sizeof...(I)> make_first_of_its_shape(std::index_sequence<I...>) {
    return {first_of_its_shape(I)...};
}

constexpr auto first_of_shape = make_first_of_its_shape(std::make_index_sequence<layout_count>{});

// The ISO 8601 date-times with seconds ("YYYY-MM-DD", "T" or a blank,
// "hh:mm:ss", then a fraction of 3 or 6 digits, "Z" or an offset as the
// catalogue has them) are by far the most common texts. They are read by one
// path for all their layouts, without the call through the matcher table:
// texts of mixed layouts would make that call's target unpredictable.
constexpr size_t iso_clock_length = 19;  // "YYYY-MM-DDThh:mm:ss"

// One of those layouts as two 16-byte windows of the text, the first at its
// start and the second ending at its end: the bytes its literals must equal.
// A sign's mask clears the two bits in which '+' and '-' differ; ')' and '/'
// pass it too, and are refused by the reader.
// The fields that vary between them are positions and factors of 0 or 1: a
// field that the layout lacks is read from the year's digits at 0 and
// multiplied by 0, so that every layout takes the same path without a branch.
struct IsoLayout {
    uint8_t index = no_layout;
    uint32_t digit_mask = 0;
    unsigned char head_mask[16] = {}, head_bytes[16] = {};
    unsigned char tail_mask[16] = {}, tail_bytes[16] = {};
    uint8_t fraction_at = 0, fraction_rest_at = 0;  // its first 3 digits, and the next 3 of a 6-digit one
    unsigned milliseconds = 0, microseconds = 0;    // 1 for a fraction of 3 or of 6 digits
    uint8_t sign_at = 0, offset_at = 0;
    unsigned signed_offset = 0;                     // 1 for a "~oo:oo" offset
};

constexpr unsigned char sign_mask = static_cast<unsigned char>(~('+' ^ '-'));

constexpr void set_window_byte(IsoLayout& iso, size_t size, size_t at, unsigned char mask, unsigned char byte) {
    if (at < 16) {
        iso.head_mask[at] = mask;
        iso.head_bytes[at] = byte & mask;
    }
    if (at >= size - 16) {
        iso.tail_mask[at - (size - 16)] = mask;
        iso.tail_bytes[at - (size - 16)] = byte & mask;
    }
}

constexpr bool is_iso_with_seconds(std::string_view picture) {
    return picture.size() >= iso_clock_length && picture.substr(0, 10) == "YYYY-MM-DD" &&
           (picture[10] == 'T' || picture[10] == ' ') && picture.substr(11, 8) == "hh:mm:ss";
}

// The rest of such a layout, after the seconds: what the reader below takes.
constexpr bool has_iso_tail(std::string_view tail) {
    constexpr std::string_view fractions[] = {"", ".fff", ".ffffff"};
    constexpr std::string_view zones[] = {"", "Z", "~oo:oo"};
    for (const std::string_view fraction : fractions)
        for (const std::string_view zone : zones)
            if (tail.size() == fraction.size() + zone.size() && tail.substr(0, fraction.size()) == fraction &&
                tail.substr(fraction.size()) == zone)
                return true;
    return false;
}

// By length and by the byte after the date (0: "T", 1: a blank): the
// first such layout of that length, when no earlier layout of its length
// can match a text that it matches.
using IsoLayouts = std::array<std::array<IsoLayout, 2>, longest_picture + 1>;

constexpr IsoLayouts make_iso_layouts() {
    IsoLayouts table{};
    for (size_t i = 0; i < layout_count; ++i) {
        const std::string_view picture = layouts[i].picture;
        if (!is_iso_with_seconds(picture) || !has_iso_tail(picture.substr(iso_clock_length)) || !first_of_shape[i])
            continue;
        IsoLayout& iso = table[picture.size()][picture[10] == ' ' ? 1 : 0];
        if (iso.index != no_layout) continue;
        const CompiledLayout& c = catalogue.compiled[i];
        iso.index = static_cast<uint8_t>(i);
        iso.digit_mask = c.digit_mask;
        for (size_t at = 0; at < picture.size(); ++at) {
            const char fixed = fixed_at(picture, at);
            if (picture[at] == '~') {
                set_window_byte(iso, picture.size(), at, sign_mask, '+');
            } else if (fixed != 0 && fixed != '0') {
                set_window_byte(iso, picture.size(), at, 0xFF, static_cast<unsigned char>(fixed));
            }
        }
        if (c.fraction_digits != 0) {
            iso.fraction_at = c.fraction_at;
            iso.milliseconds = c.fraction_digits == 3;
            iso.microseconds = c.fraction_digits == 6;
            if (c.fraction_digits == 6) iso.fraction_rest_at = static_cast<uint8_t>(c.fraction_at + 3);
        }
        if (c.sign_at != absent) {
            iso.sign_at = c.sign_at;
            iso.offset_at = c.offset_hours_at;
            iso.signed_offset = 1;
        }
    }
    return table;
}

constexpr IsoLayouts iso_layouts = make_iso_layouts();

bool window_matches(const unsigned char* at, const unsigned char* mask, const unsigned char* bytes) noexcept {
    return Block16::load(at).matches(Block16::load(bytes), Block16::load(mask)) == 0xFFFF;
}

// The same decision and parts as the matcher of the text's ISO layout, for a
// text of at least iso_clock_length bytes with '-' at 4 and 7.
MORVANE_ALWAYS_INLINE bool scan_iso_with_seconds(const unsigned char* text, size_t size, uint32_t digits,
                                                 DateTimeScan& scan) noexcept {
    const IsoLayout& iso = iso_layouts[size][text[10] == ' '];
    const unsigned char sign = text[iso.sign_at];
    // Of the bytes that pass the sign's mask, only '+' and '-' are 0 or 2 above '+'.
    const unsigned bad_sign = iso.signed_offset & static_cast<unsigned>(((sign - '+') & ~2) != 0);
    if (iso.index == no_layout || (digits & iso.digit_mask) != iso.digit_mask ||
        !window_matches(text, iso.head_mask, iso.head_bytes) ||
        !window_matches(text + size - 16, iso.tail_mask, iso.tail_bytes) || bad_sign != 0)
        return false;

    const unsigned fraction_head = number_at(text, iso.fraction_at, 3);
    const unsigned fraction_rest = number_at(text, iso.fraction_rest_at, 3);
    const unsigned offset = number_at(text, iso.offset_at, 2) * 60 + number_at(text, static_cast<uint8_t>(iso.offset_at + 3), 2);
    const int negative = static_cast<int>(iso.signed_offset & (sign == '-'));

    DateTimeParts& parts = scan.parts;
    parts.year = static_cast<uint16_t>(number_at(text, 0, 4));
    parts.month = static_cast<uint16_t>(number_at(text, 5, 2));
    parts.day = static_cast<uint16_t>(number_at(text, 8, 2));
    parts.hour = static_cast<uint16_t>(number_at(text, 11, 2));
    parts.minute = static_cast<uint16_t>(number_at(text, 14, 2));
    parts.second = static_cast<uint16_t>(number_at(text, 17, 2));
    parts.millisecond = static_cast<uint16_t>(fraction_head * iso.milliseconds);
    parts.microsecond = (fraction_head * 1000 + fraction_rest) * iso.microseconds;
    parts.offset = static_cast<int16_t>(static_cast<int>(offset * iso.signed_offset) * (1 - 2 * negative));
    scan.kind = layouts[iso.index].kind;
    scan.form = layouts[iso.index].form;
    scan.layout = iso.index;
    return true;
}
#endif

}  // namespace

DateTimeScan scan_datetime_layout(std::string_view text, size_t layout) noexcept {
    DateTimeScan scan;
    if (layout >= layout_count || text.size() != layouts[layout].picture.size()) return scan;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (has_digits_of(catalogue.compiled[layout], digit_positions(bytes, text.size())) &&
        matchers[layout](bytes, scan.parts)) {
        scan.kind = layouts[layout].kind;
        scan.form = layouts[layout].form;
        scan.layout = static_cast<uint8_t>(layout);
    }
    return scan;
}

bool layout_decides_alone(size_t layout) noexcept { return layout < layout_count && alone[layout]; }

bool layout_carries_offset(size_t layout) noexcept { return layout < layout_count && with_offset[layout]; }

DateTimeScan scan_datetime(std::string_view text) noexcept {
    DateTimeScan scan;
    const size_t size = text.size();
    if (size > longest_picture) return scan;
    const size_t candidates = catalogue.count[size];
    if (candidates == 0) return scan;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const uint32_t digits = digit_positions(bytes, size);
#if MORVANE_SSE2
    // A text that its ISO layout refuses may still match another layout: the
    // walk below decides it.
    if (size >= iso_clock_length && bytes[4] == '-' && bytes[7] == '-' && scan_iso_with_seconds(bytes, size, digits, scan))
        return scan;
#endif
    for (size_t k = 0; k < candidates; ++k) {
        const size_t i = catalogue.index[size][k];
        // A layout writes the parts only once it has matched.
        if (has_digits_of(catalogue.compiled[i], digits) && matchers[i](bytes, scan.parts)) {
            scan.kind = layouts[i].kind;
            scan.form = layouts[i].form;
            scan.layout = static_cast<uint8_t>(i);
            return scan;
        }
    }
    return scan;
}
bool datetime_fields_valid(const DateTimeScan& scan) noexcept {
    const DateTimeParts& p = scan.parts;
    const bool date_ok = p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 &&
                         p.day >= 1 && p.day <= days_in_month(p.year, p.month);
    // A timezone takes offsets strictly between -24 h and +24 h.
    const bool time_ok = p.hour < 24 && p.minute < 60 && p.second < 60 && p.millisecond < 1000 &&
                         p.microsecond < 1000000 && p.offset > -1440 && p.offset < 1440;
    switch (scan.kind) {
        case DateTimeKind::date: return date_ok;
        case DateTimeKind::time: return time_ok;
        case DateTimeKind::datetime: return date_ok && time_ok;
        case DateTimeKind::none: return false;
    }
    return false;
}

}  // namespace morvane
