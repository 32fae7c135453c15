"""eval_type: the ordered decision procedure, checked step by step and against
a slow reference built from the standard library (re, int, float, Decimal,
uuid, ipaddress) on generated and real texts."""

import datetime
import decimal
import ipaddress
import math
import pickle
import pathlib
import random
import re
import sys
import uuid

import pytest

from morvane import eval_datetime, eval_type

CORPUS = pathlib.Path(__file__).resolve().parent.parent.parent / "shared" / "corpus"
UTC = datetime.timezone.utc

# ---------------------------------------------------------------------------
# The reference: the same decision procedure written plainly with re.
# "." of the value patterns is any byte but CR and LF; fullmatch ends at the
# end of the text only.
NUMBER = re.compile(rb"([+-]?[0-9][0-9]*)?(\.([^\n\r]*e-)?)?([0-9]*)?")
TRUE = re.compile(rb"(true|t)", re.IGNORECASE)
FALSE = re.compile(rb"(false|f)", re.IGNORECASE)
UUID = re.compile(rb"[0-9a-f]{8}-[0-9a-f]{4}-[0-5][0-9a-f]{3}-[089ab][0-9a-f]{3}-[0-9a-f]{12}", re.IGNORECASE)
IPV4 = re.compile(rb"((25[0-5]|(2[0-4]|1[0-9]|[1-9]|)[0-9])\.){3}(25[0-5]|(2[0-4]|1[0-9]|[1-9]|)[0-9])")
IPV6 = re.compile(rb"(?:[A-F0-9]{1,4}:){7}[A-F0-9]{1,4}")
FLOAT_PREFIX = re.compile(rb"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?")
NULL_WORDS = {b"NA", b"NONE", b"NULL", b"UNDEFINED"}


class Raises:
    """The reference's stand-in for an exception: its type and message."""

    def __init__(self, kind, message=None):
        self.kind, self.message = kind, message


def reference_float(text):
    prefix = FLOAT_PREFIX.match(text)
    if prefix is None:
        return Raises(ValueError, "stod")
    value = float(prefix.group())
    mantissa_nonzero = any(c in b"123456789" for c in prefix.group(1))
    if math.isinf(value) or (mantissa_nonzero and abs(value) < sys.float_info.min):
        return Raises(IndexError, "stod")
    return value


def reference_eval_type(text):
    if isinstance(text, str):
        text = text.encode()
    if len(text) == 0:
        return None
    if len(text) == 1:
        return int(text) if text.isdigit() else text.decode("latin-1")
    if text[:1] in (b'"', b"'") and text[-1:] == text[:1]:
        text = text[1:-1]
        if len(text) == 0:
            return None
        if len(text) == 1:
            return int(text) if text.isdigit() else text.decode("latin-1")
    n = len(text)
    if NUMBER.fullmatch(text):
        if b"." not in text:
            digits = text.lstrip(b"+-")
            if len(digits.lstrip(b"0")) <= 10 and int(digits.lstrip(b"0") or b"0") <= 4294967294:
                value = int(digits.lstrip(b"0") or b"0")
                return -value if text.startswith(b"-") else value
            try:
                if text.startswith(b"-"):
                    return -int(text[1:].decode())
                return int(text.decode())
            except ValueError as error:
                return Raises(ValueError, str(error))
        if n > 18:
            try:
                return decimal.Decimal(text.decode())
            except decimal.InvalidOperation:
                return Raises(decimal.InvalidOperation)
        return reference_float(text)
    if n <= 5 and text[:1].upper() in (b"T", b"F"):
        if TRUE.fullmatch(text):
            return True
        if FALSE.fullmatch(text):
            return False
    if text.upper() in NULL_WORDS:
        return None
    if n == 36 and UUID.fullmatch(text):
        return uuid.UUID(text.decode())
    if 7 <= n <= 38:
        if text.count(b".") == 3 and IPV4.fullmatch(text):
            return ipaddress.ip_address(text.decode())
        if text.count(b":") == 7 and IPV6.fullmatch(text):
            return ipaddress.ip_address(text.decode())
        if n >= 8:
            # The date-time evaluator is checked on its own; here only the hand-off.
            try:
                return eval_datetime(text)
            except UnicodeDecodeError:
                return Raises(UnicodeDecodeError)
    try:
        return text.decode()
    except UnicodeDecodeError:
        return Raises(UnicodeDecodeError)


def outcome(function, text):
    try:
        return function(text)
    except Exception as error:  # noqa: BLE001 - compared with the reference
        return Raises(type(error), str(error))


def same_outcome(actual, expected):
    if isinstance(expected, Raises):
        if not isinstance(actual, Raises) or actual.kind is not expected.kind:
            return False
        return expected.message is None or actual.message == expected.message
    if isinstance(actual, Raises) or type(actual) is not type(expected):
        return False
    if isinstance(expected, float):
        return repr(actual) == repr(expected)  # sign of zero included
    if isinstance(expected, decimal.Decimal):
        return actual.as_tuple() == expected.as_tuple()
    return actual == expected


def assert_like_reference(texts):
    wrong = []
    for text in texts:
        actual, expected = outcome(eval_type, text), outcome(reference_eval_type, text)
        if not same_outcome(actual, expected):
            wrong.append((text, actual, expected))
    assert not wrong, [(t, getattr(a, "kind", a), getattr(e, "kind", e)) for t, a, e in wrong[:10]]


# ---------------------------------------------------------------------------
# Each step of the order, with the length boundaries 1, 2, 6, 7, 8, 18, 19, 36, 38, 39.
UUID_TEXT = "12345678-1234-4234-8234-123456789abc"
STEPS = [
    # empty and single characters
    ("", None),
    ("7", 7),
    ("0", 0),
    ("x", "x"),
    ("t", "t"),
    ("f", "f"),
    (".", "."),
    ("-", "-"),
    # one pair of quotes
    ('""', None),
    ("''", None),
    ("'5'", 5),
    ('"12"', 12),
    ("'abc'", "abc"),
    ("''''", "''"),
    ("'x", "'x"),
    ("\"'", "\"'"),
    ('"true"', True),
    ("'null'", None),
    ('"2021-03-04"', datetime.date(2021, 3, 4)),
    ("'1.5'", 1.5),
    # integers: by value up to 4294967294, exact above
    ("12", 12),
    ("123", 123),
    ("-42", -42),
    ("+7", 7),
    ("007", 7),
    ("0000001", 1),
    ("-0", 0),
    ("4294967294", 4294967294),
    ("4294967295", 4294967295),
    ("-4294967294", -4294967294),
    ("-4294967295", -4294967295),
    ("1" * 30, int("1" * 30)),
    ("-12345678901234567890", -12345678901234567890),
    ("+12345678901234567890", 12345678901234567890),
    ("0" * 5000 + "1", 1),
    ("20210304", 20210304),  # a number before it can be a compact date
    # floats up to 18 bytes, Decimal from 19
    ("1.5", 1.5),
    ("5.", 5.0),
    (".5", 0.5),
    ("-5.", -5.0),
    ("-0.0", -0.0),
    ("1.5e-3", 0.0015),
    ("1.abce-5", 1.0),
    ("1.5e3e-", 1500.0),
    ("0.1234567890123456", 0.1234567890123456),
    ("0.12345678901234567", decimal.Decimal("0.12345678901234567")),
    ("-1234567890.1234567", decimal.Decimal("-1234567890.1234567")),
    ("1.5e-33333333333333", decimal.Decimal("1.5e-33333333333333")),
    # not numbers
    ("1e5", "1e5"),
    ("1.5E-3", "1.5E-3"),
    ("1.5e3", "1.5e3"),
    (" 12", " 12"),
    ("12 ", "12 "),
    ("-.5", "-.5"),
    ("1.2.3", "1.2.3"),
    # booleans, then null words
    ("TRUE", True),
    ("True", True),
    ("tRuE", True),
    ("false", False),
    ("FALSE", False),
    ("yes", "yes"),
    ("on", "on"),
    ("tru", "tru"),
    ("truee", "truee"),
    ("null", None),
    ("NONE", None),
    ("Na", None),
    ("undefined", None),
    ("UNDEFINED", None),
    ("n/a", "n/a"),
    ("nan", "nan"),
    # UUID (36), addresses (7 to 38), date-time layouts (8 to 38)
    (UUID_TEXT, uuid.UUID(UUID_TEXT)),
    (UUID_TEXT.upper(), uuid.UUID(UUID_TEXT)),
    ("12345678-1234-6234-8234-123456789abc", "12345678-1234-6234-8234-123456789abc"),
    ("1.2.3.4", ipaddress.IPv4Address("1.2.3.4")),
    ("192.168.0.1", ipaddress.IPv4Address("192.168.0.1")),
    ("13.55.36.250", ipaddress.IPv4Address("13.55.36.250")),
    ("13.55.36.500", datetime.time(13, 55, 36, 500000, tzinfo=UTC)),
    ("01.1.1.1", "01.1.1.1"),
    ("FE80:0:0:0:0:0:0:1", ipaddress.IPv6Address("fe80::1")),
    ("fe80:0:0:0:0:0:0:1", "fe80:0:0:0:0:0:0:1"),
    ("FE80::1", "FE80::1"),
    ("FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFF", ipaddress.IPv6Address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff")),
    ("FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF", "FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF"),
    ("abcdef", "abcdef"),
    ("abcdefg", "abcdefg"),
    ("135536", 135536),
    ("2021-01-01", datetime.date(2021, 1, 1)),
    ("13:55:36", datetime.time(13, 55, 36, tzinfo=UTC)),
    ("1-jan-21", datetime.date(21, 1, 1)),
    ("12/31/2021", "12/31/2021"),
    ("2021-03-04T05:06:07.123456+02:00",
     datetime.datetime(2021, 3, 4, 5, 6, 7, 123456, tzinfo=datetime.timezone(datetime.timedelta(hours=2)))),
    ("x" * 38, "x" * 38),
    ("x" * 39, "x" * 39),
]


@pytest.mark.parametrize(("text", "expected"), STEPS)
def test_each_step_of_the_order(text, expected):
    value = eval_type(text)
    assert type(value) is type(expected)
    if isinstance(expected, float):
        assert repr(value) == repr(expected)
    else:
        assert value == expected
    assert same_outcome(outcome(reference_eval_type, text), expected)


def test_bytes_and_bytearray_are_the_same_text():
    for text, _ in STEPS:
        data = text.encode()
        assert same_outcome(outcome(eval_type, data), outcome(eval_type, text))
        assert same_outcome(outcome(eval_type, bytearray(data)), outcome(eval_type, text))


@pytest.mark.parametrize(("data", "expected"), [
    (b"\xe9", "\xe9"),
    (b"'\xe9'", "\xe9"),
    (b"\xff", "\xff"),
    (b"\x00", "\x00"),
    ("é".encode(), "é"),
])
def test_single_byte_is_latin1(data, expected):
    assert eval_type(data) == expected


@pytest.mark.parametrize("data", [b"\xe9\xe9", b'"\xe9\xe9"', b"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", b"ab\xe9cdefgh" * 5])
def test_invalid_utf8_text_raises_unicode_decode_error(data):
    with pytest.raises(UnicodeDecodeError):
        eval_type(data)


def test_a_datetime_layout_may_hold_any_byte_where_any_character_is_allowed():
    # The weekday is followed by "any character"; the value needs no decoding.
    value = eval_type(b"Sun\xff 06 Nov 1994 08:49:37 GMT")
    assert value == datetime.datetime(1994, 11, 6, 8, 49, 37, tzinfo=UTC)
    with pytest.raises(UnicodeDecodeError):
        eval_type(b"Sun\xff 36 Nov 1994 08:49:37 GMT")


@pytest.mark.parametrize(("text", "kind"), [
    (".e-5", ValueError),
    (".xe-5", ValueError),
    ("-.e-", None),  # not a number at all: the sign needs a digit
    ("1.0e-99999", IndexError),
    ("1.e-310", IndexError),
    ("1.e99999e-", IndexError),
    ("1.8e308e-", IndexError),
])
def test_float_errors_say_stod(text, kind):
    if kind is None:
        assert eval_type(text) == text
        return
    with pytest.raises(kind, match="^stod$"):
        eval_type(text)


def test_errors_of_the_called_types_pass_unchanged():
    with pytest.raises(decimal.InvalidOperation):
        eval_type("1.5abcdefghijklme-3")
    limit = sys.get_int_max_str_digits()
    for text in ("9" * (limit + 1), "-" + "9" * (limit + 1), "1" + "0" * 3_000_000):
        with pytest.raises(ValueError) as raised:
            eval_type(text)
        with pytest.raises(ValueError) as expected:
            int(text)
        assert str(raised.value) == str(expected.value)


def test_long_integers_are_exact_up_to_the_digit_limit():
    limit = sys.get_int_max_str_digits()
    for text in ("9" * limit, "-" + "7" * limit, "+" + "0" * (limit - 20) + "5" * 19):
        assert eval_type(text) == int(text)
    # Small values are read by value however many zeros lead; large ones go
    # through int(), whose digit limit counts the zeros too.
    assert eval_type("-" + "0" * 100_000 + "123") == -123
    with pytest.raises(ValueError, match="limit"):
        eval_type("-" + "0" * 100_000 + "5" * 20)


def test_large_texts_are_handled():
    # A cell of tens of megabytes: read once, handed back whole.
    big = "a" * 50_000_000
    assert eval_type(big) == big
    assert eval_type("'" + "x" * 1_000_000 + "'") == "x" * 1_000_000
    assert eval_type("1." + "5" * 1_000_000) == decimal.Decimal("1." + "5" * 1_000_000)
    with pytest.raises(decimal.InvalidOperation):
        eval_type("1." + "x" * 1_000_000 + "e-")


def test_random_bytes_give_a_value_or_a_documented_error():
    rng = random.Random(3)
    documented = (ValueError, IndexError, UnicodeDecodeError, decimal.InvalidOperation)
    texts = [bytes(rng.randrange(256) for _ in range(rng.randrange(60))) for _ in range(3000)]
    for text in texts:
        try:
            eval_type(text)
        except documented:
            pass
    assert_like_reference(texts)


# ---------------------------------------------------------------------------
# Differential checks against the reference on generated texts.

def number_like_texts(rng, count):
    alphabet = "0123456789" * 4 + "..++--eeeE x:'\"/TtFfaNn\x00\n"
    texts = []
    for _ in range(count):
        length = rng.choice([rng.randrange(0, 8), rng.randrange(8, 22), rng.randrange(17, 40)])
        texts.append("".join(rng.choice(alphabet) for _ in range(length)))
    return texts


def integer_texts(rng, count):
    texts = []
    for _ in range(count):
        sign = rng.choice(["", "", "-", "+"])
        zeros = "0" * rng.choice([0, 0, 1, 3, 12])
        value = rng.choice([
            rng.randrange(10),
            rng.randrange(4294967290, 4294967300),
            rng.randrange(10 ** rng.randrange(1, 40)),
        ])
        texts.append(sign + zeros + str(value))
    return texts


def float_texts(rng, count):
    texts = []
    for _ in range(count):
        mantissa = rng.choice([str(rng.randrange(10 ** rng.randrange(1, 18))), ""])
        fraction = str(rng.randrange(10 ** rng.randrange(1, 18)))
        point = rng.randrange(len(mantissa) + 1) if mantissa and rng.random() < 0.3 else None
        body = mantissa + "." + fraction if point is None else mantissa[:point] + "." + mantissa[point:]
        exponent = rng.choice(["", "", f"e-{rng.randrange(400)}", f"e{rng.randrange(400)}e-",
                               f"E+{rng.randrange(400)}xe-", "e-", "xe-3"])
        sign = rng.choice(["", "", "-", "+"])
        texts.append((sign + body + exponent)[: rng.choice([18, 18, 19, 30])])
    return texts


def test_numbers_like_int_float_and_decimal():
    rng = random.Random(11)
    assert_like_reference(integer_texts(rng, 4000))
    assert_like_reference(float_texts(rng, 8000))


def test_generated_texts_like_the_reference():
    rng = random.Random(7)
    texts = number_like_texts(rng, 8000)
    texts += ['"' + t + '"' for t in texts[:1000]] + ["'" + t + "'" for t in texts[1000:2000]]
    assert_like_reference(texts)


def test_corpus_dates_like_the_reference():
    if not CORPUS.is_dir():
        pytest.skip("shared corpus not present")
    texts = []
    for path in sorted((CORPUS / "dates").iterdir()):
        texts += path.read_bytes().split(b"\n")
    assert_like_reference(texts)


# ---------------------------------------------------------------------------
# Addresses and UUIDs are built from their numbers, not by their parsers: the
# objects must be the parsers' objects in every respect (class, value, the
# state in their slots, hashing, pickling), and the refusals stay refusals.

def slot_state(value):
    state = {}
    for cls in type(value).__mro__:
        for name in getattr(cls, "__slots__", ()):
            if name != "__weakref__" and hasattr(value, name):
                state[name] = getattr(value, name)
    return state


def assert_same_object(actual, expected):
    assert type(actual) is type(expected)
    assert actual == expected and hash(actual) == hash(expected)
    assert slot_state(actual) == slot_state(expected) and slot_state(expected)
    assert str(actual) == str(expected) and repr(actual) == repr(expected)
    assert pickle.loads(pickle.dumps(actual)) == expected


def ipv4_texts(rng, count):
    texts = []
    for _ in range(count):
        fields = [str(rng.choice([0, 1, 9, 10, 99, 100, 199, 200, 249, 250, 255, rng.randrange(256)]))
                  for _ in range(4)]
        texts.append(".".join(fields))
    return texts


def ipv6_texts(rng, count):
    texts = []
    for _ in range(count):
        groups = [f"{rng.randrange(16 ** rng.randrange(1, 5)):X}".zfill(rng.choice([0, 0, 2, 4]))[-4:]
                  for _ in range(8)]
        texts.append(":".join(groups))
    return [text for text in texts if len(text) <= 38]  # longer texts are never addresses


def test_addresses_are_the_objects_ip_address_makes():
    rng = random.Random(23)
    for text in ipv4_texts(rng, 3000) + ["0.0.0.0", "255.255.255.255", "1.2.3.4"]:
        assert_same_object(eval_type(text), ipaddress.ip_address(text))
        assert_same_object(eval_type(text.encode()), ipaddress.ip_address(text))
    edges = ["FE80:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:0", "FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFF:FFFF"]
    for text in ipv6_texts(rng, 3000) + edges:
        assert_same_object(eval_type(text), ipaddress.ip_address(text))


def test_uuids_are_the_objects_uuid_makes():
    rng = random.Random(29)
    texts = [str(uuid.UUID(int=rng.getrandbits(128), version=rng.randrange(1, 6))) for _ in range(3000)]
    texts += [t.upper() for t in texts[:500]] + ["00000000-0000-0000-0000-000000000000"]
    for text in texts:
        assert_same_object(eval_type(text), uuid.UUID(text))
        assert_same_object(eval_type(bytearray(text.encode())), uuid.UUID(text))


@pytest.mark.parametrize("text", [
    "01.2.3.4", "1.2.3.04", "256.1.1.1", "1.2.3.4.", "1.2.3", "1..2.3", " 1.2.3.4", "1.2.3.4\n",
    "fe80:0:0:0:0:0:0:1", "FE80:0:0:0:0:0:0:10000", "FE80::1", "FE80:0:0:0:0:0:0:0:1", "G:0:0:0:0:0:0:1",
    "1:2:3:4:5:6:7:", "12345678-1234-6234-8234-123456789abc", "12345678-1234-5234-c234-123456789abc",
    "12345678-1234-5234-8234-123456789abg", "{12345678-1234-5234-8234-123456789abc}",
    "1234567812345234823412345678" "9abc",
])
def test_near_miss_addresses_and_uuids_stay_refused(text):
    assert same_outcome(outcome(eval_type, text), outcome(reference_eval_type, text))
    assert not isinstance(eval_type(text), (uuid.UUID, ipaddress.IPv4Address, ipaddress.IPv6Address))


def test_generated_address_like_texts_like_the_reference():
    rng = random.Random(31)
    alphabet = "0123456789.:abcdefABCDEF-"
    texts = ["".join(rng.choice(alphabet) for _ in range(rng.randrange(7, 40))) for _ in range(20000)]
    texts += [t[:i] + rng.choice("0.:x") + t[i:] for t in ipv4_texts(rng, 2000) for i in [rng.randrange(len(t))]]
    assert_like_reference(texts)


@pytest.mark.parametrize("text", [
    "4294967295", "-4294967295", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "18446744073709551615", "18446744073709551616", "9999999999999999999",
    "-9999999999999999999", "+9999999999999999999", "10000000000000000000", "0000000000004294967295",
    "-000000000000000000004294967295", "+0004294967296", "0" * 4300 + "5000000000", "-" + "9" * 4300,
])
def test_integers_past_the_direct_limit(text):
    assert same_outcome(outcome(eval_type, text), outcome(reference_eval_type, text))
