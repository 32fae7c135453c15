/*
 * Checks scan_datetime, which finds the layout a text is written in and reads its fields, in two
 * ways. First, random texts built from layout pictures go through it and through
 * scan_datetime_reference, and same_scan demands equal results. Then main tries chosen texts with
 * known answers, including exact form numbers. Those cases also separate two questions: scanning
 * tells whether a text has the shape of a layout, while datetime_fields_valid tells whether the
 * scanned values are possible.
 */
#include <random>
#include <string>

#include "check.hpp"
#include "evaluation/datetime_scan.hpp"
#include "reference_datetime_scan.hpp"

using namespace morvane;

namespace {

// The parts are compared even when the kind is none, so both scanners must also leave the same
// values behind after a failed match.
bool same_scan(const DateTimeScan& a, const DateTimeScan& b) {
    const DateTimeParts& p = a.parts;
    const DateTimeParts& q = b.parts;
    return a.kind == b.kind && a.form == b.form && p.year == q.year && p.month == q.month &&
           p.day == q.day && p.hour == q.hour && p.minute == q.minute && p.second == q.second &&
           p.millisecond == q.millisecond && p.microsecond == q.microsecond && p.offset == q.offset;
}

// Texts filled in from every layout's picture, with plausible and wild
// digits, names, zones and separators, and single-byte changes of them: the
// compiled scanner must read each exactly as the picture-by-picture reading.
void compiled_scan_equals_the_picture_reading() {
    // Each of the letters YMDhmsfo stands for one digit, ~ for a sign, @ for a one-letter zone,
    // and NNN, WWW and %%% for names. A picture's place here is not its form number: hhmm is entry
    // 57 counted from 0, but form 52.
    const char* const pictures[] = {
        "YYYYMMDD hh:mm:ss.fff",
        "YYYY/MM/DD hh:mm:ss.fff",
        "DD/MM/YYYY hh:mm:ss.fff",
        "YYYY-MM-DD hh:mm:ss.fff",
        "DD-MM-YYYY hh:mm:ss.fff",
        "YYYY-MM-DDThh:mm:ss.fff",
        "YYYYMMDD hh:mm:ss",
        "YYYYMMDDThh:mm:ss",
        "YYYY/MM/DD hh:mm:ss",
        "DD/MM/YYYY hh:mm:ss",
        "YYYY-MM-DD hh:mm:ss",
        "DD-MM-YYYY hh:mm:ss",
        "YYYY-MM-DDThh:mm:ss",
        "YYYYMMDDThh:mm:ss.fff",
        "DD-MM-YYYYThh:mm:ss.fff",
        "DD-MM-YYYYThh:mm:ss",
        "YYYYMMDDThhmm",
        "YYYYMMDDThhmmss",
        "YYYYMMDDThhmmssfff",
        "YYYY-MM-DDThh:mm:ssZ",
        "YYYY-MM-DDThh:mm:ss~oo:oo",
        "YYYY-MM-DDThh:mmZ",
        "YYYY-MM-DDThh:mm~oo:oo",
        "DD/NNN/YYYY:hh:mm:ss ~oooo",
        "WWW? DD NNN YYYY hh:mm:ss @",
        "WWW? DD NNN YYYY hh:mm:ss UT",
        "WWW? DD NNN YYYY hh:mm:ss %%%",
        "WWW? DD NNN YYYY hh:mm:ss ~oooo",
        "YYYYMMDD hh:mm:ss.ffffff",
        "YYYY/MM/DD hh:mm:ss.ffffff",
        "DD/MM/YYYY hh:mm:ss.ffffff",
        "YYYY-MM-DD hh:mm:ss.ffffff",
        "DD-MM-YYYY hh:mm:ss.ffffff",
        "YYYY-MM-DDThh:mm:ss.ffffff",
        "YYYYMMDDThh:mm:ss.ffffff",
        "DD-MM-YYYYThh:mm:ss.ffffff",
        "YYYYMMDDThhmmssffffff",
        "YYYY-MM-DDThh:mm:ss.fffZ",
        "YYYY-MM-DDThh:mm:ss.fff~oo:oo",
        "YYYY-MM-DDThh:mm:ss.ffffffZ",
        "YYYY-MM-DDThh:mm:ss.ffffff~oo:oo",
        "YYYYMMDD",
        "YYYY/MM/DD",
        "DD/MM/YYYY",
        "YYYY-MM-DD",
        "DD-MM-YYYY",
        "DD.MM.YYYY",
        "DD-NNN-YY",
        "D-NNN-YY",
        "DD-NNN-YYYY",
        "D-NNN-YYYY",
        "hh:mm:ss.fff",
        "hh:mm:ss",
        "hh mm ss fff",
        "hh mm ss",
        "hh.mm.ss.fff",
        "hh.mm.ss",
        "hhmm",
        "hhmmss",
        "hhmmssfff",
    };
    // The names mix upper and lower case, and the last ones are near misses that no layout should
    // take. The pick calls below repeat the lengths of these three lists (14, 8 and 11) and must
    // change with them.
    const char* const months[] = {"Jan", "FEB", "mar", "Apr", "may", "JUN", "jul", "Aug", "sEp", "Oct", "nov",
                                  "Dec", "Foo", "J4n"};
    const char* const weekdays[] = {"Mon", "TUE", "wed", "Thu", "fri", "Sat", "sun", "Xyz"};
    const char* const zones[] = {"GMT", "est", "EDT", "CST", "cdt", "MST", "MDT", "PST", "pdt", "XST", "GMX"};
    const std::string wild = "0123456789+-/:. TZzAMNYamnyUTx\xff";
    // The fixed seed gives the same texts on each run, so a mismatch can be reproduced.
    std::mt19937 rng(97);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    size_t checked = 0;
    for (const char* picture : pictures) {
        for (int round = 0; round < 2000; ++round) {
            std::string text;
            const std::string_view p(picture);
            // A name is added whole at the first letter of its run and the other letters add
            // nothing, so NNN yields three characters, not nine.
            for (size_t i = 0; i < p.size(); ++i) {
                const char c = p[i];
                const bool plausible = pick(10) < 7;
                // Plausible digits are 0 to 2, which keeps two-digit fields between 00 and 22:
                // months and days then fall on both sides of their limits.
                if (std::string_view("YMDhmsfo").find(c) != std::string_view::npos)
                    text += plausible ? static_cast<char>('0' + pick(3)) : wild[pick(wild.size())];
                else if (c == '~') text += "+-x)/"[pick(5)];  // ')' and '/' share all but two bits with the signs
                else if (c == '?') text += ",;x\xff"[pick(4)];
                else if (c == '@') text += "AMNYamnyZB"[pick(10)];
                else if (c == 'N' && (i == 0 || p[i - 1] != 'N')) text += months[pick(14)];
                else if (c == 'W' && i == 0) text += weekdays[pick(8)];
                else if (c == '%' && p[i - 1] != '%') text += zones[pick(11)];
                else if (c == 'N' || c == 'W' || c == '%') continue;
                else text += plausible || pick(2) ? c : wild[pick(wild.size())];
            }
            // One text in four gets a byte overwritten anywhere, which also damages names, signs
            // and zones that the loop filled in correctly.
            if (pick(4) == 0) text[pick(text.size())] = wild[pick(wild.size())];
            CHECK(same_scan(scan_datetime(text), scan_datetime_reference(text)));
            ++checked;
        }
    }
    // The 60 is the number of pictures and must be raised when one is added.
    CHECK(checked == 60 * 2000);
}

}  // namespace

int main() {
    compiled_scan_equals_the_picture_reading();

    // Read as YYYYMMDD the month would be 13, so the scanner takes 13 as the day and 04 as the
    // month, under a form number of its own.
    DateTimeScan scan = scan_datetime("20211304");  // the swapped compact date YYYYDDMM
    CHECK(scan.kind == DateTimeKind::date && scan.form == 36);
    CHECK(scan.parts.year == 2021 && scan.parts.month == 4 && scan.parts.day == 13);

    scan = scan_datetime("20210015");  // month 00 passes the compact test: form 35 decides
    CHECK(scan.form == 35 && !datetime_fields_valid(scan));
    CHECK(scan_datetime("00000100").kind == DateTimeKind::none);

    scan = scan_datetime("Sun, 06 Nov 1994 08:49:37 -0500");
    // The offset is kept in signed minutes: -0500 is -(5 * 60) = -300.
    CHECK(scan.form == 23 && scan.parts.offset == -300 && datetime_fields_valid(scan));
    // A layout must account for the whole text, so one character after the zone undoes the match.
    CHECK(scan_datetime("Sun, 06 Nov 1994 08:49:37 GMTx").kind == DateTimeKind::none);

    scan = scan_datetime("2021-03-04T05:06:07-23:59");
    // The sign covers the minutes too: -(23 * 60 + 59) = -1439.
    CHECK(scan.parts.offset == -1439 && datetime_fields_valid(scan));
    scan = scan_datetime("2021-03-04T05:06:07+24:00");
    // An offset of 24 hours still has the shape of form 20; only the field check refuses it.
    CHECK(scan.form == 20 && !datetime_fields_valid(scan));

    scan = scan_datetime("2021-03-04 05:06:07.250");
    // Three fraction digits fill millisecond and six fill microsecond. The same quarter of a
    // second is thus 250 in one field or 250000 in the other, with the unused one left at 0.
    CHECK(scan.parts.millisecond == 250 && scan.parts.microsecond == 0);
    scan = scan_datetime("2021-03-04 05:06:07.250000");
    CHECK(scan.parts.millisecond == 0 && scan.parts.microsecond == 250000);

    // 2100 is divisible by 100 but not by 400, so it has no 29 February; 2000 is divisible by 400
    // and has one.
    CHECK(!datetime_fields_valid(scan_datetime("2100-02-29")));
    CHECK(datetime_fields_valid(scan_datetime("2000-02-29")));
    CHECK(datetime_fields_valid(scan_datetime("9999-12-31")));
    // Year 0 fits the layout but is not a valid year.
    CHECK(!datetime_fields_valid(scan_datetime("0000-12-31")));

    // Texts of every length, huge ones included, are read without a match.
    CHECK(scan_datetime("").kind == DateTimeKind::none);
    CHECK(scan_datetime(std::string(10'000'000, '1')).kind == DateTimeKind::none);
    std::string text = "2021-03-04";
    CHECK(scan_datetime("2021").form == 52);  // hhmm
    // The cuts start at 5 because the first four characters alone are a time, 20:21. Each view
    // ends in the middle of the longer string, so a scanner that read past the given length would
    // find the rest of the date.
    for (size_t cut = 5; cut < text.size(); ++cut)
        CHECK(scan_datetime(std::string_view(text).substr(0, cut)).kind == DateTimeKind::none);
    return check::report("datetime_scan");
}
