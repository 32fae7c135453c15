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


def describe_ini_error(path: str, exc: Exception) -> str:
    """One line for a file ini_load refused: the bad UTF-8, or where the value
    that could not be evaluated came from (a line of the file, or a variable of
    the environment), as ini_load attaches it to the exception."""
    if not isinstance(exc, (OSError, UnicodeError)):
        value = getattr(exc, "ini_value", None)
        line = getattr(exc, "ini_line", None)
        variable = getattr(exc, "ini_variable", None)
        if isinstance(value, bytes) and isinstance(line, int):
            shown = value.decode("utf-8", "backslashreplace")
            return f"{path}: line {line}: cannot evaluate {shown!r}: {describe_error(exc)}"
        if isinstance(value, bytes) and isinstance(variable, str):
            # Shown as the environment holds it, as os.environ would give it.
            return (f"{path}: environment variable {variable}: cannot evaluate {os.fsdecode(value)!r}: "
                    f"{describe_error(exc)}")
    return f"{path}: {describe_error(exc, file_bytes(path))}"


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
                error("ini", describe_ini_error(path, exc))
                status = EXIT_FAILED
                continue
            merge_into(result, part)
    finally:
        logger.removeHandler(printer)
    print(dump_json(result))
    # A skipped (missing) file is reported on standard error and fails the
    # command, as grep does, though the files that exist are still shown.
    return EXIT_FAILED if printer.count else status
