// The number readers behind eval_type: integer texts by value, the float
// conversion's prefix, fast path, library path and range errors.
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "evaluation/number_scan.hpp"

using namespace morvane;

namespace {

bool converts_to(std::string_view text, double expected) {
    const FloatConversion c = convert_float(text);
    return c.status == FloatStatus::ok && c.value == expected &&
           std::signbit(c.value) == std::signbit(expected);
}

FloatStatus status_of(std::string_view text) { return convert_float(text).status; }

void integers() {
    CHECK(scan_integer("4294967294").direct);
    CHECK_EQ(scan_integer("4294967294").magnitude, uint64_t{4294967294u});
    CHECK(!scan_integer("4294967295").direct);
    CHECK(!scan_integer("-4294967295").direct);
    CHECK(scan_integer("-4294967294").negative);
    CHECK(!scan_integer("99999999999").direct);   // eleven digits
    CHECK(!scan_integer("10000000000").direct);
    // By value, not by length.
    const std::string padded = std::string(5000, '0') + "1";
    CHECK(scan_integer(padded).direct);
    CHECK_EQ(scan_integer(padded).magnitude, uint64_t{1});
    CHECK(scan_integer("+00042").direct);
    CHECK_EQ(scan_integer("+00042").magnitude, uint64_t{42});
    CHECK(!scan_integer("+00042").negative);
    CHECK(scan_integer("-0").direct);
    CHECK_EQ(scan_integer("-0").magnitude, uint64_t{0});
}

void floats() {
    CHECK(converts_to("1.5", 1.5));
    CHECK(converts_to("5.", 5.0));
    CHECK(converts_to(".5", 0.5));
    CHECK(converts_to("-5.", -5.0));
    CHECK(converts_to("-0.0", -0.0));
    CHECK(converts_to("+0.25", 0.25));
    CHECK(converts_to("1.5e-3", 0.0015));
    // The longest numeric prefix counts; an exponent inside the free run too.
    CHECK(converts_to("1.abce-5", 1.0));
    CHECK(converts_to("1.5e3e-", 1500.0));
    CHECK(converts_to("1.5E3xe-", 1500.0));
    CHECK(converts_to("1.5e-", 1.5));
    CHECK(converts_to("2.e+e-", 2.0));
    // A NUL byte ends the number like any other non-digit.
    CHECK(converts_to(std::string_view("3.\0e-", 5), 3.0));
    // Seventeen significant digits leave the fast path; the library decides.
    CHECK(converts_to("0.1234567890123456", 0.1234567890123456));
    CHECK(converts_to("9007199254740993.", 9007199254740992.0));
    CHECK(converts_to("1.e-300", 1e-300));
    CHECK(converts_to("1.7976931348623e308", 1.7976931348623e308));
    CHECK(converts_to("0.e-99999", 0.0));

    CHECK(status_of(".e-5") == FloatStatus::no_number);
    CHECK(status_of(".xe-5") == FloatStatus::no_number);
    CHECK(status_of("1.0e-99999") == FloatStatus::out_of_range);
    CHECK(status_of("1.e99999e-") == FloatStatus::out_of_range);
    CHECK(status_of("1.8e308e-") == FloatStatus::out_of_range);
    // Below the smallest normal double: denormal or zero, both range errors.
    CHECK(status_of("1.e-310") == FloatStatus::out_of_range);
    CHECK(status_of("2.2250738585e-308") == FloatStatus::out_of_range);
    CHECK(status_of("2.22507385851e-308") == FloatStatus::ok);
    CHECK(status_of("1.e-400") == FloatStatus::out_of_range);
}

// The conversion reads a point whatever locale the process has chosen.
void locale_independent() {
    const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    for (const char* name : names) {
        if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
        CHECK(converts_to("0.1234567890123456", 0.1234567890123456));
        CHECK(converts_to("1.e-300", 1e-300));
        std::setlocale(LC_NUMERIC, "C");
        return;
    }
}

void plain_decimals() {
    CHECK(is_plain_decimal("0.12345678901234567"));
    CHECK(is_plain_decimal("-12345678901234567."));
    CHECK(is_plain_decimal("+.12345678901234567"));
    CHECK(!is_plain_decimal("1.5abcdefghijklme-3"));
    CHECK(!is_plain_decimal("1.12345678901234e-5"));
    CHECK(!is_plain_decimal("."));
    CHECK(!is_plain_decimal("1..2"));
}

}  // namespace

int main() {
    integers();
    floats();
    locale_independent();
    plain_decimals();
    return check::report("number_scan");
}
