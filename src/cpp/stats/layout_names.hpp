// A readable name for each date-time layout of the catalogue, made from its
// picture: YYYY, MM, DD, hh, mm, ss and fraction digits f as they stand,
// "±hh:mm" or "±hhmm" for an offset, "Jan" for a month name, "Mon" for a
// weekday name, "z" for a one-letter military zone, "zzz" for a three-letter
// US zone, "?" for any one character; every other character stands for
// itself ("DD.MM.YYYY", "YYYY-MM-DDThh:mm:ssZ", "Mon? DD Jan YYYY hh:mm:ss zzz").
// No two layouts share a name.
#pragma once
#include <cstddef>
#include <string_view>

namespace morvane {

// The name of the layout of this catalogue index; empty past the catalogue.
std::string_view layout_name(size_t layout) noexcept;

}  // namespace morvane
