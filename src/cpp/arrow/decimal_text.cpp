/*
 * Reads a number's text into a sign, a digit count, an exponent and a view of its mantissa, from
 * which the other functions work out the digits and scale it needs or its unscaled integer. The
 * view points into the caller's text, which must outlive the DecimalText because decimal_unscaled
 * reads the digits again. decimal_unscaled tests `readable` itself; the two digit functions leave
 * that to their caller. Digit counts and exponents are held to 2**40, so that their sums stay
 * within int64.
 */
#include "arrow/decimal_text.hpp"

#include "common/bytes.hpp"

namespace morvane {
namespace {

constexpr int64_t exponent_bound = int64_t{1} << 40;  // far beyond any scale a decimal128 holds, far below int64

int64_t saturated(uint64_t count) noexcept {
    return count > static_cast<uint64_t>(exponent_bound) ? exponent_bound : static_cast<int64_t>(count);
}

uint32_t to_u32(int64_t value) noexcept {
    if (value <= 0) return 0;
    return value >= int64_t{0xFFFFFFFF} ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

DecimalText read_decimal_text(std::string_view text) noexcept {
    DecimalText number;
    size_t i = 0;
    const size_t n = text.size();
    auto skip_underscores = [&]() noexcept {
        while (i < n && text[i] == '_') ++i;
    };
    skip_underscores();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        number.negative = text[i] == '-';
        ++i;
    }
    skip_underscores();
    const size_t mantissa_start = i;
    size_t mantissa_end = i;
    uint64_t mantissa_digits = 0, fraction_digits = 0;
    bool seen_point = false;
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_digit(c)) {
            ++mantissa_digits;
            if (seen_point) ++fraction_digits;
            // Zeros count only after a first non-zero digit: 0.05 has one digit here but two
            // fraction digits, which gives 5 * 10**-2.
            if (c != '0' || number.digits != 0) ++number.digits;
            mantissa_end = i + 1;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
            mantissa_end = i + 1;
        } else if (c != '_') {
            break;
        }
    }
    // Texts such as "-", "." or "e5" end here. On this and the other early returns `readable`
    // stays false, though other fields may be set.
    if (mantissa_digits == 0) return number;
    number.mantissa = text.substr(mantissa_start, mantissa_end - mantissa_start);
    int64_t exponent = 0;
    if (i < n) {
        if (text[i] != 'e' && text[i] != 'E') return number;
        ++i;
        skip_underscores();
        bool exponent_negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        size_t exponent_digits = 0;
        for (; i < n; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '_') continue;
            if (!is_digit(c)) return number;
            ++exponent_digits;
            // Growth stops once the bound is reached, so a long run of digits cannot overflow: the
            // value stays below 10 * 2**40 + 10.
            if (exponent < exponent_bound) exponent = exponent * 10 + (c - '0');
        }
        // Exponents this large are the interpreter's to judge (its limits
        // are near them): not read here.
        if (exponent_digits == 0 || exponent >= exponent_bound) return number;
        if (exponent_negative) exponent = -exponent;
    }
    // The point is taken out of the coefficient: 12.50e3 has exponent 3 and two fraction digits,
    // so it is 1250 * 10**1.
    number.exponent = exponent - saturated(fraction_digits);
    number.readable = true;
    return number;
}

uint32_t decimal_integer_digits(const DecimalText& number) noexcept {
    if (number.digits == 0) return 0;
    // 7e5 gives 1 + 5 = 6 digits; a sum of zero or less, as for 0.05 (1 - 2), gives 0.
    return to_u32(saturated(number.digits) + number.exponent);
}

uint32_t decimal_scale(const DecimalText& number) noexcept { return to_u32(-number.exponent); }

bool decimal_unscaled(const DecimalText& number, uint8_t precision, uint8_t scale, Int128& value) noexcept {
    if (!number.readable || precision > 38 || scale > precision) return false;
    // value = coefficient * 10**(exponent + scale): the coefficient's digits
    // shifted left, or its last -shift digits dropped, which must be zeros.
    const int64_t shift = number.exponent + scale;
    // A zero fits whatever its exponent. It is settled before the tests below, where having no
    // digits to keep means a refusal.
    if (number.digits == 0) {
        value = 0;
        return true;
    }
    // For 1.500 at scale 2 the shift is 2 - 3 = -1, so 3 of 4 digits are kept and the result is
    // 150; 1.505 fails at its dropped 5.
    const int64_t kept_digits = saturated(number.digits) + (shift < 0 ? shift : 0);
    if (kept_digits <= 0) return false;  // every digit dropped, and one is not zero
    // 12e3 at scale 1 needs 2 + 4 = 6 digits and is refused for precision 5. Passing this test
    // also keeps the result within 38 digits, which an Int128 holds, and the shift loop below to
    // 37 turns at most.
    if (kept_digits + (shift > 0 ? shift : 0) > precision) return false;
    Int128 result = 0;
    int64_t seen = 0;
    for (const char c : number.mantissa) {
        const auto byte = static_cast<unsigned char>(c);
        if (!is_digit(byte)) continue;
        // number.digits leaves these zeros out, so `seen` must too, or the cut at kept_digits
        // would fall too early.
        if (seen == 0 && byte == '0') continue;  // leading zeros
        if (seen < kept_digits)
            result = result * 10 + (byte - '0');
        else if (byte != '0')
            return false;
        ++seen;
    }
    for (int64_t k = 0; k < shift; ++k) result *= 10;
    value = number.negative ? -result : result;
    return true;
}

}  // namespace morvane
