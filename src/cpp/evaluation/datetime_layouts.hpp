// The catalogue of date and time layouts, shared by the scanner and its
// slow reference reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "evaluation/datetime_scan.hpp"

namespace morvane {
namespace datetime_layouts {

// How the eight leading digits of a compact layout are checked.
enum class Compact : uint8_t { none,
                               tested,
                               plain,
                               swapped };

// Whether a compact layout takes its eight leading digits, read as year,
// month and day: as one number N, N > 100 and the month part (MM of
// YYYYMMDD, or the last two digits of the swapped YYYYDDMM) in range.
inline bool compact_digits_accepted(Compact compact, unsigned year, unsigned month, unsigned day) noexcept {
    if (compact == Compact::tested) {
        const unsigned n = year * 10000 + month * 100 + day;
        return n > 100 && n % 10000 < 1300;
    }
    if (compact == Compact::swapped) {
        const unsigned swapped_n = year * 10000 + day * 100 + month;
        return swapped_n > 100 && swapped_n % 100 <= 12;
    }
    return true;
}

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

inline constexpr DateTimeKind DT = DateTimeKind::datetime;
inline constexpr DateTimeKind DA = DateTimeKind::date;
inline constexpr DateTimeKind TI = DateTimeKind::time;

inline constexpr Layout layouts[] = {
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

constexpr unsigned char upper(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Compares three letters without regard to case with an upper-case name.
inline bool name_equals(const unsigned char* letters, const char* name) noexcept {
    return upper(letters[0]) == name[0] && upper(letters[1]) == name[1] &&
           upper(letters[2]) == name[2];
}

inline constexpr const char* month_names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
inline constexpr const char* weekday_names[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// 1 to 12 for JAN to DEC, 0 for anything else.
inline int month_number(const unsigned char* letters) noexcept {
    for (int i = 0; i < 12; ++i)
        if (name_equals(letters, month_names[i])) return i + 1;
    return 0;
}

inline bool is_weekday(const unsigned char* letters) noexcept {
    for (const char* name : weekday_names)
        if (name_equals(letters, name)) return true;
    return false;
}

// Offsets in minutes of the military one-letter zones; false for other letters.
inline bool military_zone(unsigned char letter, int& offset) noexcept {
    switch (upper(letter)) {
        case 'A': offset = -60; return true;
        case 'M': offset = -720; return true;
        case 'N': offset = 60; return true;
        case 'Y': offset = 720; return true;
        default: return false;
    }
}

inline bool us_zone(const unsigned char* letters, int& offset) noexcept {
    struct Zone {
        const char* name;
        int hours;
    };
    static const Zone zones[] = {{"GMT", 0}, {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const Zone& zone : zones) {
        if (name_equals(letters, zone.name)) {
            offset = zone.hours * 60;
            return true;
        }
    }
    return false;
}

inline constexpr size_t layout_count = sizeof(layouts) / sizeof(layouts[0]);

}  // namespace datetime_layouts
}  // namespace morvane
