"""profile_csv(stats=True): each column's statistics against a plain restatement
over eval_type's values of the same cells (split as eval_csv splits them), on
the corpus and on generated text, from every kind of source and thread count."""

import datetime
import decimal
import io
import math
import random
from collections import Counter

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import morvane
from morvane import _profile, datetime_ms, eval_type
from reference import csv_cells
from sources import Unseekable

STATS_KEYS = ("range", "length", "distinct", "distinct_exact", "layouts")
EXACT_LIMIT = 10_000
# The range's key of each ordered value class: datetime_ms values share the datetime range.
RANGE_NAMES = {int: "int", float: "float", decimal.Decimal: "decimal.Decimal", datetime.date: "datetime.date",
               datetime.time: "datetime.time", datetime.datetime: "datetime.datetime",
               datetime_ms: "datetime.datetime"}
DATED_CLASSES = ("datetime.date", "datetime.time", "datetime.datetime", "morvane._types.datetime_ms")


# ---------------------------------------------------------------- the restatement


def data_cells(data: bytes, profile) -> list:
    """The cells of each column of the data lines, as the profile's plan splits them (no options)."""
    text = data[3:] if profile["bom"] else data
    separator = profile["line_separator"].encode()
    lines = text.split(separator)
    if text.endswith(separator):
        lines.pop()
    if profile["header"]:
        lines = lines[1:]
    columns = [[] for _ in range(profile["column_count"])]
    for line in lines:
        for k, cell in enumerate(csv_cells(line, profile["column_separator"].encode())):
            columns[k].append(cell)
    return columns


def evaluated_text(cell: bytes) -> bytes:
    """The text eval_type evaluates: inside one pair of quotes."""
    if len(cell) >= 2 and cell[:1] in (b'"', b"'") and cell[-1:] == cell[:1]:
        return cell[1:-1]
    return cell


def utc_offset(value) -> datetime.timedelta:
    return value.utcoffset() or datetime.timedelta(0)


def order_key(value, cell: bytes):
    """Python's order of the values, equal values ordered by their form: -0.0 below 0.0, equal
    Decimals by their texts, equal instants by UTC offset and then a datetime before a datetime_ms."""
    if isinstance(value, float):
        return (value, math.copysign(1.0, value))
    if isinstance(value, decimal.Decimal):
        return (value, evaluated_text(cell))
    if isinstance(value, datetime.datetime):
        instant = value.replace(tzinfo=None) - utc_offset(value)
        return (instant, utc_offset(value), isinstance(value, datetime_ms))
    if isinstance(value, datetime.time):
        local = datetime.timedelta(hours=value.hour, minutes=value.minute, seconds=value.second,
                                   microseconds=value.microsecond)
        return (local - utc_offset(value), utc_offset(value))
    return (value,)


def restated_stats(cells: list) -> dict:
    """The statistics of one column, spelled out over eval_type's values of its cells."""
    low, high, lengths, texts, dated = {}, {}, [], set(), Counter()
    for cell in cells:
        try:
            value = eval_type(cell)
        except Exception:  # noqa: BLE001 - a cell whose evaluation raises takes no part
            continue
        if value is None:
            continue
        lengths.append(len(cell.decode("utf-8", "surrogateescape")))
        texts.add(cell)
        name = RANGE_NAMES.get(type(value))
        if name is None:
            continue
        key = order_key(value, cell)
        if name not in low or key < low[name][0]:
            low[name] = (key, value)
        if name not in high or key > high[name][0]:
            high[name] = (key, value)
        if name in ("datetime.date", "datetime.time", "datetime.datetime"):
            dated[name] += 1
    return {
        "range": {name: [low[name][1], high[name][1]] for name in low},
        "length": [min(lengths), max(lengths)] if lengths else None,
        "distinct": len(texts),
        "distinct_exact": len(texts) <= EXACT_LIMIT,
        "dated": dict(dated),
    }


def shown(range_):
    """Values as a user tells them apart: the class and the repr (-0.0, Decimal('1.50'), the offset)."""
    return {name: [(type(v), repr(v)) for v in pair] for name, pair in range_.items()}


def layout_group(name: str) -> str:
    """The value class a layout's picture gives: a date, a time or both."""
    has_date = any(part in name for part in ("YY", "DD", "MM", "Jan"))
    has_time = "hh" in name
    return "datetime.datetime" if has_date and has_time else "datetime.date" if has_date else "datetime.time"


def without_stats(profile):
    return {**profile, "columns": [{k: v for k, v in column.items() if k not in STATS_KEYS}
                                   for column in profile["columns"]]}


def assert_stats_like_restatement(data: bytes, profile) -> None:
    assert profile is not None
    for column, cells in zip(profile["columns"], data_cells(data, profile)):
        expected = restated_stats(cells)
        assert shown(column["range"]) == shown(expected["range"]), column["name"]
        assert column["length"] == expected["length"], column["name"]
        if expected["distinct"] <= EXACT_LIMIT:
            assert column["distinct"] == expected["distinct"]
            assert column["distinct_exact"]
        else:
            assert not column["distinct_exact"]
            assert abs(column["distinct"] - expected["distinct"]) <= 0.03 * expected["distinct"]
        # The layouts share out the dated cells of each class.
        groups = Counter()
        for name, cells_read in column["layouts"].items():
            groups[layout_group(name)] += cells_read
        assert dict(groups) == expected["dated"], column["name"]
        counts = column["counts"]
        assert sum(column["layouts"].values()) == sum(counts.get(name, 0) for name in DATED_CLASSES)
        # Most cells first.
        assert list(column["layouts"].values()) == sorted(column["layouts"].values(), reverse=True)


def profile_both(data: bytes, **options):
    """The profile with statistics, checked to be the plain profile plus the statistics keys."""
    profile = morvane.profile_csv(data, stats=True, **options)
    plain = morvane.profile_csv(data, **options)
    if plain is None:
        assert profile is None
        return None
    assert without_stats(profile) == plain
    for column in profile["columns"]:
        assert list(column)[-len(STATS_KEYS):] == list(STATS_KEYS)
    return profile


# ---------------------------------------------------------------- the corpus


def corpus_inputs(corpus):
    """Every CSV file of the corpus, and each file of dates as a one-column CSV of quoted cells."""
    for path in sorted((corpus / "csv").iterdir()):
        if path.is_file():
            yield path.name, path.read_bytes()
    for path in sorted((corpus / "dates").iterdir()):
        lines = [line for line in path.read_bytes().splitlines() if line and b'"' not in line]
        yield path.name, b"when\n" + b"".join(b'"' + line + b'"\n' for line in lines)


def test_corpus_statistics_equal_the_restatement(corpus):
    checked = dated = 0
    for name, data in corpus_inputs(corpus):
        try:
            profile = profile_both(data, threads=2)
        except UnicodeDecodeError:
            continue  # a first line that is not UTF-8
        if profile is None:
            continue
        assert_stats_like_restatement(data, profile)
        checked += 1
        dated += sum(bool(column["layouts"]) for column in profile["columns"])
    assert checked > 30
    assert dated > 10


def test_corpus_statistics_are_the_same_from_every_source_and_thread_count(corpus, monkeypatch):
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 509)
    monkeypatch.setattr(_profile, "FILE_PIECE_BYTES", 509)
    monkeypatch.setattr(_profile, "STREAM_MEMORY_BYTES", 300)
    for path in sorted((corpus / "csv").iterdir())[::3]:
        data = path.read_bytes()
        try:
            whole = morvane.profile_csv(data, stats=True, threads=1)
        except UnicodeDecodeError:
            continue
        assert_same_from_every_source(path, data, whole)


# ---------------------------------------------------------------- generated text

CELLS = st.sampled_from([
    "", "NA", "null", "x", "first name", "'a,b'", '"q;r"', "'", "é", "\u20ac", "true",
    "0", "7", "-7", "007", "+7", "'5'", '"12"', "4294967295", "-9223372036854775809", "9" * 30, "-" + "9" * 30,
    "0.0", "-0.0", ".0", "0.", "3.25", "-3.25", "1e3", "1.5e-3", "1.7976931348623157e308", "2.5e-320",
    "1.50", "1.5", "1.500000000000000000", "-0.00000000000000000000", "0.12345678901234567", "-0.12345678901234567",
    "1_000.000_000_000_000_1", "12345678901234567890.5", "1.0e-99999",
    # Decimal cells that only the interpreter reads, and cells that raise.
    "0.0000000000000000001e-1234567890123456789", "1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5",
    "1.5e-9999999999999999999", "1.5abcdefghijklme-3", ".e-5", "7" * 5000,
    "2021-03-04", "04.03.2021", "2021-03-04 05:06:07", "2021-03-04T05:06:07Z", "2021-03-04T06:06:07+01:00",
    "2021-03-04T05:06:07.250Z", "2021-03-04T05:06:07.250000Z", "2021-03-04T05:06:07.000Z", "'2021-03-05'",
    "12:30:00", "12:30:00.250", "13:30:00+01:00", "00:00:00", "23:59:59",
    "Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37+0000", "05/Mar/2007:14:39:21 +0100",
    "192.168.0.1", "123e4567-e89b-12d3-a456-426614174000",
])
SEPARATORS = st.sampled_from([",", ";", "\t", "|"])
BREAKS = st.sampled_from(["\n", "\r\n", "\r"])


@st.composite
def csv_texts(draw):
    separator, line_break = draw(SEPARATORS), draw(BREAKS)
    header = [separator.join(["a", "b", "c", "d", "e"][:draw(st.integers(1, 5))])] if draw(st.booleans()) else []
    lines = draw(st.lists(st.lists(CELLS, min_size=1, max_size=5).map(separator.join), min_size=1, max_size=15))
    text = line_break.join(header + lines) + (line_break if draw(st.booleans()) else "")
    return text.encode("utf-8")


@settings(max_examples=300, deadline=None)
@given(csv_texts(), st.integers(1, 3))
def test_generated_statistics_equal_the_restatement(data, threads):
    profile = profile_both(data, threads=threads)
    if profile is not None:
        assert_stats_like_restatement(data, profile)


def random_cell(rng: random.Random) -> str:
    """A cell of any of the ordered classes, with many different values, or another class."""
    kind = rng.randrange(9)
    if kind == 0:
        return str(rng.randrange(-10 ** rng.randrange(1, 25), 10 ** rng.randrange(1, 25)))
    if kind == 1:
        return f"{rng.uniform(-1e6, 1e6):.{rng.randrange(0, 6)}f}"
    if kind == 2:
        return f"{rng.uniform(-1, 1):.{rng.randrange(17, 25)}f}"
    if kind == 3:
        day = datetime.date(1900, 1, 1) + datetime.timedelta(days=rng.randrange(80000))
        return rng.choice([day.isoformat(), day.strftime("%d.%m.%Y"), day.strftime("%Y/%m/%d")])
    if kind == 4:
        moment = datetime.datetime(2000, 1, 1) + datetime.timedelta(seconds=rng.randrange(10 ** 9))
        zone = rng.choice(["Z", "+01:00", "-05:30", ""])
        fraction = rng.choice(["", f".{rng.randrange(1000):03d}", f".{rng.randrange(10 ** 6):06d}"])
        return moment.strftime("%Y-%m-%dT%H:%M:%S") + fraction + zone
    if kind == 5:
        return f"{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}"
    if kind == 6:
        return rng.choice(["", "NULL", "n/a", "yes", "true", "10.0.0.1", "1.5e-320"])
    if kind == 7:
        return "".join(rng.choice("abcxyzé€ ") for _ in range(rng.randrange(1, 30)))
    return f"'{rng.randrange(-999, 999)}'"


@pytest.mark.parametrize("lines", [100, 30_000])
def test_many_different_values_equal_the_restatement(lines):
    rng = random.Random(lines)
    text = "a,b,c\n" + "".join(f"{random_cell(rng)},{random_cell(rng)},{rng.randrange(50)}\n" for _ in range(lines))
    data = text.encode()
    profile = profile_both(data, threads=2)
    assert_stats_like_restatement(data, profile)
    if lines > EXACT_LIMIT:
        assert profile["columns"][2]["distinct"] == 50
        assert not profile["columns"][0]["distinct_exact"]


# ---------------------------------------------------------------- the keys one by one


def column_of(cells, **options):
    data = ("x\n" + "\n".join(cells) + "\n").encode()
    return morvane.profile_csv(data, stats=True, header=True, **options)["columns"][0]


@pytest.mark.parametrize("cells, name, low, high", [
    (["0.0", "-0.0", "0.0"], "float", "-0.0", "0.0"),
    (["1.500000000000000000", "1.5000000000000000000"], "decimal.Decimal",
     "Decimal('1.500000000000000000')", "Decimal('1.5000000000000000000')"),
    (["2021-03-04T06:06:07+01:00", "2021-03-04T05:06:07Z"], "datetime.datetime",
     "datetime.datetime(2021, 3, 4, 5, 6, 7, tzinfo=datetime.timezone.utc)",
     "datetime.datetime(2021, 3, 4, 6, 6, 7, tzinfo=datetime.timezone(datetime.timedelta(seconds=3600)))"),
    (["2021-03-04T05:06:07.250Z", "2021-03-04T05:06:07.250000Z"], "datetime.datetime",
     "datetime.datetime(2021, 3, 4, 5, 6, 7, 250000, tzinfo=datetime.timezone.utc)",
     "morvane._types.datetime_ms(2021, 3, 4, 5, 6, 7, 250, tzinfo=datetime.timezone.utc)"),
])
def test_equal_values_are_ordered_by_their_form_in_any_order(cells, name, low, high):
    for order in (cells, cells[::-1]):
        column = column_of(order)
        assert [repr(value) for value in column["range"][name]] == [low, high]


def test_datetime_ms_values_share_the_datetime_range_compared_as_instants():
    # 04:40 at +01:00 is 03:40 UTC: the earliest instant, though not the earliest clock time.
    column = column_of(["2021-03-04T05:06:07.999Z", "2021-03-04T04:40:00+01:00", "2021-03-04T04:30:00.500Z"])
    low, high = column["range"]["datetime.datetime"]
    one_hour = datetime.timezone(datetime.timedelta(hours=1))
    assert repr(low) == repr(datetime.datetime(2021, 3, 4, 4, 40, tzinfo=one_hour))
    assert repr(high) == "morvane._types.datetime_ms(2021, 3, 4, 5, 6, 7, 999, tzinfo=datetime.timezone.utc)"
    assert column["counts"] == {"morvane._types.datetime_ms": 2, "datetime.datetime": 1}
    assert column["layouts"] == {"YYYY-MM-DDThh:mm:ss.fffZ": 2, "YYYY-MM-DDThh:mm:ss±hh:mm": 1}


def test_cells_the_interpreter_decides_and_cells_that_raise():
    huge = "0.0000000000000000001e-1234567890123456789"
    column = column_of([huge, "1.5e-9999999999999999999", "2.5e-320", "7" * 5000, "NA", "", "3.25"])
    assert column["counts"] == {"decimal.Decimal": 1, "float": 1, "NoneType": 2}
    assert set(column["errors"]) == {"InvalidOperation", "IndexError", "ValueError"}
    assert column["range"] == {"decimal.Decimal": [eval_type(huge), eval_type(huge)], "float": [3.25, 3.25]}
    assert column["length"] == [4, len(huge)]
    assert (column["distinct"], column["distinct_exact"]) == (2, True)


def test_a_column_without_values_has_empty_statistics():
    column = column_of(["", "NA", "1.0e-99999"])
    assert {key: column[key] for key in STATS_KEYS} == {
        "range": {}, "length": None, "distinct": 0, "distinct_exact": True, "layouts": {}}
    # A column that only some lines reach has statistics too.
    profile = morvane.profile_csv(b"1\n2,3\n", stats=True)
    assert profile["columns"][1]["distinct"] == 1
    assert profile["columns"][1]["range"] == {"int": [3, 3]}


def test_layouts_are_those_of_each_cell_profiled_alone():
    rng = random.Random(3)
    cells = [rng.choice([random_cell(rng), "2021-03-04", "04.03.2021", "12:30:00"]) for _ in range(3000)]
    column = column_of(cells, threads=3)
    expected = Counter()
    for cell, repeats in Counter(cells).items():
        for name, count in column_of([cell])["layouts"].items():
            expected[name] += count * repeats
    assert column["layouts"] == dict(expected)
    ordered = sorted(expected.items(), key=lambda item: (-item[1], item[0]))
    assert list(column["layouts"].items()) == ordered


def test_the_length_counts_characters_of_the_cell_with_its_quotes():
    column = column_of(['"1"', "€€€", "\xff", "'é, ü'"])
    assert column["length"] == [1, 6]
    assert column["counts"] == {"int": 1, "str": 3}


# ---------------------------------------------------------------- distinct counts


@pytest.mark.parametrize("count", [EXACT_LIMIT - 1, EXACT_LIMIT, EXACT_LIMIT + 1])
def test_distinct_is_exact_up_to_the_limit(count):
    data = ("n\n" + "".join(f"{i}\n" for i in range(count)) * 2).encode()
    for threads in (1, 3):
        column = morvane.profile_csv(data, stats=True, threads=threads)["columns"][0]
        if count <= EXACT_LIMIT:
            assert (column["distinct"], column["distinct_exact"]) == (count, True)
        else:
            assert not column["distinct_exact"]
            assert column["distinct"] > EXACT_LIMIT
            assert abs(column["distinct"] - count) <= 0.03 * count


@pytest.mark.parametrize("count", [10 ** 5, 10 ** 6])
def test_the_distinct_estimate_is_within_3_percent(count):
    rng = random.Random(count)
    words = ["alpha", "beta", "Zürich", "x"]
    lines = [f"{i * 7919},id-{i:x},{rng.choice(words)}{i},{i % 997}.5" for i in range(count)]
    rng.shuffle(lines)
    data = ("a,b,c,d\n" + "\n".join(lines + lines[: count // 3]) + "\n").encode()
    profile = morvane.profile_csv(data, stats=True, threads=2)
    for column in profile["columns"][:3]:
        assert not column["distinct_exact"]
        assert abs(column["distinct"] - count) <= 0.03 * count, column["name"]
    assert (profile["columns"][3]["distinct"], profile["columns"][3]["distinct_exact"]) == (997, True)
    assert profile["columns"][0]["range"] == {"int": [0, (count - 1) * 7919]}


# ---------------------------------------------------------------- sources and threads


def assert_same_from_every_source(path, data, expected):
    for threads in (1, 2, 3, 4):
        assert morvane.profile_csv(data, stats=True, threads=threads) == expected, (path.name, threads)
    assert morvane.profile_csv(path, stats=True, threads=2) == expected, path.name
    with open(path, "rb") as file:
        assert morvane.profile_csv(file, stats=True, threads=3) == expected, path.name
    assert morvane.profile_csv(io.BytesIO(data), stats=True, threads=2) == expected, path.name  # fed in blocks
    stream = io.BufferedReader(Unseekable(data))
    assert morvane.profile_csv(stream, stats=True, threads=4) == expected, path.name


def test_generated_statistics_are_the_same_from_every_source(tmp_path, monkeypatch):
    rng = random.Random(11)
    text = "a,b,c,d\n" + "".join(",".join(random_cell(rng) for _ in range(rng.randrange(1, 5))) + "\n"
                                 for _ in range(20_000))
    data = text.encode()
    path = tmp_path / "mixed.csv"
    path.write_bytes(data)
    expected = morvane.profile_csv(data, stats=True, threads=1)
    assert_stats_like_restatement(data, expected)
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 4099)
    monkeypatch.setattr(_profile, "FILE_PIECE_BYTES", 4099)
    monkeypatch.setattr(_profile, "STREAM_MEMORY_BYTES", 1000)
    assert_same_from_every_source(path, data, expected)


def test_options_shape_the_cells_that_take_part():
    data = b"# note\nskipped,line\na,b\n1,2021-03-04\n# 99,xx\n-7,04.03.2021\n"
    profile = morvane.profile_csv(data, stats=True, skip_lines=2, comment="#")
    assert profile["columns"][0]["range"] == {"int": [-7, 1]}
    assert profile["columns"][1]["distinct"] == 2
    cut = morvane.profile_csv(data, stats=True, skip_lines=2, comment="#", max_bytes=len(data) - 10)
    assert cut["columns"][0]["range"] == {"int": [1, 1]}


def test_without_stats_the_result_has_no_statistics_keys():
    data = b"a,b\n1,2021-03-04\n-7,04.03.2021\n"
    for profile in (morvane.profile_csv(data), morvane.profile_csv(data, stats=False)):
        for column in profile["columns"]:
            assert list(column) == ["name", "position", "counts", "missing", "errors", "first_line"]
    assert morvane.profile_csv(b"", stats=True) is None
