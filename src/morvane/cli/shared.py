"""What every subcommand uses: exit statuses, error lines, JSON rendering, input."""

from __future__ import annotations

import datetime
import decimal
import ipaddress
import json
import os
import sys
import uuid

EXIT_OK = 0
EXIT_FAILED = 1
EXIT_USAGE = 2

STDIN_NAME = "-"

# What the functions raise for data they cannot handle is of many kinds: bad
# UTF-8, a number text out of range (ValueError, IndexError) or of a form
# decimal refuses (decimal.InvalidOperation), values of clashing kinds in a
# configuration (AttributeError, TypeError), files (OSError), memory. Every
# one is reported as one line naming the file or value, never as a traceback,
# and the other files and values are still handled.
DATA_ERRORS = (Exception,)


class UsageError(Exception):
    """A mistake in the command line that argparse cannot see by itself."""


# ---------------------------------------------------------------- rendering


def class_name(cls: type) -> str:
    """The short name a user knows a class by: int, NoneType, datetime.date, uuid.UUID."""
    module = cls.__module__
    if module == "builtins":
        return cls.__qualname__
    if module == "morvane._types":
        module = "morvane"
    return f"{module}.{cls.__qualname__}"


def to_json_value(value: object) -> object:
    """JSON has no dates, UUIDs, addresses or decimals: they become their usual texts."""
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    if isinstance(value, (uuid.UUID, ipaddress.IPv4Address, ipaddress.IPv6Address, decimal.Decimal)):
        return str(value)
    if isinstance(value, type):
        return class_name(value)
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).decode("utf-8", "backslashreplace")
    raise TypeError(f"cannot show a {class_name(type(value))} as JSON")


def dump_json(value: object, indent: int | None = 2) -> str:
    return json.dumps(value, default=to_json_value, ensure_ascii=False, indent=indent)


def describe_value(value: object) -> str:
    return f"{value!r} ({class_name(type(value))})"


# ---------------------------------------------------------------- errors


def error(command: str, message: str) -> None:
    print(f"morvane {command}: {message}", file=sys.stderr)


def utf8_problem(data: bytes) -> str | None:
    """Where data stops being UTF-8, said for a person; None when it is UTF-8."""
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as exc:
        return describe_error(exc)
    return None


def describe_error(exc: BaseException, data: bytes | None = None) -> str:
    """One line for a failure; data, when given, is the input, searched for bad UTF-8."""
    if data is not None and isinstance(exc, (UnicodeError, RuntimeError)):
        # A file's text that is not UTF-8 surfaces as a decoding error of one
        # key or cell, or as a failed string; the offset in the file says more.
        problem = utf8_problem(data)
        if problem:
            return problem
    if isinstance(exc, OSError) and exc.strerror:
        return exc.strerror
    if isinstance(exc, UnicodeDecodeError):
        return f"not valid UTF-8 text (byte 0x{exc.object[exc.start]:02x} at offset {exc.start})"
    if isinstance(exc, decimal.InvalidOperation):
        # Its text is a list of decimal's signal classes, which says nothing to a reader.
        return "InvalidOperation: not a number decimal.Decimal can read"
    if isinstance(exc, MemoryError):
        return "out of memory"
    text = str(exc)
    return f"{type(exc).__name__}: {text}" if text else type(exc).__name__


# ---------------------------------------------------------------- input


def read_input(name: str) -> bytes:
    """The bytes of a file, or of standard input for "-"."""
    if name == STDIN_NAME:
        return sys.stdin.buffer.read()
    with open(name, "rb") as handle:
        return handle.read()


def display_name(name: str) -> str:
    return "<stdin>" if name == STDIN_NAME else name


def argument_bytes(text: str) -> bytes:
    """An argument's original bytes: arguments that are not UTF-8 reach Python
    with surrogate escapes, and the functions should see the bytes and say so."""
    return os.fsencode(text)
