"""Slow restatements of the rules, shared by the tests: each spells a rule out
step by step, so that the fast implementation can be checked against it."""

import hashlib
import hmac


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
