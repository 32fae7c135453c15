// Whole-text recognisers for the six value patterns. Each accepts exactly the
// language of its regular expression (ECMAScript grammar, whole-text match):
//   true    (true|t)                       ignoring case
//   false   (false|f)                      ignoring case
//   number  (^([+-]?\d[0-9]*)?(\.(.*e-)?)?([0-9]*)?$)
//   uuid    ^[0-9a-f]{8}-[0-9a-f]{4}-[0-5][0-9a-f]{3}-[089ab][0-9a-f]{3}-[0-9a-f]{12}$  ignoring case
//   ipv4    ^((25[0-5]|(2[0-4]|1\d|[1-9]|)\d)\.){3}(25[0-5]|(2[0-4]|1\d|[1-9]|)\d)$
//   ipv6    ^(?:[A-F0-9]{1,4}:){7}[A-F0-9]{1,4}$
// In that grammar "." is any byte but line feed and carriage return, and "$"
// is the end of the text only.
#pragma once
#include <string_view>

#include "common/bytes.hpp"

namespace morvane {

bool match_true(std::string_view text) noexcept;
bool match_false(std::string_view text) noexcept;
bool match_number(std::string_view text) noexcept;
bool match_uuid(std::string_view text) noexcept;
bool match_ipv4(std::string_view text) noexcept;
bool match_ipv6(std::string_view text) noexcept;

// The UUID pattern's version byte ([0-5]) and variant byte ([089ab], either
// case), shared by the byte loop and the vector matcher of UUIDs.
inline bool uuid_version_and_variant(unsigned char version, unsigned char variant) noexcept {
    const unsigned char v = ascii_lower(variant);
    return version >= '0' && version <= '5' && (v == '0' || v == '8' || v == '9' || v == 'a' || v == 'b');
}

}  // namespace morvane
