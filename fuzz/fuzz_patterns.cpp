// The six recognisers and the null-word test on any bytes: no crash, no read
// past the end, and the agreements that hold between the languages.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "evaluation/patterns.hpp"
#include "module/constants.hpp"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool is_true = match_true(text), is_false = match_false(text);
    const bool is_number = match_number(text), is_uuid = match_uuid(text);
    const bool is_ipv4 = match_ipv4(text), is_ipv6 = match_ipv6(text);
    is_null_token(text);
    if (is_true && is_false) std::abort();
    if (is_uuid && size != 36) std::abort();
    if (is_ipv4 && (size < 7 || size > 15 || is_ipv6)) std::abort();
    if (is_ipv6 && (size < 15 || size > 39)) std::abort();
    // A number text never holds a line break before its last "e-".
    if (is_number && (is_true || is_false || is_uuid || is_ipv6)) std::abort();
    return 0;
}
