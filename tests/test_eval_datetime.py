"""eval_datetime: the catalogue of fixed layouts, the zones, and the fall-back to str."""

import copy
import gc
import pickle
import random
import sys
import weakref
from datetime import date, datetime, time, timedelta, timezone

import pytest

from morvane import eval_datetime, eval_datetimes
from morvane._types import datetime_ms

UTC = timezone.utc


def tz(hours=0, minutes=0):
    return timezone(timedelta(hours=hours, minutes=minutes))


def dt(*fields, tzinfo=UTC):
    return datetime(*fields, tzinfo=tzinfo)


# One text per layout of the catalogue, in catalogue order.
CATALOGUE = [
    ("20210304 05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),  # 1
    ("2021/03/04 05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),
    ("04/03/2021 05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),
    ("2021-03-04 05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),
    ("04-03-2021 05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),  # 5
    ("2021-03-04T05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),
    ("20210304 05:06:07", dt(2021, 3, 4, 5, 6, 7)),
    ("20210304T05:06:07", dt(2021, 3, 4, 5, 6, 7)),
    ("2021/03/04 05:06:07", dt(2021, 3, 4, 5, 6, 7)),
    ("04/03/2021 05:06:07", dt(2021, 3, 4, 5, 6, 7)),  # 10
    ("2021-03-04 05:06:07", dt(2021, 3, 4, 5, 6, 7)),
    ("04-03-2021 05:06:07", dt(2021, 3, 4, 5, 6, 7)),
    ("2021-03-04T05:06:07", dt(2021, 3, 4, 5, 6, 7)),
    ("20210304T05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),
    ("04-03-2021T05:06:07.250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),  # 15
    ("04-03-2021T05:06:07", dt(2021, 3, 4, 5, 6, 7)),
    ("20210304T0506", dt(2021, 3, 4, 5, 6)),
    ("20210304T050607", dt(2021, 3, 4, 5, 6, 7)),
    ("20210304T050607250", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),
    ("2021-03-04T05:06:07Z", dt(2021, 3, 4, 5, 6, 7)),  # 20
    ("2021-03-04T05:06:07+02:00", dt(2021, 3, 4, 5, 6, 7, tzinfo=tz(2))),
    ("2021-03-04T05:06Z", dt(2021, 3, 4, 5, 6)),
    ("2021-03-04T05:06-05:30", dt(2021, 3, 4, 5, 6, tzinfo=tz(-5, -30))),
    ("10/Oct/2000:13:55:36 -0700", dt(2000, 10, 10, 13, 55, 36, tzinfo=tz(-7))),
    ("Sun, 06 Nov 1994 08:49:37 GMT", dt(1994, 11, 6, 8, 49, 37)),  # 23
    ("20210304 05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),
    ("2021/03/04 05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),  # 25
    ("04/03/2021 05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),
    ("2021-03-04 05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),
    ("04-03-2021 05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),
    ("2021-03-04T05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),
    ("20210304T05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),  # 30
    ("04-03-2021T05:06:07.250000", dt(2021, 3, 4, 5, 6, 7, 250000)),
    ("20210304T050607250000", dt(2021, 3, 4, 5, 6, 7, 250000)),
    ("2021-03-04T05:06:07.250Z", datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)),
    ("2021-03-04T05:06:07.250+01:00", datetime_ms(2021, 3, 4, 5, 6, 7, 250, tz(1))),
    ("2021-03-04T05:06:07.250000Z", dt(2021, 3, 4, 5, 6, 7, 250000)),  # 34
    ("2021-03-04T05:06:07.250000-01:00", dt(2021, 3, 4, 5, 6, 7, 250000, tzinfo=tz(-1))),
    ("20210304", date(2021, 3, 4)),  # 35
    ("20211304", date(2021, 4, 13)),  # 36, the swapped compact date YYYYDDMM
    ("2021/03/04", date(2021, 3, 4)),
    ("04/03/2021", date(2021, 3, 4)),
    ("2021-03-04", date(2021, 3, 4)),
    ("04-03-2021", date(2021, 3, 4)),  # 40
    ("04.03.2021", date(2021, 3, 4)),
    ("01-Jan-21", date(21, 1, 1)),
    ("1-jan-21", date(21, 1, 1)),
    ("01-DEC-2021", date(2021, 12, 1)),
    ("1-jan-2021", date(2021, 1, 1)),  # 45
    ("13:55:36.500", time(13, 55, 36, 500000, tzinfo=UTC)),
    ("13:55:36", time(13, 55, 36, tzinfo=UTC)),
    ("13 55 36 500", time(13, 55, 36, 500000, tzinfo=UTC)),
    ("13 55 36", time(13, 55, 36, tzinfo=UTC)),
    ("13.55.36.500", time(13, 55, 36, 500000, tzinfo=UTC)),  # 50
    ("13.55.36", time(13, 55, 36, tzinfo=UTC)),
    ("1355", time(13, 55, tzinfo=UTC)),
    ("135536", time(13, 55, 36, tzinfo=UTC)),
    ("135536500", time(13, 55, 36, 500000, tzinfo=UTC)),
]


def same_value(actual, expected):
    return type(actual) is type(expected) and actual == expected and (
        not hasattr(expected, "tzinfo") or actual.tzinfo == expected.tzinfo)


@pytest.mark.parametrize("text, expected", CATALOGUE)
def test_catalogue(text, expected):
    value = eval_datetime(text)
    assert same_value(value, expected), (value, expected)
    assert same_value(eval_datetime(text.encode()), expected)
    assert same_value(eval_datetime(bytearray(text.encode())), expected)


@pytest.mark.parametrize("zone, offset", [
    ("A", -60), ("m", -720), ("N", 60), ("y", 720), ("UT", 0),
    ("GMT", 0), ("est", -300), ("EDT", -240), ("CST", -360), ("CDT", -300),
    ("MST", -420), ("MDT", -360), ("PST", -480), ("pdt", -420), ("-0500", -300), ("+0130", 90),
])
def test_rfc822_zones(zone, offset):
    value = eval_datetime("Sun, 06 Nov 1994 08:49:37 " + zone)
    assert value == datetime(1994, 11, 6, 8, 49, 37, tzinfo=timezone(timedelta(minutes=offset)))
    assert value.utcoffset() == timedelta(minutes=offset)


@pytest.mark.parametrize("text", [
    "Sun, 06 Nov 1994 08:49:37 Z",      # a letter outside the military four
    "Sun, 06 Nov 1994 08:49:37 ut",     # UT is case-sensitive
    "Sun, 06 Nov 1994 08:49:37 XYZ",
    "Sun, 06 Nov 1994 08:49:37 GMTx",   # length 30 never matches
    "Xyz, 06 Nov 1994 08:49:37 GMT",    # not a weekday
    "Sun, 06 Foo 1994 08:49:37 GMT",    # not a month
    "Sun, 06 Nov 1994 08:49:37 *0500",
])
def test_rfc822_refusals(text):
    assert eval_datetime(text) == text


@pytest.mark.parametrize("text", [
    "2021-04-31",                    # day 31 in April
    "2021-02-29", "29.02.2021",      # 29 February of a common year
    "2021-03-04 24:00:00",           # hour 24
    "2021-03-04 05:60:00", "2021-03-04 05:06:60",
    "2021-03-04T05:06:07+24:00",     # offsets of 24 h or more
    "2021-03-04T05:06:07-24:00", "2021-03-04T05:06:07+25:00",
    "12/31/2021",                    # read day first: month 31
    "00000100",                      # compact date below the test
    "20210015",                      # month 00 passes the compact test, the constructor refuses it
    "01-Jan-00",                     # year 0
    "25:00:00", "2021-03-04T05:06:07z", "2021-03-04t05:06:07",
    "", " 2021-03-04", "2021-03-04 ", "01-Foo-2021", "hello world",
    "2021-03-04 05:06:07.25",        # no layout has a two-digit fraction
])
def test_refused_texts_come_back_unchanged(text):
    value = eval_datetime(text)
    assert type(value) is str and value == text


def test_leap_day_is_a_date():
    assert eval_datetime("2024-02-29") == date(2024, 2, 29)
    assert eval_datetime("29-02-2000") == date(2000, 2, 29)
    assert eval_datetime("29-02-1900") == "29-02-1900"


def test_milliseconds():
    plain = eval_datetime("2021-03-04 05:06:07.000")
    assert type(plain) is datetime and plain.microsecond == 0 and plain.tzinfo is UTC
    with_ms = eval_datetime("2021-03-04 05:06:07.250")
    assert type(with_ms) is datetime_ms
    assert (with_ms.millisecond, with_ms.microsecond) == (250, 250000)
    assert eval_datetime("13:55:36.000") == time(13, 55, 36, tzinfo=UTC)


def test_every_value_carries_a_zone():
    assert eval_datetime("2021-03-04 05:06:07").tzinfo is UTC
    assert eval_datetime("13:55:36").tzinfo is UTC


def test_any_byte_at_the_weekday_separator():
    assert eval_datetime(b"Sun\xff 06 Nov 1994 08:49:37 GMT") == dt(1994, 11, 6, 8, 49, 37)


def test_invalid_utf8_fails_only_when_handed_back():
    with pytest.raises(UnicodeDecodeError):
        eval_datetime(b"\xff\xfe")
    with pytest.raises(UnicodeDecodeError):
        eval_datetime(b"Sun\xff 06 Nov 1994 08:49:37 GMX")


def test_refusals():
    for bad in (None, 12, ["2021-03-04"]):
        with pytest.raises(TypeError):
            eval_datetime(bad)


# A slow reference reading of the catalogue, built on the datetime
# constructors, for the differential test below.
REFERENCE_LAYOUTS = [
    ("YYYYMMDD hh:mm:ss.fff", "tested"), ("YYYY/MM/DD hh:mm:ss.fff", ""), ("DD/MM/YYYY hh:mm:ss.fff", ""),
    ("YYYY-MM-DD hh:mm:ss.fff", ""), ("DD-MM-YYYY hh:mm:ss.fff", ""), ("YYYY-MM-DDThh:mm:ss.fff", ""),
    ("YYYYMMDD hh:mm:ss", "plain"), ("YYYYMMDDThh:mm:ss", "tested"), ("YYYY/MM/DD hh:mm:ss", ""),
    ("DD/MM/YYYY hh:mm:ss", ""), ("YYYY-MM-DD hh:mm:ss", ""), ("DD-MM-YYYY hh:mm:ss", ""),
    ("YYYY-MM-DDThh:mm:ss", ""), ("YYYYMMDDThh:mm:ss.fff", "tested"), ("DD-MM-YYYYThh:mm:ss.fff", ""),
    ("DD-MM-YYYYThh:mm:ss", ""), ("YYYYMMDDThhmm", "tested"), ("YYYYMMDDThhmmss", "tested"),
    ("YYYYMMDDThhmmssfff", "tested"), ("YYYY-MM-DDThh:mm:ssZ", ""), ("YYYY-MM-DDThh:mm:ss~oo:oo", ""),
    ("YYYY-MM-DDThh:mmZ", ""), ("YYYY-MM-DDThh:mm~oo:oo", ""), ("DD/NNN/YYYY:hh:mm:ss ~oooo", ""),
    ("WWW? DD NNN YYYY hh:mm:ss @", ""), ("WWW? DD NNN YYYY hh:mm:ss UT", ""),
    ("WWW? DD NNN YYYY hh:mm:ss %%%", ""), ("WWW? DD NNN YYYY hh:mm:ss ~oooo", ""),
    ("YYYYMMDD hh:mm:ss.ffffff", "tested"), ("YYYY/MM/DD hh:mm:ss.ffffff", ""),
    ("DD/MM/YYYY hh:mm:ss.ffffff", ""), ("YYYY-MM-DD hh:mm:ss.ffffff", ""), ("DD-MM-YYYY hh:mm:ss.ffffff", ""),
    ("YYYY-MM-DDThh:mm:ss.ffffff", ""), ("YYYYMMDDThh:mm:ss.ffffff", "tested"),
    ("DD-MM-YYYYThh:mm:ss.ffffff", ""), ("YYYYMMDDThhmmssffffff", "tested"), ("YYYY-MM-DDThh:mm:ss.fffZ", ""),
    ("YYYY-MM-DDThh:mm:ss.fff~oo:oo", ""), ("YYYY-MM-DDThh:mm:ss.ffffffZ", ""),
    ("YYYY-MM-DDThh:mm:ss.ffffff~oo:oo", ""), ("YYYYMMDD", "tested"), ("YYYYDDMM", "swapped"),
    ("YYYY/MM/DD", ""), ("DD/MM/YYYY", ""), ("YYYY-MM-DD", ""), ("DD-MM-YYYY", ""), ("DD.MM.YYYY", ""),
    ("DD-NNN-YY", ""), ("D-NNN-YY", ""), ("DD-NNN-YYYY", ""), ("D-NNN-YYYY", ""), ("hh:mm:ss.fff", ""),
    ("hh:mm:ss", ""), ("hh mm ss fff", ""), ("hh mm ss", ""), ("hh.mm.ss.fff", ""), ("hh.mm.ss", ""),
    ("hhmm", ""), ("hhmmss", ""), ("hhmmssfff", ""),
]
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
WEEKDAYS = ["MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"]
MILITARY = {"A": -60, "M": -720, "N": 60, "Y": 720}
US_ZONES = {"GMT": 0, "EST": -300, "EDT": -240, "CST": -360, "CDT": -300, "MST": -420, "MDT": -360,
            "PST": -480, "PDT": -420}


def reference_read(picture, text):
    """The fields of text read against picture, or None when it does not fit."""
    if len(picture) != len(text):
        return None
    fields = dict.fromkeys("YMDhmsfo", "")
    sign = 1
    for p, c in zip(picture, text):
        if p in fields:
            if not ("0" <= c <= "9"):
                return None
            fields[p] += c
        elif p == "~":
            if c not in "+-":
                return None
            sign = -1 if c == "-" else 1
        elif p not in "?NW@%" and p != c:
            return None
    upper = text.upper()
    if "W" in picture and upper[0:3] not in WEEKDAYS:
        return None
    offset = 0
    if "@" in picture:
        if upper[-1] not in MILITARY:
            return None
        offset = MILITARY[upper[-1]]
    elif "%" in picture:
        if upper[-3:] not in US_ZONES:
            return None
        offset = US_ZONES[upper[-3:]]
    elif fields["o"]:
        offset = sign * (int(fields["o"][:2]) * 60 + int(fields["o"][2:]))
    month = int(fields["M"]) if fields["M"] else 0
    if "N" in picture:
        name = upper[picture.index("N"): picture.index("N") + 3]
        if name not in MONTHS:
            return None
        month = MONTHS.index(name) + 1
    number = lambda key: int(fields[key]) if fields[key] else 0  # noqa: E731
    return dict(year=number("Y"), month=month, day=number("D"), hour=number("h"), minute=number("m"),
                second=number("s"), fraction=fields["f"], offset=offset)


def reference_eval(text):
    for picture, compact in REFERENCE_LAYOUTS:
        f = reference_read(picture, text)
        if f is None:
            continue
        n = f["year"] * 10000 + f["month"] * 100 + f["day"]
        if compact == "tested" and not (n > 100 and n % 10000 < 1300):
            continue
        if compact == "swapped" and not (n > 100 and f["month"] <= 12):
            continue
        ms = int(f["fraction"]) if len(f["fraction"]) == 3 else 0
        us = int(f["fraction"]) if len(f["fraction"]) == 6 else 0
        try:
            if "h" not in picture:
                return date(f["year"], f["month"], f["day"])
            zone = timezone(timedelta(0, f["offset"] * 60))
            if "Y" not in picture:
                return time(f["hour"], f["minute"], f["second"], ms * 1000 if ms else us, zone)
            if ms:
                return datetime_ms(f["year"], f["month"], f["day"], f["hour"], f["minute"], f["second"], ms, zone)
            return datetime(f["year"], f["month"], f["day"], f["hour"], f["minute"], f["second"], us, zone)
        except ValueError:
            return text
    return text


def random_fill(rng, picture):
    out = []
    for p in picture:
        if p in "YMDhmsfo":
            # Mostly plausible digits, sometimes anything, so that both the
            # valid and the refused values are reached.
            out.append(rng.choice("0123456789" if rng.random() < 0.3 else {
                "Y": "12", "M": "01", "D": "0123", "h": "012", "m": "012345",
                "s": "012345", "f": "0123456789", "o": "0123"}[p]))
        elif p == "~":
            out.append(rng.choice("+-"))
        elif p == "?":
            out.append(rng.choice(",;x "))
        elif p == "N":
            out.append(None)
        elif p == "W":
            out.append(None)
        elif p == "@":
            out.append(rng.choice("AMNYamnyZB"))
        elif p == "%":
            out.append(None)
        else:
            out.append(p if rng.random() < 0.97 else rng.choice("-/.: T"))
    text = "".join(c or "\0" for c in out)
    if "NNN" in picture:
        i = picture.index("NNN")
        name = rng.choice(MONTHS + ["Foo", "jan", "dEc"])
        text = text[:i] + name + text[i + 3:]
    if "WWW" in picture:
        text = rng.choice(WEEKDAYS + ["Xyz", "sun"]) + text[3:]
    if "%%%" in picture:
        text = text[:-3] + rng.choice(list(US_ZONES) + ["est", "XST", "GMX"])
    # Year digits: keep the common four-digit years plausible.
    return text


def test_differential_against_datetime_constructors():
    rng = random.Random(17)
    checked = 0
    for picture, _ in REFERENCE_LAYOUTS:
        for _ in range(300):
            text = random_fill(rng, picture)
            expected = reference_eval(text)
            actual = eval_datetime(text)
            assert same_value(actual, expected), (picture, text, actual, expected)
            checked += 1
    assert checked == 300 * len(REFERENCE_LAYOUTS)


# ---------------------------------------------------------------------------
# Datetimes are filled in place from fields checked as the constructor checks
# them, and zones are made once per offset: both must equal what the Python
# constructors make, in value, class, zone, hash, size, text forms and
# pickling.

def assert_same_datetime(actual, expected):
    assert type(actual) is type(expected)
    assert actual == expected and actual.tzinfo == expected.tzinfo
    assert actual.utcoffset() == expected.utcoffset() and actual.tzname() == expected.tzname()
    assert str(actual) == str(expected) and repr(actual) == repr(expected)
    assert actual.__reduce_ex__(2) == expected.__reduce_ex__(2)
    assert pickle.loads(pickle.dumps(actual)) == expected
    assert hash(actual) == hash(expected) and actual.fold == expected.fold
    assert sys.getsizeof(actual) == sys.getsizeof(expected)
    assert actual + timedelta(microseconds=1) == expected + timedelta(microseconds=1)


def test_datetime_ms_equals_its_python_constructor():
    rng = random.Random(41)
    for _ in range(3000):
        fields = (rng.randrange(1, 10000), rng.randrange(1, 13), rng.randrange(1, 29), rng.randrange(24),
                  rng.randrange(60), rng.randrange(60), rng.randrange(1, 1000))
        offset = rng.randrange(-1439, 1440)
        sign = "+" if offset >= 0 else "-"
        text = (f"{fields[0]:04d}-{fields[1]:02d}-{fields[2]:02d}T{fields[3]:02d}:{fields[4]:02d}:"
                f"{fields[5]:02d}.{fields[6]:03d}{sign}{abs(offset) // 60:02d}:{abs(offset) % 60:02d}")
        expected = datetime_ms(*fields, timezone(timedelta(minutes=offset)))
        assert_same_datetime(eval_datetime(text), expected)
        assert_same_datetime(eval_datetime(text[:23]), datetime_ms(*fields, UTC))
        micro = rng.randrange(1000000)
        assert_same_datetime(eval_datetime(f"{text[:20]}{micro:06d}{text[23:]}"),
                             datetime(*fields[:6], micro, timezone(timedelta(minutes=offset))))
        assert_same_datetime(eval_datetime(text[:19]), datetime(*fields[:6], tzinfo=UTC))


def test_every_offset_gives_its_python_zone():
    for sign in "+-":
        for hours in range(26):
            for minutes in range(100):
                text = f"2021-03-04T05:06:07{sign}{hours:02d}:{minutes:02d}"
                offset = (hours * 60 + minutes) * (-1 if sign == "-" else 1)
                if abs(offset) >= 24 * 60:
                    assert eval_datetime(text) == text
                    continue
                zone = timezone(timedelta(minutes=offset))
                assert_same_datetime(eval_datetime(text), datetime(2021, 3, 4, 5, 6, 7, tzinfo=zone))
                assert_same_datetime(eval_datetime(text[:16] + text[19:]), datetime(2021, 3, 4, 5, 6, tzinfo=zone))


def test_zones_of_one_offset_are_one_shared_object():
    first = eval_datetime("2021-03-04T05:06:07+02:00").tzinfo
    assert eval_datetime("1999-12-31T23:59:59.250+02:00").tzinfo is first
    assert eval_datetime("2021-03-04T05:06:07Z").tzinfo is UTC
    assert eval_datetime("2021-03-04T05:06:07+00:00").tzinfo is UTC


# Date-time values are no containers for the cyclic collector; the collector
# must still free the cycles that hold them, and the values must live and die
# like any other object.

class Holder:
    pass


def test_datetime_ms_values_are_plain_datetimes_to_the_collector():
    # They are allocated as datetime's own instances, outside the collector;
    # held in a cycle they survive its collection unchanged.
    texts = [f"2021-03-04T05:06:07.{ms:03d}+02:00" for ms in range(1, 1000)]
    expected = [datetime_ms(2021, 3, 4, 5, 6, 7, ms, tz(2)) for ms in range(1, 1000)]
    for values in (eval_datetimes(texts), [eval_datetime(text) for text in texts]):
        assert not any(gc.is_tracked(value) for value in values)
        holder = Holder()
        holder.values, holder.itself = values, holder
        alive = weakref.ref(holder)
        del holder
        gc.collect()
        assert alive() is None
        for actual, wanted in zip(values, expected):
            assert_same_datetime(actual, wanted)
            assert_same_datetime(copy.deepcopy(actual), wanted)
