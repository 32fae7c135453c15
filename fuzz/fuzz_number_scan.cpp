// Number scanning on any bytes: for the texts the number recogniser accepts,
// integer texts are read exactly (the direct path chosen by value, the
// magnitude equal to a digit-by-digit reading), and point texts convert to
// the double that std::stod gives, with its errors as the statuses.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "require.hpp"
#include "evaluation/number_scan.hpp"
#include "evaluation/patterns.hpp"

using namespace morvane;

namespace {

void check_integer(std::string_view text) {
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    while (i < text.size() && text[i] == '0') ++i;
    const std::string_view digits = text.substr(i);
    bool direct = false;
    uint64_t magnitude = 0;
    if (digits.size() <= 10) {
        for (char c : digits) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        direct = magnitude <= direct_integer_limit;
    }
    const IntegerText scanned = scan_integer(text);
    require(scanned.negative == negative);
    require(scanned.direct == direct);
    if (direct) require(scanned.magnitude == magnitude);
}

void check_float(std::string_view text) {
    const FloatConversion conversion = convert_float(text);
    FloatStatus expected = FloatStatus::ok;
    double value = 0.0;
    try {
        value = std::stod(std::string(text));
    } catch (const std::invalid_argument&) {
        expected = FloatStatus::no_number;
    } catch (const std::out_of_range&) {
        expected = FloatStatus::out_of_range;
    }
    require(conversion.status == expected);
    if (expected == FloatStatus::ok) require(std::memcmp(&value, &conversion.value, sizeof value) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    is_plain_decimal(text);
    if (!match_number(text)) {
        convert_float(text.substr(0, 63));  // never fails, whatever the bytes
        return 0;
    }
    if (text.find('.') == std::string_view::npos) {
        check_integer(text);
    } else if (size <= 18) {
        check_float(text);
    } else {
        // Point texts of more than 18 bytes go to Decimal(); the plain ones
        // are those without an "e-" part.
        bool plain = true;
        for (size_t i = 0; i < size; ++i) {
            const char c = text[i];
            if (!((c >= '0' && c <= '9') || c == '.' || (i == 0 && (c == '+' || c == '-')))) plain = false;
        }
        require(is_plain_decimal(text) == (plain && text.find_first_of("0123456789") != std::string_view::npos &&
                                           text.find('.') == text.rfind('.')));
    }
    return 0;
}
