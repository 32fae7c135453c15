#include "check.hpp"
#include "evaluation/patterns.hpp"
#include "module/constants.hpp"

using namespace morvane;

int main() {
    CHECK(match_true("TRUE") && match_true("True") && match_true("t"));
    CHECK(!match_true("tru") && !match_true("truth") && !match_true(""));
    CHECK(match_false("fAlSe") && match_false("F") && !match_false("fals"));

    for (const char* yes : {"12", "-3", "+4", "1.5", ".5", "5.", "1.5e-3", "1.xe-3", "", "12.e-e-3", "."})
        CHECK(match_number(yes));
    for (const char* no : {"1e-5", "1.5E-3", "1.5e3", "-.5", "1.2.3", " 1", "12\n", "+", "1.\ne-3"})
        CHECK(!match_number(no));
    CHECK(match_number(std::string_view("1.\0e-3", 6)));  // NUL is an ordinary byte

    CHECK(match_uuid("123e4567-e89b-12d3-a456-426614174000"));
    CHECK(match_uuid("123E4567-E89B-52D3-B456-426614174000"));
    CHECK(!match_uuid("123e4567-e89b-62d3-a456-426614174000"));
    CHECK(!match_uuid("123e4567-e89b-a2d3-a456-426614174000"));

    CHECK(match_ipv4("0.0.0.0") && match_ipv4("255.255.255.255") && match_ipv4("1.2.3.4"));
    CHECK(!match_ipv4("256.1.1.1") && !match_ipv4("01.1.1.1") && !match_ipv4("1.2.3") && !match_ipv4("1.2.3.4."));

    CHECK(match_ipv6("FE80:0:0:0:0:0:0:1"));
    CHECK(!match_ipv6("fe80:0:0:0:0:0:0:1") && !match_ipv6("FE80::1") && !match_ipv6("1:2:3:4:5:6:7:8:"));

    CHECK(is_null_token("nOnE") && is_null_token("undefined") && is_null_token("Na"));
    CHECK(!is_null_token("NONE ") && !is_null_token("N A") && !is_null_token("") && !is_null_token("nil"));
    return check::report("patterns");
}
