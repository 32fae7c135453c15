"""morvane ini: INI files loaded by ini_load, printed as JSON."""

from __future__ import annotations

import argparse
import logging
import os
import stat
import sys
from typing import Any

import morvane
from morvane.cli.shared import (
    DATA_ERRORS,
    EXIT_FAILED,
    EXIT_OK,
    UsageError,
    argument_bytes,
    describe_error,
    dump_json,
    error,
)

INI_LOGGER = "morvane.ini_load"


def file_bytes(path: str) -> bytes | None:
    try:
        with open(os.path.expanduser(path), "rb") as handle:
            return handle.read()
    except OSError:
        return None


def parse_default(text: str) -> tuple[str, object]:
    name, sign, value = text.partition("=")
    if not sign or not name:
        raise UsageError(f"--default needs NAME=VALUE, not {text!r}")
    try:
        return name, morvane.eval_type(argument_bytes(value))
    except DATA_ERRORS as exc:
        raise UsageError(f"--default {text!r}: {describe_error(exc)}") from None


def parse_key(text: str) -> tuple[str, str]:
    name, sign, pattern = text.partition("=")
    if not name or (sign and not pattern):
        raise UsageError(f"--key needs NAME or NAME=PATTERN, not {text!r}")
    return name, pattern if sign else name


def key_mode(pattern: str) -> str:
    return {"*": "a list ('*')", "**": "a group ('**')"}.get(pattern, "one value (a key)")


def check_key_modes(keys: dict[str, list[str]]) -> None:
    """One name holds one kind of value: a list cannot be added to a value
    found by an exact key, nor a group to a list, so mixing them is refused."""
    for name, patterns in keys.items():
        modes = sorted({key_mode(pattern) for pattern in patterns})
        if len(modes) > 1:
            raise UsageError(f"--key {name}: one name takes {' or '.join(modes)}, not both")


def resolved_path(path: str) -> str:
    """The path ini_load opens: a leading "~" is the value of HOME, then "/"."""
    home = os.environ.get("HOME")
    if path.startswith("~") and home is not None:
        return home + "/" + path[1:]
    return path


def path_problem(path: str) -> str | None:
    """Why a path cannot be loaded, when it plainly cannot; None leaves the
    verdict to ini_load (a missing file is skipped with its warning)."""
    if not path:
        return "empty path"
    try:
        mode = os.stat(resolved_path(path)).st_mode
    except (OSError, ValueError):
        return None
    if not stat.S_ISREG(mode):
        return "not a regular file"
    return None


def value_texts(line: bytes) -> list[bytes]:
    """The value texts a configuration line can give: after its first "=",
    up to a "#" comment (every entry) and up to the line end (key patterns)."""
    _, sign, rest = line.partition(b"=")
    if not sign:
        return []
    return [text for text in (rest.split(b"#")[0].strip(b" \t"), rest.strip(b" \t")) if text]


def bad_value_line(data: bytes) -> tuple[int, bytes] | None:
    """The first line (1-based) whose value eval_type refuses, and that value."""
    for number, line in enumerate(data.split(b"\n"), 1):
        if line.endswith(b"\r"):
            line = line[:-1]
        for text in value_texts(line):
            if evaluation_fails(text):
                return number, text
    return None


def evaluation_fails(text: bytes) -> bool:
    try:
        morvane.eval_type(text)
    except Exception:  # noqa: BLE001 - any refusal counts
        return True
    return False


def bad_environment_value(keys: dict[str, list[str]]) -> tuple[str, str] | None:
    """A variable that a selected key falls back to (named like the key, or
    like it in ASCII upper case) whose value eval_type refuses."""
    for name, patterns in keys.items():
        for pattern in patterns:
            looked_up = name if pattern in ("*", "**") else pattern
            upper = "".join(c.upper() if "a" <= c <= "z" else c for c in looked_up)
            for variable in (looked_up, upper):
                text = os.environ.get(variable)
                if text is None:
                    continue
                if evaluation_fails(os.fsencode(text)):
                    return variable, text
                break  # the first variable that is set is the one read
    return None


def describe_ini_error(path: str, exc: Exception, keys: dict[str, list[str]]) -> str:
    """One line for a file ini_load refused: the bad UTF-8, or where the value
    that could not be evaluated came from (a line of the file, or a variable
    of the environment) when that can be found."""
    data = file_bytes(path)
    if data is not None and not isinstance(exc, (OSError, UnicodeError)):
        found = bad_value_line(data)
        if found is not None:
            number, text = found
            shown = text.decode("utf-8", "backslashreplace")
            return f"{path}: line {number}: cannot evaluate {shown!r}: {describe_error(exc)}"
        variable = bad_environment_value(keys)
        if variable is not None:
            return (f"{path}: environment variable {variable[0]}: cannot evaluate {variable[1]!r}: "
                    f"{describe_error(exc)}")
    return f"{path}: {describe_error(exc, data)}"


class _WarningPrinter(logging.Handler):
    """Shows the loader's warnings on standard error and counts them."""

    def __init__(self) -> None:
        super().__init__(logging.WARNING)
        self.count = 0

    def emit(self, record: logging.LogRecord) -> None:
        self.count += 1
        print(f"morvane ini: warning: {record.getMessage()}", file=sys.stderr)


def merge_into(result: dict[str, Any], part: dict[str, Any]) -> None:
    """Adds one file's result; a path named twice merges its sections, later keys winning."""
    for target, sections in part.items():
        known = result.get(target)
        if not isinstance(known, dict) or not isinstance(sections, dict):
            result[target] = sections
            continue
        for section, entries in sections.items():
            if isinstance(known.get(section), dict) and isinstance(entries, dict):
                known[section].update(entries)
            else:
                known[section] = entries


def run_ini(args: argparse.Namespace) -> int:
    defaults = dict(parse_default(text) for text in args.defaults)
    keys: dict[str, list[str]] = {}
    for name, pattern in (parse_key(text) for text in args.keys):
        keys.setdefault(name, []).append(pattern)
    check_key_modes(keys)
    # A default names an entry to look for, as when the library is given keys=None.
    for name in defaults:
        keys.setdefault(name, [name])
    sections: list[str] | int = list(args.sections) or 0

    logger = logging.getLogger(INI_LOGGER)
    printer = _WarningPrinter()
    logger.addHandler(printer)
    logger.setLevel(logging.WARNING)
    logger.propagate = False
    status = EXIT_OK
    result: dict[str, Any] = {}
    try:
        # One file a call, so that an error names its file and spares the others.
        for path in args.files:
            problem = path_problem(path)
            if problem is not None:
                error("ini", f"{path!r}: {problem}" if not path else f"{path}: {problem}")
                status = EXIT_FAILED
                continue
            try:
                # As bytes, so that a file name that is not UTF-8 still names
                # its file; the result is keyed by the path's text all the same.
                part = morvane.ini_load([os.fsencode(path)], sections, keys or 0, defaults or 0)
            except DATA_ERRORS as exc:
                error("ini", describe_ini_error(path, exc, keys))
                status = EXIT_FAILED
                continue
            merge_into(result, part)
    finally:
        logger.removeHandler(printer)
    print(dump_json(result))
    # A skipped (missing) file is reported on standard error and fails the
    # command, as grep does, though the files that exist are still shown.
    return EXIT_FAILED if printer.count else status
