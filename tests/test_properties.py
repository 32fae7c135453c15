"""Property tests of the eight functions on generated input: only the documented
exception types come out, results have their documented shapes and classes,
and the digests equal hashlib's and hmac's.

The number of examples per property is small in the normal suite; the
sanitizer run (MORVANE_SANITIZED=1) uses the "thorough" profile, and
MORVANE_HYPOTHESIS_PROFILE picks a profile by name for a longer run by hand
(for example MORVANE_HYPOTHESIS_PROFILE=long)."""

import datetime
import decimal
import hashlib
import ipaddress
import os
import uuid

from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

from morvane import (
    apply_match,
    datetime_ms,
    eval_csv,
    eval_datetime,
    eval_type,
    extract_between,
    ini_load,
    simple_hmac,
    simple_sha256,
)

import reference

_COMMON = dict(deadline=None, suppress_health_check=[HealthCheck.too_slow], database=None)
settings.register_profile("quick", max_examples=150, **_COMMON)
settings.register_profile("thorough", max_examples=1500, **_COMMON)
settings.register_profile("long", max_examples=20000, **_COMMON)
PROFILE = settings.get_profile(
    os.environ.get("MORVANE_HYPOTHESIS_PROFILE") or ("thorough" if os.environ.get("MORVANE_SANITIZED") else "quick"))

NoneType = type(None)
# The classes eval_type may give for a str; also the classes of eval_csv's schema.
VALUE_CLASSES = (NoneType, bool, int, float, decimal.Decimal, uuid.UUID, ipaddress.IPv4Address,
                 ipaddress.IPv6Address, datetime.date, datetime.time, datetime.datetime, datetime_ms, str)
DATE_TIME_CLASSES = (datetime.date, datetime.time, datetime.datetime, datetime_ms)

# Errors eval_type documents for text input: "stod" (ValueError, IndexError),
# int()'s digit limit (ValueError), Decimal() of a point text it refuses
# (decimal.InvalidOperation); for bytes also UnicodeDecodeError (a ValueError).
EVAL_TYPE_ERRORS = (ValueError, IndexError, decimal.InvalidOperation)

# Pieces that steer generated texts into the recognisers' corners.
PIECES = ["0", "1", "9", "12", "255", "2021", "-", "+", ".", "e-", "e", "E", ":", "/", " ", "T", "Z", "z",
          "'", '"', ",", ";", "\t", "|", "\b", "\n", "\r", "\r\n", "true", "F", "null", "NA", "FE80", "a",
          "Nov", "Sun, ", " GMT", "+02:00", "-0500", "é", "\x00", "[", "]", "=", "#"]
pieced_text = st.lists(st.sampled_from(PIECES), max_size=14).map("".join)
texts = st.one_of(st.text(max_size=60), pieced_text)
byte_texts = st.one_of(st.binary(max_size=60), pieced_text.map(lambda t: t.encode()))

DATE_LIKE = [
    "2021-03-04", "04/03/2021", "04.03.2021", "20210304", "20211304", "2021-03-04 05:06:07",
    "2021-03-04 05:06:07.250", "2021-03-04 05:06:07.250000", "2021-03-04T05:06:07+02:00",
    "2021-03-04T05:06:07Z", "Sun, 06 Nov 1994 08:49:37 GMT", "10/Oct/2000:13:55:36 -0700",
    "01-Jan-21", "1-jan-2021", "13:55:36", "13:55:36.500", "1355",
]


@st.composite
def mutated_dates(draw):
    """A date-like text with a few characters replaced: near misses of the layouts."""
    text = list(draw(st.sampled_from(DATE_LIKE)))
    for _ in range(draw(st.integers(0, 3))):
        i = draw(st.integers(0, len(text) - 1))
        text[i] = draw(st.sampled_from("0123456789:-/. TZ+x"))
    return "".join(text)


any_value_text = st.one_of(texts, mutated_dates())


def call(function, *args):
    """The result, or the exception raised, so that a property can check both."""
    try:
        return function(*args), None
    except Exception as error:  # noqa: BLE001 - the type is what is checked
        return None, error


@settings(PROFILE)
@given(any_value_text)
@example("1.5abcdefghijklme-3")
@example(".e-5")
@example("1.0e-99999")
def test_eval_type_of_a_str_gives_a_documented_class(text):
    value, error = call(eval_type, text)
    if error is not None:
        assert isinstance(error, EVAL_TYPE_ERRORS), repr(error)
        assert not isinstance(error, UnicodeDecodeError)
        return
    assert type(value) in VALUE_CLASSES, (text, value)
    # The same text as bytes and as bytearray gives the same value.
    assert call(eval_type, text.encode())[0] == value
    assert call(eval_type, bytearray(text.encode()))[0] == value


@settings(PROFILE)
@given(byte_texts)
def test_eval_type_of_bytes_raises_only_documented_errors(data):
    value, error = call(eval_type, data)
    if error is not None:
        assert isinstance(error, EVAL_TYPE_ERRORS), repr(error)
    else:
        assert type(value) in VALUE_CLASSES


@settings(PROFILE)
@given(any_value_text)
def test_eval_datetime_gives_a_date_time_value_or_the_text(text):
    value = eval_datetime(text)  # never raises for a str
    if isinstance(value, str):
        assert value == text
    else:
        assert type(value) in DATE_TIME_CLASSES, (text, value)
        if isinstance(value, (datetime.datetime, datetime.time)):
            assert value.tzinfo is not None
        assert eval_datetime(text.encode()) == value


@settings(PROFILE)
@given(byte_texts)
def test_eval_datetime_of_bytes(data):
    value, error = call(eval_datetime, data)
    if error is not None:
        assert isinstance(error, UnicodeDecodeError), repr(error)
    elif isinstance(value, str):
        assert value.encode() == data
    else:
        assert type(value) in DATE_TIME_CLASSES


def expected_line_count(data):
    """Lines of the text, by the separator the last CR and LF choose."""
    cr, lf = data.rfind(b"\r"), data.rfind(b"\n")
    if cr < 0:
        separator = b"\n"
    elif lf == cr + 1:
        separator = b"\r\n"
    else:
        separator = b"\r" if lf < 0 or cr > lf else b"\n"
    count = data.count(separator)
    return separator, count + (0 if data.endswith(separator) else 1)


csv_cells = st.one_of(st.sampled_from(["", "1", "-4", "2.5", "x", "name", "NA", "true", "2021-03-04", "'a,b'",
                                       '"q"', "a b", "192.168.0.1", "13:55:36", "é"]),
                      st.text(alphabet="ab1.,;'\" \t", max_size=6))
csv_texts = st.one_of(
    st.lists(st.lists(csv_cells, min_size=1, max_size=5).map(lambda cells: ",".join(cells)), max_size=6).flatmap(
        lambda lines: st.sampled_from(["\n", "\r\n", "\r"]).map(lambda sep: sep.join(lines))),
    texts)


def check_csv_result(data, result):
    if not data:
        assert result is None
        return
    separator, line_count = expected_line_count(data)
    assert list(result) == ["content_length", "line_seperator", "line_count", "column_seperator",
                            "column_count", "schema"]
    assert result["content_length"] == len(data)
    assert result["line_seperator"] == separator.decode()
    assert result["line_count"] == line_count
    assert result["column_seperator"] in (",", ";", "\t", "|", "\b")
    schema = result["schema"]
    assert result["column_count"] == len(schema) >= 1
    header = schema[0]["name"] is not None
    data_lines = line_count - header
    for position, column in enumerate(schema):
        assert list(column) == ["name", "position", "types"]
        assert column["position"] == position
        assert column["name"] is None or isinstance(column["name"], str)
        if not header:
            assert column["name"] is None
        assert len(column["types"]) == data_lines
        for row, cls in enumerate(column["types"]):
            assert cls is None or cls in VALUE_CLASSES, cls
            if position == 0:
                assert cls is not None  # every line has a first cell
            if cls is None and position + 1 < len(schema):
                assert schema[position + 1]["types"][row] is None  # cells are a prefix of the row
    # The last column exists because some line has that many cells.
    last = schema[-1]
    assert last["name"] is not None or any(cls is not None for cls in last["types"])


@settings(PROFILE)
@given(csv_texts)
def test_eval_csv_counts_agree_with_its_schema(text):
    result, error = call(eval_csv, text)
    if error is not None:
        assert isinstance(error, EVAL_TYPE_ERRORS) and not isinstance(error, UnicodeDecodeError), repr(error)
        return
    check_csv_result(text.encode(), result)
    assert eval_csv(text.encode()) == result


@settings(PROFILE)
@given(st.one_of(st.binary(max_size=80), csv_texts.map(lambda t: t.encode())))
def test_eval_csv_of_bytes(data):
    result, error = call(eval_csv, data)
    separator, _ = expected_line_count(data)
    first_line = data.split(separator)[0]
    try:
        first_line.decode()
        first_line_valid = True
    except UnicodeDecodeError:
        first_line_valid = False
    # The header test makes strs of the first line's cells: its UTF-8 check
    # must judge exactly as the interpreter's strict decoder.
    assert isinstance(error, RuntimeError) == (data != b"" and not first_line_valid), repr(error)
    if error is not None:
        if isinstance(error, RuntimeError):
            assert str(error) == "Could not allocate string object!"
        else:
            assert isinstance(error, EVAL_TYPE_ERRORS), repr(error)
        return
    check_csv_result(data, result)


@settings(PROFILE)
@given(st.one_of(st.binary(max_size=60), pieced_text.map(str.encode)),
       st.text(alphabet="ab[]=;\x00é", max_size=3), st.text(alphabet="ab[]=;\x00é", max_size=3))
@example(b"[[x]][[y]]", "[[", "]]")
@example(b"aaa", "a", ";")
def test_extract_between_matches_its_restatement(data, start, end):
    result, error = call(extract_between, data, start, end)
    if not end:
        assert isinstance(error, IndexError)
        return
    if not start:
        assert isinstance(error, ValueError) and not isinstance(error, UnicodeDecodeError)
        return
    expected = reference.extract_values(data, start.encode(), end.encode())
    try:
        decoded = [value.decode() for value in expected]
    except UnicodeDecodeError:
        assert isinstance(error, UnicodeDecodeError), repr(error)
        return
    assert error is None, repr(error)
    assert result == decoded


@settings(PROFILE)
@given(st.lists(st.one_of(texts, byte_texts, byte_texts.map(bytearray), st.none(), st.integers()), max_size=6),
       st.text(max_size=3))
def test_apply_match_matches_its_restatement(vec, start):
    result, error = call(apply_match, vec, start)
    if any(not isinstance(item, (str, bytes, bytearray)) for item in vec):
        assert isinstance(error, RuntimeError), repr(error)
        return
    assert error is None, repr(error)
    needle = start.encode()
    assert result == [bool(item) and needle in (item.encode() if isinstance(item, str) else bytes(item))
                      for item in vec]


@settings(PROFILE)
@given(st.one_of(texts, st.binary(max_size=300)))
def test_simple_sha256_equals_hashlib(data):
    raw = data.encode() if isinstance(data, str) else data
    assert simple_sha256(data) == hashlib.sha256(raw).hexdigest()
    assert simple_sha256(bytearray(raw)) == hashlib.sha256(raw).hexdigest()


@settings(PROFILE)
@given(st.lists(st.one_of(texts, st.binary(max_size=90), st.text(alphabet="0123456789abcdefABCDEF x-+", max_size=70)),
                max_size=5),
       st.one_of(st.sampled_from(["SHA256", "sha1", "Sha1", "md5", "SHA512", "", "sha-256"]), texts,
                 st.binary(max_size=8)))
def test_simple_hmac_equals_the_chain_over_hmac(data, algo):
    result, error = call(simple_hmac, data, algo)
    known = (algo.encode() if isinstance(algo, str) else bytes(algo)).upper() in (b"SHA256", b"SHA1", b"MD5")
    # An empty list fails first, then an unknown name, then a one-element list.
    if not data or (known and len(data) < 2):
        assert isinstance(error, IndexError), repr(error)
        return
    if not known:
        assert isinstance(error, ValueError), repr(error)
        return
    assert error is None, repr(error)
    assert result == reference.hmac_chain(data, algo)


# ---- ini_load ---------------------------------------------------------------

CONFIG_PIECES = ["[", "]", "[db]", "[ web ]", "\n", "\n", "\r\n", "=", " = ", "#", " ", "\t", "db", "host", "port",
                 "x", "1", "2.5", "2021-03-04", "'", '"', "é", "*", "NA", "null", "true", "y[1]", "[1, 2]"]
config_texts = st.one_of(st.lists(st.sampled_from(CONFIG_PIECES), max_size=30).map(lambda p: "".join(p).encode()),
                         st.binary(max_size=80))
SECTION_ARGUMENTS = [0, None, "db", ["db", "web"], {"None": ""}, {None: "db"}, {"s": None}, {"s": []},
                     {"s": ["db", "NA"]}, {"NA": []}, b"db"]
KEY_ARGUMENTS = [0, None, "host", ["host", "port"], {"h": "host"}, {"p": "*"}, {"g": "**"},
                 {"a": ["host", "*"]}, {"d": ["db", "**"]}, {"e": ""}]
DEFAULT_ARGUMENTS = [0, None, {"port": 5}, {"host": None}, ["port"], "port"]
# What ini_load may raise for readable files: eval_type's errors, strict UTF-8
# decoding of names (UnicodeDecodeError is a ValueError), AttributeError for
# keys=None with defaults that have no keys() and for "append" on a value that
# is not a list, TypeError for an item store into a value that is not a dict.
INI_LOAD_ERRORS = EVAL_TYPE_ERRORS + (AttributeError, TypeError)


@settings(PROFILE)
@given(config_texts, st.sampled_from(SECTION_ARGUMENTS), st.sampled_from(KEY_ARGUMENTS),
       st.sampled_from(DEFAULT_ARGUMENTS))
def test_ini_load_raises_only_documented_errors(tmp_path_factory, text, sections, keys, defaults):
    path = tmp_path_factory.mktemp("ini") / "a.ini"
    path.write_bytes(text)
    result, error = call(ini_load, str(path), sections, keys, defaults)
    if error is not None:
        assert isinstance(error, INI_LOAD_ERRORS), repr(error)
        # keys=None needs defaults with keys(); list mode after exact mode
        # appends to a scalar; group mode after exact mode stores into one.
        if isinstance(error, AttributeError):
            assert keys is None or keys == {"a": ["host", "*"]}, repr(error)
        if isinstance(error, TypeError):
            assert keys == {"d": ["db", "**"]}, repr(error)
        return
    assert type(result) is dict and list(result) == [str(path)]


def value_or_container(value):
    if isinstance(value, dict):
        return all(isinstance(k, str) and value_or_container(v) for k, v in value.items())
    if isinstance(value, list):
        return all(value_or_container(v) for v in value)
    return type(value) in VALUE_CLASSES


@settings(PROFILE)
@given(config_texts)
def test_ini_load_reads_every_section_into_dicts_of_values(tmp_path_factory, text):
    path = tmp_path_factory.mktemp("ini") / "a.ini"
    path.write_bytes(text)
    result, error = call(ini_load, str(path))
    if error is not None:
        assert isinstance(error, EVAL_TYPE_ERRORS), repr(error)
        return
    target = result[str(path)]
    if b"[" in text:
        # Every entry lives in a section dict.
        assert all(isinstance(section, dict) for section in target.values())
    assert value_or_container(target)
