#include <string>

#include "check.hpp"
#include "evaluation/datetime_scan.hpp"

using namespace morvane;

int main() {
    DateTimeScan scan = scan_datetime("20211304");  // the swapped compact date YYYYDDMM
    CHECK(scan.kind == DateTimeKind::date && scan.form == 36);
    CHECK(scan.parts.year == 2021 && scan.parts.month == 4 && scan.parts.day == 13);

    scan = scan_datetime("20210015");  // month 00 passes the compact test: form 35 decides
    CHECK(scan.form == 35 && !datetime_fields_valid(scan));
    CHECK(scan_datetime("00000100").kind == DateTimeKind::none);

    scan = scan_datetime("Sun, 06 Nov 1994 08:49:37 -0500");
    CHECK(scan.form == 23 && scan.parts.offset == -300 && datetime_fields_valid(scan));
    CHECK(scan_datetime("Sun, 06 Nov 1994 08:49:37 GMTx").kind == DateTimeKind::none);

    scan = scan_datetime("2021-03-04T05:06:07-23:59");
    CHECK(scan.parts.offset == -1439 && datetime_fields_valid(scan));
    scan = scan_datetime("2021-03-04T05:06:07+24:00");
    CHECK(scan.form == 20 && !datetime_fields_valid(scan));

    scan = scan_datetime("2021-03-04 05:06:07.250");
    CHECK(scan.parts.millisecond == 250 && scan.parts.microsecond == 0);
    scan = scan_datetime("2021-03-04 05:06:07.250000");
    CHECK(scan.parts.millisecond == 0 && scan.parts.microsecond == 250000);

    CHECK(!datetime_fields_valid(scan_datetime("2100-02-29")));
    CHECK(datetime_fields_valid(scan_datetime("2000-02-29")));
    CHECK(datetime_fields_valid(scan_datetime("9999-12-31")));
    CHECK(!datetime_fields_valid(scan_datetime("0000-12-31")));

    // Texts of every length, huge ones included, are read without a match.
    CHECK(scan_datetime("").kind == DateTimeKind::none);
    CHECK(scan_datetime(std::string(10'000'000, '1')).kind == DateTimeKind::none);
    std::string text = "2021-03-04";
    CHECK(scan_datetime("2021").form == 52);  // hhmm
    for (size_t cut = 5; cut < text.size(); ++cut)
        CHECK(scan_datetime(std::string_view(text).substr(0, cut)).kind == DateTimeKind::none);
    return check::report("datetime_scan");
}
