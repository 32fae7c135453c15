// The commonest layouts of date and stamp columns, read in one step: the
// plain ISO date "YYYY-MM-DD" and the ISO stamp to the second
// ("YYYY-MM-DD hh:mm:ss", or with a "T"). A column's scanners remember the
// layout of its last dated cell; when it is one of these, the next cells
// are read with the layout's positions written out, not by the catalogue's
// matcher and the separate check of the fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "evaluation/datetime_layouts.hpp"
#include "evaluation/datetime_scan.hpp"

namespace morvane {

constexpr uint8_t layout_index_of(std::string_view picture) noexcept {
    for (size_t i = 0; i < datetime_layouts::layout_count; ++i)
        if (datetime_layouts::layouts[i].picture == picture) return static_cast<uint8_t>(i);
    return no_layout;
}

inline constexpr uint8_t iso_date_layout = layout_index_of("YYYY-MM-DD");
inline constexpr uint8_t iso_stamp_layout = layout_index_of("YYYY-MM-DD hh:mm:ss");
inline constexpr uint8_t iso_t_stamp_layout = layout_index_of("YYYY-MM-DDThh:mm:ss");
static_assert(iso_date_layout != no_layout && iso_stamp_layout != no_layout && iso_t_stamp_layout != no_layout,
              "the catalogue reads the ISO date and stamps");

struct IsoMoment {
    unsigned year = 0, month = 0, day = 0;
    unsigned hour = 0, minute = 0, second = 0;  // zero for a date
};

// A byte's digit value; `wrong` gets a bit when it is no digit.
__attribute__((always_inline)) inline unsigned digit_of(char byte, unsigned& wrong) noexcept {
    const unsigned value = static_cast<unsigned>(static_cast<unsigned char>(byte)) - '0';
    wrong |= static_cast<unsigned>(value > 9);
    return value;
}

// The fields of a cell in the ISO layout of this index, when that layout
// reads the cell and the date and datetime constructors take its fields: the
// same cells and fields as scan_datetime_layout and datetime_fields_valid.
// False otherwise, and for any other layout: the general path decides.
// Always inlined into the date columns' fast paths and the column memory.
__attribute__((always_inline)) inline bool read_iso_moment(std::string_view cell, uint8_t layout, IsoMoment& moment) noexcept {
    const char* const text = cell.data();
    if (layout == iso_date_layout) {
        if (cell.size() != 10) return false;
    } else if (layout == iso_stamp_layout || layout == iso_t_stamp_layout) {
        if (cell.size() != 19 || text[10] != (layout == iso_stamp_layout ? ' ' : 'T')) return false;
    } else {
        return false;
    }
    unsigned wrong = static_cast<unsigned>(text[4] != '-') | static_cast<unsigned>(text[7] != '-');
    moment.year = digit_of(text[0], wrong) * 1000 + digit_of(text[1], wrong) * 100 + digit_of(text[2], wrong) * 10 +
                  digit_of(text[3], wrong);
    moment.month = digit_of(text[5], wrong) * 10 + digit_of(text[6], wrong);
    moment.day = digit_of(text[8], wrong) * 10 + digit_of(text[9], wrong);
    if (cell.size() == 19) {
        wrong |= static_cast<unsigned>(text[13] != ':') | static_cast<unsigned>(text[16] != ':');
        moment.hour = digit_of(text[11], wrong) * 10 + digit_of(text[12], wrong);
        moment.minute = digit_of(text[14], wrong) * 10 + digit_of(text[15], wrong);
        moment.second = digit_of(text[17], wrong) * 10 + digit_of(text[18], wrong);
    }
    // The month is checked before it picks its length of days.
    return wrong == 0 && moment.year != 0 && moment.month - 1 <= 11 && moment.day != 0 &&
           moment.day <= days_in_month(moment.year, moment.month) && moment.hour <= 23 && moment.minute <= 59 &&
           moment.second <= 59;
}

}  // namespace morvane
