#include "evaluation/datetime_scan.hpp"

#include "module/bytes.hpp"

namespace morvane {
namespace {

// How the eight leading digits of a compact layout are checked.
// clang-format off
enum class Compact : uint8_t { none, tested, plain, swapped };
// clang-format on

// A layout picture, one character per text position:
//   Y M D h m s  digits of year, month, day, hour, minute, second
//   f            fraction digit (three make milliseconds, six microseconds)
//   o            offset digit (hhmm), ~ its sign (+ or -)
//   N            month name letter, W weekday name letter
//   ?            any byte
//   @            one-letter military zone, %  three-letter US zone
// Any other character stands for itself.
struct Layout {
    std::string_view picture;
    int form;
    DateTimeKind kind;
    Compact compact;
};

constexpr DateTimeKind DT = DateTimeKind::datetime;
constexpr DateTimeKind DA = DateTimeKind::date;
constexpr DateTimeKind TI = DateTimeKind::time;

constexpr Layout layouts[] = {
    {"YYYYMMDD hh:mm:ss.fff", 1, DT, Compact::tested},
    {"YYYY/MM/DD hh:mm:ss.fff", 2, DT, Compact::none},
    {"DD/MM/YYYY hh:mm:ss.fff", 3, DT, Compact::none},
    {"YYYY-MM-DD hh:mm:ss.fff", 4, DT, Compact::none},
    {"DD-MM-YYYY hh:mm:ss.fff", 5, DT, Compact::none},
    {"YYYY-MM-DDThh:mm:ss.fff", 6, DT, Compact::none},
    {"YYYYMMDD hh:mm:ss", 7, DT, Compact::plain},
    {"YYYYMMDDThh:mm:ss", 8, DT, Compact::tested},
    {"YYYY/MM/DD hh:mm:ss", 9, DT, Compact::none},
    {"DD/MM/YYYY hh:mm:ss", 10, DT, Compact::none},
    {"YYYY-MM-DD hh:mm:ss", 11, DT, Compact::none},
    {"DD-MM-YYYY hh:mm:ss", 12, DT, Compact::none},
    {"YYYY-MM-DDThh:mm:ss", 13, DT, Compact::none},
    {"YYYYMMDDThh:mm:ss.fff", 14, DT, Compact::tested},
    {"DD-MM-YYYYThh:mm:ss.fff", 15, DT, Compact::none},
    {"DD-MM-YYYYThh:mm:ss", 16, DT, Compact::none},
    {"YYYYMMDDThhmm", 17, DT, Compact::tested},
    {"YYYYMMDDThhmmss", 18, DT, Compact::tested},
    {"YYYYMMDDThhmmssfff", 19, DT, Compact::tested},
    {"YYYY-MM-DDThh:mm:ssZ", 20, DT, Compact::none},
    {"YYYY-MM-DDThh:mm:ss~oo:oo", 20, DT, Compact::none},
    {"YYYY-MM-DDThh:mmZ", 21, DT, Compact::none},
    {"YYYY-MM-DDThh:mm~oo:oo", 21, DT, Compact::none},
    {"DD/NNN/YYYY:hh:mm:ss ~oooo", 22, DT, Compact::none},
    {"WWW? DD NNN YYYY hh:mm:ss @", 23, DT, Compact::none},
    {"WWW? DD NNN YYYY hh:mm:ss UT", 23, DT, Compact::none},
    {"WWW? DD NNN YYYY hh:mm:ss %%%", 23, DT, Compact::none},
    {"WWW? DD NNN YYYY hh:mm:ss ~oooo", 23, DT, Compact::none},
    {"YYYYMMDD hh:mm:ss.ffffff", 24, DT, Compact::tested},
    {"YYYY/MM/DD hh:mm:ss.ffffff", 25, DT, Compact::none},
    {"DD/MM/YYYY hh:mm:ss.ffffff", 26, DT, Compact::none},
    {"YYYY-MM-DD hh:mm:ss.ffffff", 27, DT, Compact::none},
    {"DD-MM-YYYY hh:mm:ss.ffffff", 28, DT, Compact::none},
    {"YYYY-MM-DDThh:mm:ss.ffffff", 29, DT, Compact::none},
    {"YYYYMMDDThh:mm:ss.ffffff", 30, DT, Compact::tested},
    {"DD-MM-YYYYThh:mm:ss.ffffff", 31, DT, Compact::none},
    {"YYYYMMDDThhmmssffffff", 32, DT, Compact::tested},
    {"YYYY-MM-DDThh:mm:ss.fffZ", 33, DT, Compact::none},
    {"YYYY-MM-DDThh:mm:ss.fff~oo:oo", 33, DT, Compact::none},
    {"YYYY-MM-DDThh:mm:ss.ffffffZ", 34, DT, Compact::none},
    {"YYYY-MM-DDThh:mm:ss.ffffff~oo:oo", 34, DT, Compact::none},
    {"YYYYMMDD", 35, DA, Compact::tested},
    {"YYYYDDMM", 36, DA, Compact::swapped},
    {"YYYY/MM/DD", 37, DA, Compact::none},
    {"DD/MM/YYYY", 38, DA, Compact::none},
    {"YYYY-MM-DD", 39, DA, Compact::none},
    {"DD-MM-YYYY", 40, DA, Compact::none},
    {"DD.MM.YYYY", 41, DA, Compact::none},
    {"DD-NNN-YY", 42, DA, Compact::none},
    {"D-NNN-YY", 43, DA, Compact::none},
    {"DD-NNN-YYYY", 44, DA, Compact::none},
    {"D-NNN-YYYY", 45, DA, Compact::none},
    {"hh:mm:ss.fff", 46, TI, Compact::none},
    {"hh:mm:ss", 47, TI, Compact::none},
    {"hh mm ss fff", 48, TI, Compact::none},
    {"hh mm ss", 49, TI, Compact::none},
    {"hh.mm.ss.fff", 50, TI, Compact::none},
    {"hh.mm.ss", 51, TI, Compact::none},
    {"hhmm", 52, TI, Compact::none},
    {"hhmmss", 53, TI, Compact::none},
    {"hhmmssfff", 54, TI, Compact::none},
};

// Compares three letters without regard to case with an upper-case name.
bool name_equals(const unsigned char* letters, const char* name) noexcept {
    return ascii_upper(letters[0]) == name[0] && ascii_upper(letters[1]) == name[1] &&
           ascii_upper(letters[2]) == name[2];
}

// 1 to 12 for JAN to DEC, 0 for anything else.
int month_number(const unsigned char* letters) noexcept {
    static const char* const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int i = 0; i < 12; ++i)
        if (name_equals(letters, names[i])) return i + 1;
    return 0;
}

bool is_weekday(const unsigned char* letters) noexcept {
    static const char* const names[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    for (const char* name : names)
        if (name_equals(letters, name)) return true;
    return false;
}

// Offsets in minutes of the military one-letter zones; false for other letters.
bool military_zone(unsigned char letter, int& offset) noexcept {
    switch (ascii_upper(letter)) {
        case 'A': offset = -60; return true;
        case 'M': offset = -720; return true;
        case 'N': offset = 60; return true;
        case 'Y': offset = 720; return true;
        default: return false;
    }
}

bool us_zone(const unsigned char* letters, int& offset) noexcept {
    struct Zone {
        const char* name;
        int hours;
    };
    // clang-format off
    static const Zone zones[] = {{"GMT", 0},  {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                 {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    // clang-format on
    for (const Zone& zone : zones) {
        if (name_equals(letters, zone.name)) {
            offset = zone.hours * 60;
            return true;
        }
    }
    return false;
}

// Reads the text against one picture. The digits, separators and names are
// tested before the zone; the month name last.
bool match_layout(const Layout& layout, const unsigned char* text, DateTimeParts& parts) noexcept {
    const std::string_view picture = layout.picture;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    unsigned fraction = 0, fraction_digits = 0, offset_digits = 0;
    int sign = 1;
    size_t month_at = picture.size(), zone_at = picture.size();
    char zone_kind = 0;

    for (size_t i = 0; i < picture.size(); ++i) {
        const char p = picture[i];
        const unsigned char c = text[i];
        const bool digit = is_digit(c);
        const unsigned value = static_cast<unsigned>(c - '0');
        switch (p) {
                // clang-format off
            case 'Y': if (!digit) return false; year = year * 10 + value; break;
            case 'M': if (!digit) return false; month = month * 10 + value; break;
            case 'D': if (!digit) return false; day = day * 10 + value; break;
            case 'h': if (!digit) return false; hour = hour * 10 + value; break;
            case 'm': if (!digit) return false; minute = minute * 10 + value; break;
            case 's': if (!digit) return false; second = second * 10 + value; break;
            case 'f': if (!digit) return false; fraction = fraction * 10 + value; ++fraction_digits; break;
            case 'o': if (!digit) return false; offset_digits = offset_digits * 10 + value; break;
            case '~':
                if (c != '+' && c != '-') return false;
                sign = c == '-' ? -1 : 1;
                break;
            case '?': break;
            case 'N': if (month_at == picture.size()) month_at = i; break;
            case 'W':
                if (i == 0 && !(picture.size() >= 3 && is_weekday(text))) return false;
                break;
            case '@': case '%':
                if (zone_at == picture.size()) { zone_at = i; zone_kind = p; }
                break;
                // clang-format on
            default:
                if (c != static_cast<unsigned char>(p)) return false;
        }
    }

    int offset = 0;
    if (zone_kind == '@') {
        if (!military_zone(text[zone_at], offset)) return false;
    } else if (zone_kind == '%') {
        if (!us_zone(text + zone_at, offset)) return false;
    } else {
        offset = sign * static_cast<int>((offset_digits / 100) * 60 + offset_digits % 100);
    }
    if (month_at != picture.size()) {
        month = static_cast<unsigned>(month_number(text + month_at));
        if (month == 0) return false;
    }

    if (layout.compact == Compact::tested || layout.compact == Compact::swapped) {
        // The eight digits read as one number N: N > 100, and the month part
        // (MM of YYYYMMDD, or the last two digits of the swapped YYYYDDMM) in range.
        const unsigned n = year * 10000 + month * 100 + day;
        const unsigned swapped_n = year * 10000 + day * 100 + month;
        if (layout.compact == Compact::tested && !(n > 100 && n % 10000 < 1300)) return false;
        if (layout.compact == Compact::swapped && !(swapped_n > 100 && swapped_n % 100 <= 12)) return false;
    }

    parts.year = static_cast<uint16_t>(year);
    parts.month = static_cast<uint16_t>(month);
    parts.day = static_cast<uint16_t>(day);
    parts.hour = static_cast<uint16_t>(hour);
    parts.minute = static_cast<uint16_t>(minute);
    parts.second = static_cast<uint16_t>(second);
    if (fraction_digits == 3) parts.millisecond = static_cast<uint16_t>(fraction);
    if (fraction_digits == 6) parts.microsecond = fraction;
    parts.offset = static_cast<int16_t>(offset);
    return true;
}

bool is_leap_year(unsigned year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned days_in_month(unsigned year, unsigned month) noexcept {
    static const unsigned char days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// The layouts of each length, in catalogue order, so that a scan tries only
// the layouts of its text's length (a picture matches texts of its length only).
constexpr size_t longest_picture = 32;
constexpr size_t most_per_length = 16;
constexpr size_t layout_count = sizeof(layouts) / sizeof(layouts[0]);

struct LayoutsByLength {
    unsigned char count[longest_picture + 1] = {};
    unsigned char index[longest_picture + 1][most_per_length] = {};
};

constexpr LayoutsByLength index_layouts_by_length() {
    LayoutsByLength by_length{};
    for (size_t i = 0; i < layout_count; ++i) {
        const size_t length = layouts[i].picture.size();
        by_length.index[length][by_length.count[length]++] = static_cast<unsigned char>(i);
    }
    return by_length;
}

constexpr bool pictures_fit_the_index() {
    size_t per_length[longest_picture + 1] = {};
    for (size_t i = 0; i < layout_count; ++i) {
        const size_t length = layouts[i].picture.size();
        if (length > longest_picture || ++per_length[length] > most_per_length) return false;
    }
    return true;
}
static_assert(pictures_fit_the_index(), "raise longest_picture or most_per_length");

constexpr LayoutsByLength layouts_by_length = index_layouts_by_length();

}  // namespace

DateTimeScan scan_datetime(std::string_view text) noexcept {
    DateTimeScan scan;
    if (text.size() > longest_picture) return scan;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t candidates = layouts_by_length.count[text.size()];
    for (size_t k = 0; k < candidates; ++k) {
        const Layout& layout = layouts[layouts_by_length.index[text.size()][k]];
        DateTimeParts parts;
        if (match_layout(layout, bytes, parts)) {
            scan.kind = layout.kind;
            scan.form = layout.form;
            scan.parts = parts;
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
