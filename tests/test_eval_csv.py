"""eval_csv: its rules one by one, and a slow reference (plain Python over the
bytes, classes from type(eval_type(cell))) compared on real and generated CSV."""

import datetime
import decimal
import ipaddress
import pathlib
import random
import sys
import uuid

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from morvane import datetime_ms, eval_csv, eval_type
from reference import csv_cells

CORPUS = pathlib.Path(__file__).resolve().parent.parent.parent / "shared" / "corpus"
SEPARATORS = b",;\t|\b"
SPECIAL = SEPARATORS + b"!@#$%^&*()+?=,<>/\\ "
NULL_WORDS = {b"NA", b"NONE", b"NULL", b"UNDEFINED"}
NoneType = type(None)


def reference_eval_csv(data):
    if isinstance(data, str):
        data = data.encode()
    if not data:
        return None
    last_cr, last_lf = data.rfind(b"\r"), data.rfind(b"\n")
    if last_cr < 0:
        line_separator = b"\n"
    elif last_lf == last_cr + 1:
        line_separator = b"\r\n"
    elif last_lf < 0 or last_cr > last_lf:
        line_separator = b"\r"
    else:
        line_separator = b"\n"
    ends, found = [], data.find(line_separator)
    while found >= 0:
        ends.append(found)
        found = data.find(line_separator, found + 1)
    if not data.endswith(line_separator):
        ends.append(len(data))
    starts = [0] + [end + len(line_separator) for end in ends[:-1]]
    lines = [data[start:end] for start, end in zip(starts, ends)]

    best, column_separator, header, names, rows = 0, None, False, [], [[]]
    for candidate in SEPARATORS:
        separator = bytes([candidate])
        cells = csv_cells(lines[0], separator)
        try:
            texts = [cell.decode() for cell in cells]
        except UnicodeDecodeError:
            raise RuntimeError("Could not allocate string object!") from None
        if len(cells) <= best:
            continue
        best, column_separator, rows[0], header = len(cells), separator, [], True
        for cell in cells:
            cls = type(eval_type(cell))
            rows[0].append(cls)
            is_header_cell = (issubclass(cls, str) and not any(c in SPECIAL for c in cell)) or \
                cell.upper() in NULL_WORDS
            if not is_header_cell:
                header = False
                break
        if header:
            names = texts
    if not header:
        cells = csv_cells(lines[0], column_separator)
        rows[0] += [type(eval_type(cell)) for cell in cells[len(rows[0]):]]
    for line in lines[1:]:
        rows.append([type(eval_type(cell)) for cell in csv_cells(line, column_separator)])
        best = max(best, len(rows[-1]))
    names += [None] * (best - len(names))
    data_rows = rows[1:] if header else rows
    return {
        "content_length": len(data),
        "line_seperator": line_separator.decode(),
        "line_count": len(lines),
        "column_seperator": column_separator.decode(),
        "column_count": best,
        "schema": [{"name": names[k], "position": k,
                    "types": [row[k] if k < len(row) else None for row in data_rows]} for k in range(best)],
    }


def outcome(function, data):
    try:
        return function(data)
    except Exception as error:  # noqa: BLE001 - compared with the reference
        return (type(error), str(error))


def assert_like_reference(data):
    actual, expected = outcome(eval_csv, data), outcome(reference_eval_csv, data)
    assert actual == expected
    if isinstance(actual, dict):
        assert list(actual) == list(expected)
        for entry in actual["schema"]:
            assert list(entry) == ["name", "position", "types"]
        # Classes are the very class objects, not equal look-alikes.
        for got, want in zip(actual["schema"], expected["schema"]):
            assert all(a is b for a, b in zip(got["types"], want["types"]))


# ---------------------------------------------------------------------------
# The rules one by one.

def test_empty_input_gives_none():
    assert eval_csv("") is None
    assert eval_csv(b"") is None
    assert eval_csv(bytearray()) is None


def test_three_lines_with_a_header():
    result = eval_csv("a,b\n1,2\n3")
    assert result == {
        "content_length": 9,
        "line_seperator": "\n",
        "line_count": 3,
        "column_seperator": ",",
        "column_count": 2,
        "schema": [
            {"name": "a", "position": 0, "types": [int, int]},
            {"name": "b", "position": 1, "types": [int, None]},
        ],
    }
    assert list(result) == ["content_length", "line_seperator", "line_count", "column_seperator",
                            "column_count", "schema"]
    assert [list(entry) for entry in result["schema"]] == [["name", "position", "types"]] * 2


def test_no_header_makes_every_line_data():
    result = eval_csv("1,2,3\n4,5,6")
    assert result["column_count"] == 3
    assert [entry["name"] for entry in result["schema"]] == [None, None, None]
    assert [entry["types"] for entry in result["schema"]] == [[int, int]] * 3


@pytest.mark.parametrize(("text", "separator", "count"), [
    ("a;b;c\nx;y;z", ";", 3),
    ("a,b;c", ",", 2),          # a tie keeps the earlier candidate
    ("a;b,c;d", ";", 3),
    ("a\tb\tc\n1\t2\t3", "\t", 3),
    ("a|b|c|d", "|", 4),
    ("a\bb\bc", "\b", 3),
    ("abc", ",", 1),            # no candidate in the first line: the comma
    ("abc\n1;2;3", ",", 1),     # only the first line chooses
    ("'a,b',c;d;e", ";", 3),
    ("'a;b;c;d',e", ",", 2),    # separators inside quotes do not count
])
def test_column_separator_choice(text, separator, count):
    result = eval_csv(text)
    assert result["column_seperator"] == separator
    assert result["column_count"] == max(count, result["column_count"])
    assert len(result["schema"]) == result["column_count"]
    assert_like_reference(text)


def test_longer_and_shorter_data_lines():
    result = eval_csv("a,b\n1,2,3")
    assert result["column_count"] == 3
    assert result["schema"][2] == {"name": None, "position": 2, "types": [int]}
    # A column that first appears on a later line has None for earlier lines.
    result = eval_csv("a\n1\n2,x\n3")
    assert result["schema"][1]["types"] == [None, str, None]
    # A header wider than every data line keeps its columns.
    result = eval_csv("a,b,c\n1")
    assert result["column_count"] == 3
    assert [entry["types"] for entry in result["schema"]] == [[int], [None], [None]]


@pytest.mark.parametrize(("text", "separator", "count"), [
    ("x,y\r\n1,2\r\n", "\r\n", 2),
    ("x,y\r1,2", "\r", 2),
    ("x,y\n1,2\n", "\n", 2),
    ("a\n\nb", "\n", 3),
    ("a\r\nb\nc", "\n", 3),      # the last LF comes after the last CR
    ("a\nb\r\nc\r\n", "\r\n", 2),  # the LF of line 0 stays inside it
    ("\n", "\n", 1),
    ("\r\n\r\n", "\r\n", 2),
])
def test_line_separator_and_line_count(text, separator, count):
    result = eval_csv(text)
    assert result["line_seperator"] == separator
    assert result["line_count"] == count
    assert_like_reference(text)


def test_empty_cell_is_nonetype_and_missing_cell_is_none():
    result = eval_csv("a\n\nb")
    assert result["schema"][0]["types"] == [NoneType, str]
    result = eval_csv("h1,h2\n,\n1")
    assert [entry["types"] for entry in result["schema"]] == [[NoneType, int], [NoneType, None]]


@pytest.mark.parametrize(("first_line", "is_header"), [
    ("NA,NULL", True),
    ("name,age", True),
    ("none,x", True),
    ("first name,age", False),   # the blank is special
    ("id,42", False),            # 42 is an int
    ("a/b,c", False),
    ("a,2021-03-04", False),
    ("'name',age", True),        # quotes are not special; the name keeps them
    ("n/a,x", False),
    ("a,", False),               # an empty cell is None
    ("true,x", False),
    ("12/31/2021,x", False),     # str from the date-time evaluator, but with a slash
    ("abcdefghi,x", True),
])
def test_header_detection(first_line, is_header):
    result = eval_csv(first_line + "\n1,2")
    names = [entry["name"] for entry in result["schema"]]
    if is_header:
        assert names == first_line.split(",")
        assert all(len(entry["types"]) == 1 for entry in result["schema"])
    else:
        assert names == [None, None]
        assert all(len(entry["types"]) == 2 for entry in result["schema"])
    assert_like_reference(first_line + "\n1,2")


def test_first_row_is_completed_after_the_failing_cell():
    result = eval_csv("abc,1.5,2021-03-04,x,\n")
    assert [entry["types"] for entry in result["schema"]] == [
        [str], [float], [datetime.date], [str], [NoneType]]


def test_quoted_cells_stay_whole():
    for quote in "'\"":
        # The comma inside the quotes keeps the first line from being a header.
        result = eval_csv(f"{quote}a,b{quote},c\n{quote}1,2{quote},3")
        assert result["column_count"] == 2
        assert [entry["types"] for entry in result["schema"]] == [[str, str], [str, int]]
        # A header name keeps its quotes.
        result = eval_csv(f"{quote}ab{quote},c\n{quote}1,2{quote},3")
        assert [entry["name"] for entry in result["schema"]] == [f"{quote}ab{quote}", "c"]


def test_content_length_counts_utf8_bytes():
    assert eval_csv("é")["content_length"] == 2
    assert eval_csv("é".encode())["content_length"] == 2
    assert eval_csv("日本,x\n1,2")["content_length"] == len("日本,x\n1,2".encode())


def test_str_bytes_and_bytearray_agree():
    text = "name,when,score\nann,2021-03-04,1.5\nbob,13:55:36,'7'\n"
    assert eval_csv(text) == eval_csv(text.encode()) == eval_csv(bytearray(text.encode()))


def test_value_classes():
    cells = ["12", "-4294967295", "1.5", "0.12345678901234567", "true", "NULL", "",
             "12345678-1234-4234-8234-123456789abc", "10.0.0.1", "FE80:0:0:0:0:0:0:1",
             "2021-03-04", "13:55:36", "2021-03-04 05:06:07", "2021-03-04 05:06:07.250",
             "2021-02-30", "x", "é"]
    result = eval_csv("0," + ",".join(cells) + "\n0," + ",".join(cells))
    types = [entry["types"][0] for entry in result["schema"][1:]]
    assert types == [int, int, float, decimal.Decimal, bool, NoneType, NoneType, uuid.UUID,
                     ipaddress.IPv4Address, ipaddress.IPv6Address, datetime.date, datetime.time,
                     datetime.datetime, datetime_ms, str, str, str]
    assert types == [type(eval_type(cell)) for cell in cells]


def test_column_separator_is_a_one_character_str():
    assert eval_csv("a\bb\n1\b2")["column_seperator"] == "\b"


# ---------------------------------------------------------------------------
# Errors.

def test_non_utf8_first_line_fails_before_any_cell_is_evaluated():
    for data in (b"a,\xff\n1,2", b".e-5,\xff", b"\xe9\n1", b"ok\r\n\xc3(\r\n"):
        first_line_ok = data.startswith(b"ok")
        if first_line_ok:
            with pytest.raises(UnicodeDecodeError):
                eval_csv(data)
            continue
        with pytest.raises(RuntimeError, match="^Could not allocate string object!$"):
            eval_csv(data)


@pytest.mark.parametrize(("data", "kind"), [
    (b"a,b\n1,.e-5", ValueError),
    (b"a,b\n1,1.0e-99999", IndexError),
    (b".e-5,b\n1,2", ValueError),
    (b"a,b\n1,\xff\xfe", UnicodeDecodeError),
    (b"a,b\n1,1.5abcdefghijklme-3", decimal.InvalidOperation),
    (b"a\n" + b"9" * 5000, ValueError),
])
def test_errors_of_eval_type_end_the_call(data, kind):
    with pytest.raises(kind):
        eval_csv(data)
    assert_like_reference(data)


def test_a_lone_high_byte_cell_is_latin1_not_an_error():
    result = eval_csv(b"a,b\n\xe9,1")
    assert result["schema"][0]["types"] == [str]


# ---------------------------------------------------------------------------
# Bad input: a result or a documented error, quickly.

def test_bad_input():
    one_line = eval_csv(b"x" * 5_000_000)
    assert (one_line["line_count"], one_line["column_count"]) == (1, 1)
    assert one_line["schema"] == [{"name": "x" * 5_000_000, "position": 0, "types": []}]

    breaks = eval_csv(b"\n" * 2_000_000)
    assert breaks["line_count"] == 2_000_000
    assert breaks["schema"][0]["types"][:3] == [NoneType] * 3

    cell = eval_csv(b"a,b\n" + b"y" * 50_000_000 + b",1")
    assert cell["schema"][0]["types"] == [str]

    digits = eval_csv(b"a\n" + b"0" * 3_000_000 + b"7")
    assert digits["schema"][0]["types"] == [int]

    assert eval_csv(b"\r" * 1000)["line_count"] == 1000
    assert eval_csv(b",,,,")["column_count"] == 5
    # An unclosed quote alone is a header name.
    assert eval_csv(b"'")["schema"] == [{"name": "'", "position": 0, "types": []}]
    assert eval_csv(b"\"\n\"")["schema"] == [{"name": '"', "position": 0, "types": [str]}]


def test_random_bytes_like_the_reference():
    rng = random.Random(5)
    alphabet = bytes(range(256)) + b",,;;\t|\n\n\r\"'0123456789.." * 4
    for _ in range(400):
        data = bytes(rng.choice(alphabet) for _ in range(rng.randrange(1, 200)))
        assert_like_reference(data)


# ---------------------------------------------------------------------------
# Differential checks on generated and real files.

CELL_POOL = [
    "", "0", "7", "42", "-42", "+7", "007", "4294967294", "4294967295", "-99999999999999999999",
    "1.5", ".5", "5.", "-0.0", "1.5e-3", "0.12345678901234567", "1.0e-99999", ".e-5", "1.5e3e-",
    "true", "False", "t", "f", "yes", "null", "NA", "None", "undefined", "n/a", "x", "é", "日本語",
    "12345678-1234-4234-8234-123456789abc", "1.2.3.4", "192.168.0.1", "FE80:0:0:0:0:0:0:1",
    "fe80::1", "2021-03-04", "04/03/2021", "12/31/2021", "2021-02-30", "13:55:36", "25:00:00",
    "20210304", "2021-03-04 05:06:07", "2021-03-04 05:06:07.250", "2021-03-04 05:06:07.000",
    "2021-03-04T05:06:07+02:00", "2021-03-04T05:06:07+25:00", "Sun, 06 Nov 1994 08:49:37 GMT",
    "10/Oct/2000:13:55:36 -0700", "1-jan-21", "hello world", "a/b", "name", "Name_2",
    "'quoted'", '"12"', "'a,b'", '"x;y"', "'", '"', "''", "it's", 'say "hi"', "a b c d e f g h",
]


def generated_csv(rng):
    separator = rng.choice(",;\t|\b")
    line_break = rng.choice(["\n", "\r\n", "\r"])
    columns = rng.randrange(1, 7)
    lines = []
    if rng.random() < 0.5:
        lines.append(separator.join(rng.choice(["id", "name", "when", "NA", "value", "x y", "42"])
                                    for _ in range(columns)))
    for _ in range(rng.randrange(0, 12)):
        width = max(1, columns + rng.choice([0, 0, 0, -1, 1, 2]))
        lines.append(separator.join(rng.choice(CELL_POOL) for _ in range(width)))
    if not lines:
        lines.append(rng.choice(CELL_POOL))
    text = line_break.join(lines)
    if rng.random() < 0.5:
        text += line_break
    return text


def test_generated_csv_like_the_reference():
    rng = random.Random(17)
    for _ in range(1500):
        text = generated_csv(rng)
        assert_like_reference(text)


def corpus_files():
    if not CORPUS.is_dir():
        return []
    return sorted((CORPUS / "csv").iterdir())


@pytest.mark.skipif(not CORPUS.is_dir(), reason="shared corpus not present")
@pytest.mark.parametrize("path", corpus_files(), ids=lambda path: path.name)
def test_corpus_like_the_reference(path):
    assert_like_reference(path.read_bytes())


@pytest.mark.skipif(not CORPUS.is_dir(), reason="shared corpus not present")
@pytest.mark.parametrize(("name", "separator", "line_separator", "header"), [
    ("vega_unemployment.tsv", "\t", "\n", True),
    ("messytables_simple.psv", "|", "\n", False),   # "New dwellings": a blank
    ("538_bachelorette.csv", ",", "\n", False),     # lone CRs inside the one line before the LF
    ("csvkit_sheetsxls_converted.csv", ",", "\n", True),
    ("duckdb_web_page.csv", "|", "\n", False),
    ("538_clustered_congress.csv", ",", "\r\n", True),
])
def test_corpus_shapes(name, separator, line_separator, header):
    result = eval_csv((CORPUS / "csv" / name).read_bytes())
    assert result["column_seperator"] == separator
    assert result["line_seperator"] == line_separator
    assert (result["schema"][0]["name"] is not None) == header


def utf8_edge_samples(rng):
    """Valid text with sequences cut, overlong, surrogate and out-of-range forms mixed in."""
    pieces = [b"a", b"\xc2\x80", b"\xdf\xbf", b"\xe0\xa0\x80", b"\xef\xbf\xbf", b"\xed\x9f\xbf",
              b"\xee\x80\x80", b"\xf0\x90\x80\x80", b"\xf4\x8f\xbf\xbf", "é日😀".encode(),
              # invalid ones
              b"\xc0\x80", b"\xc1\xbf", b"\xe0\x80\x80", b"\xe0\x9f\xbf", b"\xed\xa0\x80", b"\xed\xbf\xbf",
              b"\xf0\x80\x80\x80", b"\xf0\x8f\xbf\xbf", b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80",
              b"\xff", b"\x80", b"\xbf", b"\xc3", b"\xe2\x82", b"\xf0\x9f\x98"]
    for _ in range(3000):
        yield b"".join(rng.choice(pieces) for _ in range(rng.randrange(1, 12)))


def test_text_cells_are_checked_for_utf8_as_the_decoder_checks():
    rng = random.Random(23)
    for sample in utf8_edge_samples(rng):
        cell = b"x" * 40 + sample  # long enough to be nothing but text
        try:
            sample.decode()
            expected = [str]
        except UnicodeDecodeError:
            expected = UnicodeDecodeError
        try:
            actual = eval_csv(b"h\n" + cell)["schema"][0]["types"]
        except UnicodeDecodeError:
            actual = UnicodeDecodeError
        assert actual == expected, sample
        # The first line goes through the same check, with its own error.
        if expected is UnicodeDecodeError:
            with pytest.raises(RuntimeError, match="^Could not allocate string object!$"):
                eval_csv(cell)
        else:
            assert eval_csv(cell)["schema"][0]["name"] == cell.decode()


# ---------------------------------------------------------------------------
# Cells that raise, cells only the interpreter can tell, and the header test:
# eval_csv classifies cells without building their values, and builds only
# these; it must stop at the very cell, with the very error, that evaluating
# every cell in order with eval_type stops at.

# What eval_type raises for each (or, for the last ones, the class only the
# interpreter can tell).
RAISING_CELLS = [
    b".e-5", b".e-123",                         # ValueError "stod"
    b"1.0e-99999", b"2.5e-320",                 # IndexError "stod"
    b"1.5abcdefghijklme-3",                     # decimal.InvalidOperation
    b"1.5e-9999999999999999999",
    b"9" * 5000, b"-" + b"7" * 4301,            # int() above the digit limit
    b"\xff\xfe", b"ab\xc3(", b"'\xe9\xe9'", b"x" * 40 + b"\xed\xa0\x80",  # not UTF-8
]
INTERPRETER_CELLS = [
    "1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5".encode(),  # Decimal of non-ASCII digits
    b"1.5e-999999999999999999",                  # an exponent near the decimal module's limit
    b"7" * 700, b"-" + b"0" * 650 + b"1",        # above the least digit limit, within the default
]


def test_the_raising_cells_raise_in_eval_type():
    for cell in RAISING_CELLS:
        with pytest.raises((ValueError, IndexError, ArithmeticError)):
            eval_type(cell)
    assert [type(eval_type(cell)) for cell in INTERPRETER_CELLS] == [decimal.Decimal, decimal.Decimal, int, int]


@pytest.mark.parametrize("data", [
    b".e-5,x;a;b;c\n1;2;3;4",      # raises under the comma, which the semicolon then beats
    b"x,.e-5;a;b;c\n1;2;3;4",      # no error: the comma's second cell is text
    b"a,b;.e-5;c;d\n1;2;3;4",      # the semicolon's first cell fails the header test; the rest
                                    # of line 0 is evaluated after the choice, and raises
    b"NA,.e-5\n1,2",               # during the header test, after a null word
    b"first name,.e-5\n1,2",       # after the failing cell
    b"name,age\n1,2\n3,.e-5",      # in a data line
    b"name,age\n1,.e-5\n3,\xff\xfe",  # the first of two errors
    b"\xff\xfe,x\n1,2",           # not UTF-8 in line 0: before any cell
    b"x,\xff\n.e-5,2",
    b"'a;b';.e-5,c\n1",
    "NA,1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5\n1,2".encode(),
    "1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5,NA\n1,2".encode(),
    b"NA,1.5e-9999999999999999999\n1,2",
    b"h;i\n" + b"9" * 5000 + b";1",
    b"9" * 5000 + b",x\n1,2",
])
def test_raising_and_interpreter_cells_in_line_zero_and_after(data):
    assert_like_reference(data)


COLUMN_KINDS = {
    "dates": lambda i: f"2021-{i % 12 + 1:02d}-{i % 28 + 1:02d}",
    "stamps": lambda i: f"2021-03-04T05:{i % 60:02d}:07.{i % 1000:03d}Z",
    "uuids": lambda i: f"123e4567-e89b-12d3-a456-4266141{i % 100000:05d}",
    "addresses": lambda i: f"10.{i % 256}.{i * 7 % 256}.1",
    "words": lambda i: ["alpha", "beta", "NA", "hello world", "Zürich"][i % 5],
    "numbers": lambda i: str(i * 7919 % 1000) + ("" if i % 3 else ".25"),
}


@pytest.mark.parametrize("kind", sorted(COLUMN_KINDS))
@pytest.mark.parametrize("line", [2, 17, 80])
def test_a_raising_cell_after_a_run_of_one_kind(kind, line):
    """Long columns are classified with what earlier cells of the column
    showed (their layout, their class, their recent texts); a cell of another
    kind there still raises as eval_type raises."""
    cells = [COLUMN_KINDS[kind](i).encode() for i in range(100)]
    for cell in RAISING_CELLS + INTERPRETER_CELLS:
        column = cells[:line] + [cell] + cells[line:]
        data = b"when,n\n" + b"".join(c + b"," + str(i).encode() + b"\n" for i, c in enumerate(column))
        assert_like_reference(data)


def test_repeated_interpreter_cells_are_built_each_time():
    cell = "1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5".encode()
    data = b"h\n" + b"\n".join([cell, b"7" * 700] * 40)
    assert eval_csv(data)["schema"][0]["types"] == [decimal.Decimal, int] * 40
    assert_like_reference(data)


@pytest.fixture
def restore_digit_limit():
    if not hasattr(sys, "set_int_max_str_digits"):
        pytest.skip("this interpreter has no digit limit")
    old = sys.get_int_max_str_digits()
    yield
    sys.set_int_max_str_digits(old)


@pytest.mark.parametrize("limit", [0, 641, 700, 4300, 5000, 6000])
def test_the_digit_limit_in_force_at_each_call(restore_digit_limit, limit):
    cells = [b"7" * 640, b"7" * 641, b"-" + b"7" * 700, b"0" * 4301, b"8" * 5000, b"+" + b"1" * 5999]
    sys.set_int_max_str_digits(limit)
    for cell in cells:
        # In line 0, and in a long column where the memory of recent cells holds it.
        assert_like_reference(cell + b",x\n1,2")
        assert_like_reference(b"h\n" + b"\n".join([b"1", cell] * 30))


def test_a_changed_digit_limit_applies_to_the_next_call(restore_digit_limit):
    data = b"h\n" + b"\n".join([b"5" * 5000] * 20)
    with pytest.raises(ValueError, match="limit"):
        eval_csv(data)
    sys.set_int_max_str_digits(0)
    assert eval_csv(data)["schema"][0]["types"] == [int] * 20
    sys.set_int_max_str_digits(4999)
    with pytest.raises(ValueError, match="limit"):
        eval_csv(data)
    sys.set_int_max_str_digits(5000)
    assert eval_csv(data)["schema"][0]["types"] == [int] * 20


HEADER_CELLS = [b"name", b"NA", b"null", b"id", b"first name", b"a/b", b"'q'", b"", b"42", b"2021-03-04", b"true"]
SOME_CELLS = HEADER_CELLS + RAISING_CELLS + INTERPRETER_CELLS + [
    b"x", b"1.5", b"0.12345678901234567", b"12:30:00", b"192.168.0.1", b"FE80:0:0:0:0:0:0:1",
    b"123e4567-e89b-12d3-a456-426614174000", b"a;b", b".e-5;x", b"x|.e-5", b"'a,b'", b'"1;2"', b"a\rb",
]


@st.composite
def csv_with_raising_cells(draw):
    """Lines of cells from the pool above, joined by one separator, the first
    line now and then by another one, so that a candidate separator that is
    dropped later may meet a raising cell first."""
    separators = st.sampled_from([b",", b";", b"\t", b"|", b"\b"])
    separator, line_break = draw(separators), draw(st.sampled_from([b"\n", b"\r\n", b"\r"]))
    cells = st.sampled_from(SOME_CELLS)
    lines = draw(st.lists(st.lists(cells, min_size=1, max_size=5), min_size=1, max_size=8))
    first_separator = draw(separators) if draw(st.booleans()) else separator
    text = line_break.join([first_separator.join(lines[0])] + [separator.join(line) for line in lines[1:]])
    # Now and then a run of one line repeated, so that the columns' memories come into play.
    if draw(st.booleans()) and len(lines) > 1:
        text += line_break + line_break.join([separator.join(lines[-1])] * draw(st.integers(15, 40)))
    return text + line_break if draw(st.booleans()) else text


@settings(max_examples=400, deadline=None)
@given(csv_with_raising_cells())
def test_texts_with_raising_cells_like_the_reference(data):
    assert_like_reference(data)
