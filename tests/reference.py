"""Slow restatements of the rules, shared by the tests: each spells a rule out
step by step, so that the fast implementation can be checked against it."""

import hashlib
import hmac
from datetime import datetime, timedelta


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
