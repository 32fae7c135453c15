#include "stats/decimal_order.hpp"

#include <algorithm>
#include <cstring>

#include "common/bytes.hpp"

namespace morvane {
namespace {

constexpr int64_t exponent_bound = 2000000000000000000;

// The mantissa's significant digits, from the first, skipping points and
// underscores; zeros once they run out (trailing zeros change no value).
struct DigitWalk {
    std::string_view text;
    size_t at;
    size_t end;

    int next() noexcept {
        while (at < end && !is_digit(static_cast<unsigned char>(text[at]))) ++at;
        if (at == end) return -1;
        return text[at++] - '0';
    }
};

// The significant digits of a mantissa without underscores: at most two
// runs of bytes, before and after the point.
struct DigitRuns {
    const char* run[2];
    size_t size[2];
};

DigitRuns runs_of(std::string_view text, const DecimalReading& r) noexcept {
    const char* const base = text.data();
    if (r.point < r.first_digit || r.point == r.mantissa_end)
        return {{base + r.first_digit, base}, {r.mantissa_end - r.first_digit, 0}};
    return {{base + r.first_digit, base + r.point + 1}, {r.point - r.first_digit, r.mantissa_end - r.point - 1}};
}

bool only_zeros(const DigitRuns& runs, size_t k, size_t offset) noexcept {
    for (; k < 2; ++k, offset = 0)
        for (size_t i = offset; i < runs.size[k]; ++i)
            if (runs.run[k][i] != '0') return false;
    return true;
}

// The digit sequences compared a stretch at a time: the first difference
// decides, then whichever has a non-zero digit left.
int compare_runs(const DigitRuns& a, const DigitRuns& b) noexcept {
    size_t ka = 0, kb = 0, at_a = 0, at_b = 0;
    for (;;) {
        while (ka < 2 && at_a == a.size[ka]) ++ka, at_a = 0;
        while (kb < 2 && at_b == b.size[kb]) ++kb, at_b = 0;
        if (ka == 2 || kb == 2) break;
        const size_t stretch = std::min(a.size[ka] - at_a, b.size[kb] - at_b);
        const int order = std::memcmp(a.run[ka] + at_a, b.run[kb] + at_b, stretch);
        if (order != 0) return order < 0 ? -1 : 1;
        at_a += stretch;
        at_b += stretch;
    }
    if (ka < 2 && !only_zeros(a, ka, at_a)) return 1;
    if (kb < 2 && !only_zeros(b, kb, at_b)) return -1;
    return 0;
}

int compare_magnitudes(std::string_view a, const DecimalReading& ra, std::string_view b,
                       const DecimalReading& rb) noexcept {
    if (ra.adjusted != rb.adjusted) return ra.adjusted < rb.adjusted ? -1 : 1;
    if (!ra.underscores && !rb.underscores) return compare_runs(runs_of(a, ra), runs_of(b, rb));
    DigitWalk wa{a, ra.first_digit, ra.mantissa_end}, wb{b, rb.first_digit, rb.mantissa_end};
    for (;;) {
        const int da = wa.next(), db = wb.next();
        if (da < 0 && db < 0) return 0;
        const int va = da < 0 ? 0 : da, vb = db < 0 ? 0 : db;
        if (va != vb) return va < vb ? -1 : 1;
    }
}

// [+-] digits [. digits], at least one digit: most Decimal texts, read in
// one tight pass. False for any other text.
bool read_plain_decimal(std::string_view text, DecimalReading& reading) noexcept {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* const digits_start = p;
    const char* point = nullptr;
    while (p != end && *p == '0') ++p;
    if (p != end && *p == '.') {
        point = p++;
        while (p != end && *p == '0') ++p;
    }
    const char* const first = p;
    while (p != end && is_digit(static_cast<unsigned char>(*p))) ++p;
    if (p != end && *p == '.' && point == nullptr) {
        point = p++;
        while (p != end && is_digit(static_cast<unsigned char>(*p))) ++p;
    }
    if (p != end || end - digits_start == (point != nullptr ? 1 : 0)) return false;
    reading.negative = negative;
    reading.mantissa_end = text.size();
    reading.point = point != nullptr ? static_cast<size_t>(point - begin) : text.size();
    reading.underscores = false;
    reading.zero = first == end;
    if (reading.zero) return true;
    reading.first_digit = static_cast<size_t>(first - begin);
    const char* const point_or_end = point != nullptr ? point : end;
    reading.adjusted = point_or_end > first ? (point_or_end - first) - 1 : -(first - point_or_end);
    return true;
}

}  // namespace

bool integer_bracket(std::string_view text, const DecimalReading& reading, int64_t& floor, int64_t& ceiling,
                     int scale) noexcept {
    if (reading.zero) {
        floor = ceiling = 0;
        return true;
    }
    const int64_t adjusted = reading.adjusted + scale;  // the power of the first digit, scaled
    if (adjusted >= 17) return false;
    // The integer part's digits (as many as the power of the first
    // significant digit says, zeros past the mantissa's end), then whether
    // any digit after them is not zero.
    int64_t whole = 0;
    DigitWalk walk{text, reading.first_digit, reading.mantissa_end};
    for (int64_t k = 0; k <= adjusted; ++k) {
        const int digit = walk.next();
        whole = whole * 10 + (digit < 0 ? 0 : digit);
    }
    bool fraction = false;
    for (int digit = walk.next(); digit >= 0 && !fraction; digit = walk.next()) fraction = digit != 0;
    floor = reading.negative ? -whole - fraction : whole;
    ceiling = reading.negative ? -whole : whole + fraction;
    return true;
}

bool read_decimal(std::string_view text, DecimalReading& reading) noexcept {
    reading = DecimalReading{};
    if (read_plain_decimal(text, reading)) return true;
    reading = DecimalReading{};
    const size_t n = text.size();
    size_t i = 0;
    auto skip_underscores = [&]() noexcept {
        while (i < n && text[i] == '_') ++i;
    };
    skip_underscores();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        reading.negative = text[i] == '-';
        ++i;
    }
    // Integer digits count up the power of the first significant digit,
    // fraction digits before it count down.
    int64_t integer_digits_after_first = -1;  // -1 until the first significant digit
    int64_t fraction_zeros = 0;               // fraction digits before the first significant one
    bool seen_point = false, any_digit = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '_') {
            reading.underscores = true;
            continue;
        }
        if (c == '.' && !seen_point) {
            seen_point = true;
            reading.point = i;
            continue;
        }
        if (!is_digit(static_cast<unsigned char>(c))) break;
        any_digit = true;
        if (reading.zero && c != '0') {
            reading.zero = false;
            reading.first_digit = i;
            integer_digits_after_first = 0;
            if (seen_point) integer_digits_after_first = -1 - fraction_zeros;
            continue;
        }
        if (reading.zero) {
            if (seen_point) ++fraction_zeros;
        } else if (!seen_point && integer_digits_after_first < exponent_bound) {
            ++integer_digits_after_first;
        }
    }
    if (!any_digit) return false;
    reading.mantissa_end = i;
    if (!seen_point) reading.point = i;
    int64_t exponent = 0;
    if (i < n) {
        if (text[i] != 'e' && text[i] != 'E') return false;
        ++i;
        skip_underscores();
        bool exponent_negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        bool exponent_digit = false;
        for (; i < n; ++i) {
            const char c = text[i];
            if (c == '_') continue;
            if (!is_digit(static_cast<unsigned char>(c))) return false;
            exponent_digit = true;
            exponent = exponent <= (exponent_bound - 9) / 10 ? exponent * 10 + (c - '0') : exponent_bound;
        }
        if (!exponent_digit) return false;
        if (exponent_negative) exponent = -exponent;
    }
    // integer_digits_after_first and the zeros are below 2^62 for any text
    // that fits in memory; the exponent is bounded above.
    reading.adjusted = integer_digits_after_first + exponent;
    return true;
}

int compare_decimal(std::string_view a, const DecimalReading& ra, std::string_view b,
                    const DecimalReading& rb) noexcept {
    const int sign_a = ra.zero ? 0 : (ra.negative ? -1 : 1);
    const int sign_b = rb.zero ? 0 : (rb.negative ? -1 : 1);
    if (sign_a != sign_b) return sign_a < sign_b ? -1 : 1;
    if (sign_a == 0) return 0;
    const int magnitude = compare_magnitudes(a, ra, b, rb);
    return sign_a > 0 ? magnitude : -magnitude;
}

}  // namespace morvane
