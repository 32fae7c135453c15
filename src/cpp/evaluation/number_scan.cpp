#include "evaluation/number_scan.hpp"

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "common/bytes.hpp"

namespace morvane {
namespace {

// The "C" locale, made once and never changed, so that the conversion reads a
// point as the decimal mark whatever locale the process has chosen.
locale_t c_numeric_locale() noexcept {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The longest prefix that forms a decimal number: [+-]? digits [. digits]
// [(e|E) [+-]? digits], with at least one mantissa digit.
struct DecimalPrefix {
    size_t length = 0;            // 0 when there is no number
    bool negative = false;
    bool nonzero = false;         // some mantissa digit is not 0
    uint64_t mantissa = 0;        // the significant digits, while they fit
    int significant_digits = 0;   // digits after the leading zeros
    long long exponent = 0;       // power of ten applied to the mantissa
};

DecimalPrefix read_decimal_prefix(std::string_view text) noexcept {
    DecimalPrefix prefix;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        prefix.negative = p[i] == '-';
        ++i;
    }
    bool any_digit = false;
    long long fraction_digits = 0;
    bool seen_point = false;
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        if (is_digit(c)) {
            any_digit = true;
            if (seen_point) ++fraction_digits;
            if (c != '0') prefix.nonzero = true;
            if (prefix.nonzero) {
                // Digits beyond 19 are not kept; such texts take the library path.
                if (prefix.significant_digits < 19)
                    prefix.mantissa = prefix.mantissa * 10 + (c - '0');
                else if (!seen_point)
                    ++prefix.exponent;
                else
                    --fraction_digits;
                ++prefix.significant_digits;
            }
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return prefix;  // no number
    prefix.length = i;
    prefix.exponent -= fraction_digits;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        size_t j = i + 1;
        bool exponent_negative = false;
        if (j < n && (p[j] == '+' || p[j] == '-')) {
            exponent_negative = p[j] == '-';
            ++j;
        }
        if (j < n && is_digit(p[j])) {
            long long value = 0;
            for (; j < n && is_digit(p[j]); ++j)
                if (value < 100000000) value = value * 10 + (p[j] - '0');
            prefix.exponent += exponent_negative ? -value : value;
            prefix.length = j;
        }
    }
    return prefix;
}

constexpr double exact_powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

IntegerText scan_integer(std::string_view text) noexcept {
    IntegerText result;
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        result.negative = text[0] == '-';
        i = 1;
    }
    while (i < text.size() && text[i] == '0') ++i;
    // Ten significant digits at most can stay at or below the limit.
    if (text.size() - i > 10) return result;
    uint64_t value = 0;
    for (; i < text.size(); ++i) value = value * 10 + static_cast<unsigned char>(text[i] - '0');
    result.direct = value <= direct_integer_limit;
    result.magnitude = value;
    return result;
}

FloatConversion convert_float(std::string_view text) noexcept {
    FloatConversion result;
    const DecimalPrefix prefix = read_decimal_prefix(text);
    if (prefix.length == 0) return result;
    result.status = FloatStatus::ok;

    if (!prefix.nonzero) {
        result.value = prefix.negative ? -0.0 : 0.0;
        return result;
    }
    // Exact operands give a correctly rounded product or quotient, the same
    // double the library conversion gives.
    if (prefix.significant_digits <= 19 && prefix.mantissa <= (uint64_t{1} << 53) &&
        prefix.exponent >= -22 && prefix.exponent <= 22) {
        const double mantissa = static_cast<double>(prefix.mantissa);
        double value = prefix.exponent >= 0 ? mantissa * exact_powers_of_ten[prefix.exponent]
                                            : mantissa / exact_powers_of_ten[-prefix.exponent];
        result.value = prefix.negative ? -value : value;
        return result;
    }

    // Every other case goes to the library on a terminated copy of the prefix.
    char buffer[64];
    if (prefix.length >= sizeof buffer) {
        result.status = FloatStatus::out_of_range;  // not reached: callers pass at most 18 bytes
        return result;
    }
    std::memcpy(buffer, text.data(), prefix.length);
    buffer[prefix.length] = '\0';
    const int saved_errno = errno;
    errno = 0;
    char* end = nullptr;
    const locale_t locale = c_numeric_locale();
    const double value = locale != nullptr ? strtod_l(buffer, &end, locale) : std::strtod(buffer, &end);
    const bool range_error = errno == ERANGE;
    errno = saved_errno;
    if (end == buffer) {
        result.status = FloatStatus::no_number;
        return result;
    }
    if (range_error || std::isinf(value) || std::fabs(value) < DBL_MIN) {
        result.status = FloatStatus::out_of_range;
        return result;
    }
    result.value = value;
    return result;
}

bool is_plain_decimal(std::string_view text) noexcept {
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
    bool seen_point = false, any_digit = false;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_digit(c)) {
            any_digit = true;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            return false;
        }
    }
    return any_digit;
}

}  // namespace morvane
