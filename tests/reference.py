"""Slow restatements of the rules, shared by the tests: each spells a rule out
step by step, so that the fast implementation can be checked against it."""

import decimal
import hashlib
import hmac
import random
import uuid
from datetime import date, datetime, time, timedelta


def extract_values(data: bytes, start: bytes, end: bytes) -> list:
    """extract_between's rules on bytes (start must not be empty): a value
    follows each occurrence of start and runs to the first byte of end, looked
    for from the value's second byte, or to the end of the data; the next
    search for start begins at the value's first byte."""
    values, position = [], 0
    while (found := data.find(start, position)) >= 0:
        begin = found + len(start)
        stop = data.find(end[:1], begin + 1)
        values.append(data[begin:len(data) if stop < 0 else stop])
        position = begin
    return values


def as_bytes(item) -> bytes:
    """A text item as the functions read it: a str as its UTF-8 bytes."""
    return item.encode() if isinstance(item, str) else bytes(item)


def hex_to_bytes(text: bytes) -> bytes:
    """An HMAC chain key: each two-byte piece read as C's strtol with base 16
    reads it (white space, a sign, hex digits up to the first other byte, no
    digit reading as 0), keeping the low eight bits."""
    out = bytearray()
    for i in range(0, len(text), 2):
        piece = text[i:i + 2].split(b"\0")[0].lstrip(b" \t\n\v\f\r")
        sign = -1 if piece[:1] == b"-" else 1
        piece = piece[1:] if piece[:1] in (b"+", b"-") else piece
        digits = b""
        for byte in piece:
            if chr(byte) not in "0123456789abcdefABCDEF":
                break
            digits += bytes([byte])
        out.append((sign * int(digits or b"0", 16)) & 0xFF)
    return bytes(out)


def digest_for(algo) -> str:
    """SHA256 and SHA1 in any ASCII case name their digests; any other name is MD5."""
    name = algo.encode() if isinstance(algo, str) else bytes(algo)
    return {b"SHA256": "sha256", b"SHA1": "sha1"}.get(name.upper(), "md5")


def hmac_chain(data, algo) -> str:
    """simple_hmac's chain: d1 keys the first HMAC of d0 as it is, then every
    di from d1 on keys the HMAC of the previous hex result, read as hex."""
    digest = getattr(hashlib, digest_for(algo))
    items = [item.encode() if isinstance(item, str) else bytes(item) for item in data]
    result = hmac.new(items[1], items[0], digest).hexdigest()
    for item in items[1:]:
        result = hmac.new(hex_to_bytes(item), result.encode(), digest).hexdigest()
    return result


class datetime_ms(datetime):
    """datetime_ms as a class written in Python: every behaviour of the
    extension's type, spelled out, for the differential tests."""

    __slots__ = ()

    def __new__(cls, year, month, day, hour=0, minute=0, second=0, millisecond=0, tzinfo=None, *, fold=0):
        if not isinstance(millisecond, int) or not 0 <= millisecond <= 999:
            raise ValueError("millisecond must be in 0..999", millisecond)
        return super().__new__(cls, year, month, day, hour, minute, second, millisecond * 1000, tzinfo, fold=fold)

    @property
    def millisecond(self):
        return self.microsecond // 1000

    @classmethod
    def _from_datetime(cls, value):
        if not isinstance(value, datetime) or value.microsecond % 1000:
            return value
        return cls(value.year, value.month, value.day, value.hour, value.minute, value.second,
                   value.microsecond // 1000, value.tzinfo, fold=value.fold)

    def _plain(self):
        return datetime(self.year, self.month, self.day, self.hour, self.minute, self.second,
                        self.microsecond, self.tzinfo, fold=self.fold)

    def replace(self, *args, **kwargs):
        if "millisecond" in kwargs:
            kwargs["microsecond"] = kwargs.pop("millisecond") * 1000
        return self._from_datetime(self._plain().replace(*args, **kwargs))

    def __add__(self, other):
        if not isinstance(other, timedelta):
            return NotImplemented
        return self._from_datetime(self._plain() + other)

    __radd__ = __add__

    def __sub__(self, other):
        if isinstance(other, datetime):
            return self._plain() - other
        if isinstance(other, timedelta):
            return self._from_datetime(self._plain() - other)
        return NotImplemented

    def astimezone(self, tz=None):
        return self._from_datetime(self._plain().astimezone(tz))

    def __reduce_ex__(self, protocol):
        return (type(self), (self.year, self.month, self.day, self.hour, self.minute, self.second,
                             self.millisecond, self.tzinfo))

    def isoformat(self, sep="T", timespec="milliseconds"):
        return super().isoformat(sep, timespec)

    def __str__(self):
        return self.isoformat(" ")

    def __repr__(self):
        fields = [self.year, self.month, self.day, self.hour, self.minute, self.second, self.millisecond]
        text = f"{type(self).__module__}.{type(self).__qualname__}({', '.join(map(str, fields))}"
        if self.tzinfo is not None:
            text += f", tzinfo={self.tzinfo!r}"
        return text + ")"


def _alternate_constructor(name):
    base = getattr(datetime, name)

    def constructor(cls, *args, **kwargs):
        return cls._from_datetime(base(*args, **kwargs))

    constructor.__name__ = name
    return classmethod(constructor)


for _name in ("now", "utcnow", "today", "fromtimestamp", "utcfromtimestamp", "fromordinal",
              "combine", "fromisoformat", "fromisocalendar", "strptime"):
    setattr(datetime_ms, _name, _alternate_constructor(_name))
del _name


# ---------------------------------------------------------------- typed loading


def csv_lines(data: bytes, line_separator: bytes) -> list:
    """The lines of a CSV text: each separator ends one, a final separator opens none."""
    if not data:
        return []
    lines = data.split(line_separator)
    if lines[-1] == b"":
        lines.pop()
    return lines


def csv_cells(line: bytes, separator: bytes) -> list:
    """The cells of a line: a cell that starts with a quote runs at least to the next same quote, keeping
    its quotes (doubled quotes mean nothing); a separator at the end leaves one empty cell after it."""
    cells, start = [], 0
    while True:
        search = start
        if line[start:start + 1] in (b'"', b"'"):
            closing = line.find(line[start:start + 1], start + 1)
            search = len(line) if closing < 0 else closing
        end = line.find(separator, search)
        if end < 0:
            cells.append(line[start:])
            return cells
        cells.append(line[start:end])
        start = end + 1


def csv_data_rows(data: bytes, line_separator: str, column_separator: str, header: bool, skip_lines: int = 0,
                  comment: str | None = None) -> list:
    """(line number, cells) of each data line, the separators and header decision given: after a UTF-8
    byte order mark, the skipped lines, the comment lines and the header; line numbers count them all."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    rows, header_seen = [], not header
    for number, line in enumerate(csv_lines(data, line_separator.encode()), start=1):
        if number <= skip_lines or (comment and line.startswith(comment.encode())):
            continue
        if not header_seen:
            header_seen = True
            continue
        rows.append((number, csv_cells(line, column_separator.encode())))
    return rows


# What eval_type raises for a cell it cannot evaluate.
EVAL_ERRORS = (ValueError, IndexError, decimal.InvalidOperation, UnicodeDecodeError)


def evaluated(cell):
    """eval_type's value for the cell, or the exception it raises."""
    import morvane

    try:
        return morvane.eval_type(cell)
    except EVAL_ERRORS as error:
        return error


def inner_text(cell) -> bytes:
    """The text eval_type evaluates: inside one pair of matching quotes."""
    data = as_bytes(cell)
    if len(data) >= 2 and data[:1] in (b'"', b"'") and data[-1:] == data[:1]:
        return data[1:-1]
    return data


class Refused(Exception):
    """The column type cannot hold the cell."""


def exact_decimal(text: bytes, precision: int, scale: int) -> decimal.Decimal:
    """The number decimal.Decimal reads in the text, at the scale; Refused when digits would be lost."""
    with decimal.localcontext() as context:
        context.prec, context.Emax, context.Emin = 200, 10**9, -10**9
        value = decimal.Decimal(text.decode())
        if not value.is_finite():
            raise Refused
        quantized = value.quantize(decimal.Decimal(1).scaleb(-scale))
        if quantized != value or len(quantized.as_tuple().digits) > precision and quantized != 0:
            raise Refused
        return quantized


def arrow_value(cell, type_name: str):
    """What eval_type gives for the cell, moved into the column type (as pyarrow's to_pylist shows it,
    a UUID as its bytes); Refused when the type cannot hold it."""
    value = evaluated(cell)
    if value is None:
        return None
    text = inner_text(cell)
    if type_name == "string":
        return text.decode("latin-1") if len(text) == 1 else text.decode("utf-8", "replace")
    if isinstance(value, Exception):
        raise Refused
    is_int = isinstance(value, int) and not isinstance(value, bool)
    if type_name == "int64" and is_int and -2**63 <= value < 2**63:
        return value
    if type_name == "float64" and (is_int or isinstance(value, float)):
        try:
            return float(value)
        except OverflowError:
            raise Refused from None
    if type_name.startswith("decimal128") and (is_int or isinstance(value, (float, decimal.Decimal))):
        precision, scale = (int(part) for part in type_name[11:-1].split(","))
        try:
            return exact_decimal(text, precision, scale)
        except decimal.InvalidOperation:
            raise Refused from None
    if type_name == "bool" and isinstance(value, bool):
        return value
    if type_name == "uuid" and isinstance(value, uuid.UUID):
        return value.bytes
    if type_name == "date32" and type(value) is date:
        return value
    if type_name == "time64[us]" and isinstance(value, time) and value.utcoffset() == timedelta(0):
        return value.replace(tzinfo=None)
    if type_name == "timestamp[us, tz=UTC]" and isinstance(value, datetime):
        return value
    raise Refused


def read_back(value):
    """A value read back from Arrow, as arrow_value states it: a UUID as its bytes."""
    return value.bytes if isinstance(value, uuid.UUID) else value


def same_value(actual, expected) -> bool:
    """Equal and of the same type; floats to the bit, date-times as instants in UTC."""
    if isinstance(expected, float):
        return repr(actual) == repr(expected)
    if isinstance(expected, datetime):
        return actual == expected and actual.utcoffset() == timedelta(0)
    return actual == expected and type(actual) is type(expected)


def decimal_shape(text: bytes):
    """(integer digits, scale) of the number decimal.Decimal reads in the text, or None when it reads none."""
    with decimal.localcontext() as context:
        context.prec, context.Emax, context.Emin = 200, 10**9, -10**9
        try:
            value = decimal.Decimal(text.decode())
        except (decimal.InvalidOperation, UnicodeDecodeError):
            return None
    if not value.is_finite():
        return None
    _, digits, exponent = value.as_tuple()
    integer_digits = 0 if value == 0 else max(0, len(digits) + exponent)
    return integer_digits, max(0, -exponent)


def decided_type(cells) -> str:
    """The type of a column of these cells, from eval_type's value for each (nulls take no part):
    only int within int64 -> int64; only int of at most 38 digits -> decimal128(38, 0); float, alone or
    with int all within 2**53 -> float64; Decimal, alone or with int and float, every text readable by
    decimal.Decimal -> decimal128(p, s), the smallest that holds every text; only bool, only UUID, only
    date -> bool, uuid, date32; only time at offset zero -> time64[us]; datetime (and datetime_ms) ->
    timestamp[us, tz=UTC]; nothing but nulls -> null; anything else -> string."""
    kinds, ints, numbers, times_at_utc = set(), [], [], True
    for cell in cells:
        value = evaluated(cell)
        if value is None:
            continue
        if isinstance(value, bool):
            kinds.add("bool")
        elif isinstance(value, int):
            kinds.add("int")
            ints.append(value)
            numbers.append(inner_text(cell))
        elif isinstance(value, (float, decimal.Decimal)):
            kinds.add(type(value).__name__)
            numbers.append(inner_text(cell))
        elif isinstance(value, datetime):
            kinds.add("datetime")
        elif isinstance(value, (date, time, uuid.UUID)):
            kinds.add(type(value).__name__)
            if isinstance(value, time):
                times_at_utc = times_at_utc and value.utcoffset() == timedelta(0)
        else:
            kinds.add("other")  # str, addresses, exceptions
    if not kinds:
        return "null"
    if kinds == {"int"}:
        if all(-2**63 <= value < 2**63 for value in ints):
            return "int64"
        return "decimal128(38, 0)" if all(len(str(abs(value))) <= 38 for value in ints) else "string"
    if "float" in kinds and kinds <= {"int", "float"}:
        return "float64" if all(abs(value) <= 2**53 for value in ints) else "string"
    if "Decimal" in kinds and kinds <= {"int", "float", "Decimal"}:
        shapes = [decimal_shape(text) for text in numbers]
        if None in shapes:
            return "string"
        integer_digits, scale = max(shape[0] for shape in shapes), max(shape[1] for shape in shapes)
        if integer_digits + scale > 38:
            return "string"
        return f"decimal128({max(integer_digits + scale, 1)}, {scale})"
    single = {"bool": "bool", "UUID": "uuid", "date": "date32", "datetime": "timestamp[us, tz=UTC]"}
    if len(kinds) == 1 and next(iter(kinds)) in single:
        return single[next(iter(kinds))]
    if kinds == {"time"}:
        return "time64[us]" if times_at_utc else "string"
    return "string"


def arrow_type_name(arrow_type) -> str:
    """The type name typed loading writes for a pyarrow type."""
    import pyarrow as pa

    if isinstance(arrow_type, pa.BaseExtensionType) or arrow_type == pa.binary(16):
        return "uuid"
    if pa.types.is_decimal(arrow_type):
        return f"decimal128({arrow_type.precision}, {arrow_type.scale})"
    if pa.types.is_timestamp(arrow_type):
        return "timestamp[us, tz=UTC]"
    return {pa.null(): "null", pa.int64(): "int64", pa.float64(): "float64", pa.bool_(): "bool",
            pa.date32(): "date32", pa.time64("us"): "time64[us]", pa.string(): "string"}[arrow_type]


def generated_cells():
    """Cells that probe the rules of typed loading: every class, the limits of each type, quotes, bytes that
    are not UTF-8, and random numbers, dates and UUIDs."""
    rng = random.Random(20240917)
    cells = ["", "NULL", "'NA'", '""', "0", "-0", "+7", "00012", "'42'", '"-5"', "4294967294", "4294967295",
             "9223372036854775807", "-9223372036854775808", "9223372036854775808", "9007199254740993",
             "1" * 38, "9" * 38, "-" + "9" * 38, "1" * 39, "1" * 400, "0" * 5000 + "12",
             "1.5", "-0.0", "0.1", ".5", "1.", "1.e-", "1.5xe-3", "1.5e-3", "1.5e-99999", "1e5", "12.50",
             "1234567890.123456789", "0.0000000000000000001", "1.000000000000000000e-5",
             "1000.000_000_000_000_0e-0", "12345678901234567890.12345678901234567890", "1.0000000000000000000e-e-3",
             "true", "False", "t", "F", "TRUE",
             "12345678-1234-5678-9abc-def012345678", "12345678-1234-5678-9ABC-DEF012345678",
             "2021-03-04", "2024-02-29", "2021-02-29", "04-Mar-21", "20210304", "0001-01-01",
             "12:34:56", "12:34:56.789", "23 59 59 001", "2021-03-04 05:06:07", "2021-03-04 05:06:07.250",
             "2021-03-04 05:06:07.000", "2021-03-04T05:06:07+01:00", "2021-03-04T05:06:07-23:59",
             "Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 PST", "20210304T050607123456",
             "9999-12-31 23:59:59.999999", "192.168.0.1", "FE80:0:0:0:0:0:0:1", "hello", "'quoted'",
             '"a\'', '"""', "é", b"\xe9", b"'\xff'", b"caf\xe9", b"\xc0\xaf", b"\xed\xa0\x80", b"a\xf0\x9f\x98"]
    for _ in range(300):
        digits = rng.randint(1, 45)
        number = str(rng.randrange(10**digits)) if rng.random() < 0.5 else "-" + str(rng.randrange(10**digits))
        cells.append(number)
        point = rng.randint(0, len(number.lstrip("-")))
        body = number.lstrip("-")
        cells.append(("-" if number.startswith("-") else "") + body[:point] + "." + body[point:])
        cells.append(repr(rng.uniform(-1e6, 1e6))[:18])
        cells.append(str(uuid.UUID(int=rng.getrandbits(128), version=4)))
        moment = datetime(1, 1, 1) + timedelta(seconds=rng.randrange(315537897599),
                                                                 microseconds=rng.randrange(1000000))
        cells.append(moment.strftime("%Y-%m-%d %H:%M:%S.%f"))
        cells.append(moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}" +
                     rng.choice(["Z", "+05:30", "-08:00", "+00:00"]))
        cells.append(moment.strftime("%d/%m/%Y"))
        cells.append(moment.strftime("%H:%M:%S"))
        cells.append(rng.choice(['"', "'"]) + number + rng.choice(['"', "'", ""]))
        cells.append(bytes(rng.randrange(256) for _ in range(rng.randint(1, 6))))
    return cells
