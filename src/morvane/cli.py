"""The morvane command: inspect CSV files, load INI files, type values and hash.

Exit status: 0 on success, 1 when a file cannot be read or its data cannot be
processed (the other files are still handled), 2 for bad arguments. A failure
is always one line on standard error, never a traceback.
"""

from __future__ import annotations

import argparse
import codecs
import datetime
import decimal
import importlib
import ipaddress
import json
import logging
import os
import stat
import sys
import uuid
from collections import Counter
from collections.abc import Callable, Iterable, Iterator, Sequence
from typing import Any, NoReturn, cast

import morvane

EXIT_OK = 0
EXIT_FAILED = 1
EXIT_USAGE = 2

STDIN_NAME = "-"
HMAC_ALGORITHMS = ("SHA256", "SHA1", "MD5")
INI_LOGGER = "morvane.ini_load"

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


def file_bytes(path: str) -> bytes | None:
    try:
        with open(os.path.expanduser(path), "rb") as handle:
            return handle.read()
    except OSError:
        return None


def display_name(name: str) -> str:
    return "<stdin>" if name == STDIN_NAME else name


def argument_bytes(text: str) -> bytes:
    """An argument's original bytes: arguments that are not UTF-8 reach Python
    with surrogate escapes, and the functions should see the bytes and say so."""
    return os.fsencode(text)


# ---------------------------------------------------------------- csv

PROGRESS_MIN_BYTES = 64 * 1024 * 1024  # a progress bar for inputs larger than this
NOTE_SAMPLE_BYTES = 1024 * 1024        # the head looked at for the notes on line breaks


def summarise_classes(classes: Sequence[type | None]) -> str:
    """"int 98.2%, NoneType 1.8%" for one column; a cell a line lacks counts as "missing"."""
    if not classes:
        return "(no data lines)"
    counts = Counter("missing" if cls is None else class_name(cls) for cls in classes)
    total = len(classes)
    return ", ".join(f"{name} {100.0 * count / total:.1f}%" for name, count in counts.most_common())


def line_separator_name(separator: str) -> str:
    return {"\n": "LF", "\r\n": "CRLF", "\r": "CR"}.get(separator, repr(separator))


def summarise_column(column: dict[str, Any], data_lines: int) -> str:
    """"int 3 (75.0%), str 1 (25.0%, first at line 4), missing 1 (20.0%); errors: IndexError 1 (line 7)"."""
    if data_lines == 0:
        return "(no data lines)"
    tallies = sorted(column["counts"].items(), key=lambda item: -item[1])
    parts = []
    for rank, (name, count) in enumerate(tallies):
        share = f"{100.0 * count / data_lines:.1f}%"
        first = "" if rank == 0 else f", first at line {column['first_line'][name]}"
        parts.append(f"{name} {count} ({share}{first})")
    if column["missing"]:
        parts.append(f"missing {column['missing']} ({100.0 * column['missing'] / data_lines:.1f}%)")
    text = ", ".join(parts) if parts else "-"
    if column["errors"]:
        errors = ", ".join(f"{name} {count} (first at line {column['first_line'][name]})"
                           for name, count in sorted(column["errors"].items(), key=lambda item: -item[1]))
        text += f"; errors: {errors}"
    return text


def profile_table(name: str, profile: dict[str, Any], notes: Sequence[str] = ()) -> str:
    columns = profile["columns"]
    data_lines = profile["line_count"] - (1 if profile["header"] else 0)
    cut = " (cut at a line end)" if profile["truncated"] else ""
    lines = [
        f"{name}",
        f"  content length    {profile['content_length']} bytes{cut}",
        f"  line separator    {line_separator_name(profile['line_separator'])}",
        f"  line count        {profile['line_count']}",
        f"  column separator  {profile['column_separator']!r}",
        f"  column count      {profile['column_count']}",
        f"  header line       {'yes' if profile['header'] else 'no'}",
    ]
    if profile["bom"]:
        lines.append("  byte order mark   yes (removed)")
    if profile["skipped_lines"] or profile["comment_lines"]:
        lines.append(f"  left out          {profile['skipped_lines']} skipped, "
                     f"{profile['comment_lines']} comment lines")
    lines.append(f"  columns (value classes over {data_lines} data line{'' if data_lines == 1 else 's'}):")
    names = ["-" if column["name"] is None else column["name"] for column in columns]
    name_width = max([len("name")] + [len(text) for text in names])
    position_width = max(len("#"), len(str(len(columns) - 1)))
    lines.append(f"    {'#':>{position_width}}  {'name':<{name_width}}  classes")
    for column, column_name in zip(columns, names):
        summary = summarise_column(column, data_lines)
        lines.append(f"    {column['position']:>{position_width}}  {column_name:<{name_width}}  {summary}")
    lines.extend(f"  note: {note}" for note in notes)
    return "\n".join(lines)


def line_break_notes(head: bytes, line_separator: str) -> list[str]:
    """Warnings about line breaks that the rules split on, seen in the head of the input."""
    notes = []
    if line_separator == "\n" and b"\r" in head.replace(b"\r\n", b""):
        notes.append("this LF file holds carriage returns inside lines; they stay in the cells")
    elif line_separator == "\n" and b"\r\n" in head:
        notes.append("this LF file also holds CRLF line ends; the CRs stay at the ends of those lines' last cells")
    separator = line_separator.encode()
    complete = head[:head.rfind(separator)] if separator in head else b""
    if any(line.count(b'"') % 2 for line in complete.split(separator)):
        notes.append("a quoted field seems to hold a line break; every line break ends a line under these rules")
    return notes


def utf16_hint(head: bytes) -> str:
    if head.startswith((b"\xff\xfe", b"\xfe\xff")):
        return "; it starts with a UTF-16 byte order mark: try --encoding utf-16"
    return ""


def header_option(text: str) -> bool | None:
    return {"auto": None, "yes": True, "no": False}[text]


def open_csv_source(name: str, encoding: str | None) -> Any:
    """A binary source for profile_csv: the file or standard input, decoded when an encoding is given."""
    raw: Any = sys.stdin.buffer if name == STDIN_NAME else open(name, "rb")
    if encoding is None or codecs.lookup(encoding).name == "utf-8":
        return raw
    return codecs.getreader(encoding)(raw)  # text chunks, handed over as UTF-8


class ProgressBar:
    """A progress bar on standard error for inputs over 64 MiB, when it is a terminal."""

    def __init__(self, name: str) -> None:
        self.name = name
        self.bar: Any = None
        self.wanted = sys.stderr.isatty()

    def __call__(self, done: int, total: int | None) -> None:
        if self.bar is None:
            if not self.wanted or total is None or total <= PROGRESS_MIN_BYTES:
                return
            from tqdm import tqdm

            self.bar = tqdm(total=total, desc=self.name, unit="B", unit_scale=True, file=sys.stderr, leave=False)
        self.bar.update(done - self.bar.n)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


def read_head(name: str) -> bytes:
    if name == STDIN_NAME:
        return b""
    try:
        with open(name, "rb") as handle:
            return handle.read(NOTE_SAMPLE_BYTES)
    except OSError:
        return b""


def profile_one(name: str, args: argparse.Namespace) -> dict[str, Any] | None:
    bar = ProgressBar(display_name(name))
    source = open_csv_source(name, args.encoding)
    try:
        return cast("dict[str, Any] | None", morvane.profile_csv(
            source, threads=args.threads, progress=bar, max_bytes=args.max_bytes,
            header=header_option(args.header), skip_lines=args.skip, comment=args.comment))
    finally:
        bar.close()
        if source is not sys.stdin.buffer:
            source.close()


def profile_with_dask(files: Sequence[str], address: str) -> dict[str, Any]:
    try:
        distributed: Any = importlib.import_module("distributed")
        morvane_dask: Any = importlib.import_module("morvane.dask")
    except ImportError as exc:
        raise UsageError("--dask needs the optional Dask extra: pip install 'morvane[dask]'") from exc
    if address == "local":
        with distributed.LocalCluster(dashboard_address=None) as cluster, distributed.Client(cluster):
            return cast("dict[str, Any]", morvane_dask.profile_csv(list(files)))
    with distributed.Client(address):
        return cast("dict[str, Any]", morvane_dask.profile_csv(list(files)))


def run_raw_csv(args: argparse.Namespace, files: Sequence[str]) -> int:
    """eval_csv's own result, one class per cell, as JSON."""
    status = EXIT_OK
    results: dict[str, object] = {}
    for name in files:
        shown = display_name(name)
        data = None
        try:
            data = read_input(name)
            results[shown] = morvane.eval_csv(data)
        except DATA_ERRORS as exc:
            error("csv", f"{shown}: {describe_error(exc, data)}")
            status = EXIT_FAILED
    if results:
        # One file gives its result as it is; several are keyed by file name.
        # One line: a column's classes list has an entry per data line.
        print(dump_json(next(iter(results.values())) if len(files) == 1 else results, indent=None))
    return status


def run_csv(args: argparse.Namespace) -> int:
    files = args.files or [STDIN_NAME]
    if args.threads is not None and args.threads < 1:
        raise UsageError("--threads must be at least 1")
    if args.max_bytes is not None and args.max_bytes < 1:
        raise UsageError("--max-bytes must be at least 1")
    if args.skip < 0:
        raise UsageError("--skip must not be negative")
    if args.comment == "":
        raise UsageError("--comment must not be empty")
    if args.encoding is not None:
        try:
            codecs.lookup(args.encoding)
        except LookupError:
            raise UsageError(f"unknown encoding: {args.encoding}") from None
    if args.raw_json:
        return run_raw_csv(args, files)
    status = EXIT_OK
    results: dict[str, Any] = {}
    if args.dask is not None:
        if STDIN_NAME in files:
            raise UsageError("--dask reads files, not standard input")
        results = profile_with_dask(files, args.dask)
        shown_results = list(results.items())
    else:
        shown_results = []
        for name in files:
            shown = display_name(name)
            try:
                shown_results.append((shown, profile_one(name, args)))
            except UnicodeDecodeError as exc:
                offset = getattr(exc, "input_offset", exc.start)
                error("csv", f"{shown}: not valid UTF-8 text (byte 0x{exc.object[exc.start]:02x} at offset "
                      f"{offset}){utf16_hint(read_head(name))}")
                status = EXIT_FAILED
            except DATA_ERRORS as exc:
                error("csv", f"{shown}: {describe_error(exc)}")
                status = EXIT_FAILED
    if args.json:
        if shown_results:
            value = shown_results[0][1] if len(files) == 1 and args.dask is None else dict(shown_results)
            print(dump_json(value))
        return status
    for index, (shown, profile) in enumerate(shown_results):
        if index:
            print()
        if profile is None:
            print(f"{shown}\n  empty")
            continue
        from_stdin = shown == display_name(STDIN_NAME)
        notes = [] if from_stdin else line_break_notes(read_head(shown), profile["line_separator"])
        print(profile_table(shown, profile, notes))
    return status


# ---------------------------------------------------------------- ini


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


# ---------------------------------------------------------------- type


def input_lines() -> Iterator[bytes]:
    """Each line of standard input as it arrives, without its LF or CR LF."""
    for line in sys.stdin.buffer:
        if line.endswith(b"\n"):
            line = line[:-1]
            if line.endswith(b"\r"):
                line = line[:-1]
        yield line


def run_type(args: argparse.Namespace) -> int:
    texts: Iterable[bytes] = (argument_bytes(value) for value in args.values) if args.values else input_lines()
    status = EXIT_OK
    for text in texts:
        shown = text.decode("utf-8", "backslashreplace")
        try:
            value = morvane.eval_type(text)
        except DATA_ERRORS as exc:
            error("type", f"{shown!r}: {describe_error(exc)}")
            status = EXIT_FAILED
            continue
        # Each answer at once: a program feeding lines one by one waits for it.
        print(f"{shown!r} -> {describe_value(value)}", flush=True)
    return status


# ---------------------------------------------------------------- hashing


def run_sha256(args: argparse.Namespace) -> int:
    name = args.file or STDIN_NAME
    try:
        data = read_input(name)
    except OSError as exc:
        error("sha256", f"{display_name(name)}: {describe_error(exc)}")
        return EXIT_FAILED
    print(morvane.simple_sha256(data))
    return EXIT_OK


def run_hmac(args: argparse.Namespace) -> int:
    algo = args.algo.upper()
    if algo not in HMAC_ALGORITHMS:
        # The library quietly takes MD5 for a name it does not know; a command
        # line user asking for SHA512 should hear about it instead.
        raise UsageError(f"unknown --algo {args.algo!r} (choose from {', '.join(HMAC_ALGORITHMS)})")
    if len(args.items) < 2:
        raise UsageError("hmac needs at least two ITEMs: the message, then one or more keys")
    print(morvane.simple_hmac([argument_bytes(item) for item in args.items], algo))
    return EXIT_OK


# ---------------------------------------------------------------- parser


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message}\n")


def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(
        prog="morvane",
        description="Exact typing of loosely typed text: inspect CSV files, load INI files, "
        "evaluate values and compute SHA-256 digests and HMAC chains.",
        epilog="Exit status: 0 success, 1 unreadable file or unusable data, 2 bad arguments.",
    )
    parser.add_argument("--version", action="version", version=f"morvane {morvane.__version__}")
    sub = parser.add_subparsers(dest="command", required=True, metavar="COMMAND", parser_class=_Parser)

    def command(name: str, run: Callable[[argparse.Namespace], int], help_text: str) -> argparse.ArgumentParser:
        sub_parser = sub.add_parser(name, help=help_text, description=help_text)
        sub_parser.set_defaults(run=run, parser=sub_parser)
        return sub_parser

    p_csv = command("csv", run_csv, "inspect CSV files: separators, line and column counts, value classes per column")
    p_csv.add_argument("files", nargs="*", metavar="FILE", help="CSV file ('-' or none: standard input)")
    p_csv.add_argument("--json", action="store_true", help="print the profile (counts per column) as JSON")
    p_csv.add_argument("--raw-json", action="store_true",
                       help="print eval_csv's result as JSON: the class of every cell")
    p_csv.add_argument("--header", choices=("auto", "yes", "no"), default="auto",
                       help="whether the first line is a header (default: decided from its cells)")
    p_csv.add_argument("--skip", type=int, default=0, metavar="N", help="leave out the first N lines")
    p_csv.add_argument("--comment", metavar="CHAR", help="leave out the lines that start with CHAR")
    p_csv.add_argument("--max-bytes", type=int, metavar="N", help="inspect the first N bytes, cut at a line end")
    p_csv.add_argument("--threads", type=int, metavar="N", help="worker threads (default: one per core)")
    p_csv.add_argument("--encoding", metavar="NAME", help="the files' text encoding (default: UTF-8)")
    p_csv.add_argument("--dask", metavar="ADDRESS", help="profile the files on the Dask scheduler at ADDRESS, "
                       "or on a local cluster with 'local'")

    p_ini = command("ini", run_ini, "load INI files and print the nested result as JSON")
    p_ini.add_argument("files", nargs="+", metavar="FILE", help="INI file; the result is keyed by the path as given")
    p_ini.add_argument("--section", "-s", dest="sections", action="append", default=[], metavar="S",
                       help="read only this section (repeatable)")
    p_ini.add_argument("--key", "-k", dest="keys", action="append", default=[], metavar="K",
                       help="read only this key (repeatable); NAME=KEY reads KEY under NAME, NAME=* "
                       "lists the values of every line with NAME before its '=', NAME=** keeps them "
                       "by their keys")
    p_ini.add_argument("--default", "-d", dest="defaults", action="append", default=[], metavar="K=V",
                       help="value of K when neither the file nor the environment variable K gives one; "
                       "V is evaluated like a value of the file (repeatable)")

    p_type = command("type", run_type, "evaluate each VALUE (or each line of standard input) and show its class")
    p_type.add_argument("values", nargs="*", metavar="VALUE")

    p_sha = command("sha256", run_sha256, "print the SHA-256 hex digest of FILE (or standard input)")
    p_sha.add_argument("file", nargs="?", metavar="FILE")

    p_hmac = command("hmac", run_hmac, "print the hex HMAC chain over ITEMs: HMAC(item 1, key item 2), "
                     "then re-keyed by each key item read as hex")
    p_hmac.add_argument("--algo", default="SHA256", metavar="NAME", help="SHA256 (default), SHA1 or MD5")
    p_hmac.add_argument("items", nargs="+", metavar="ITEM")
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    parser = build_parser()
    args, unknown = parser.parse_known_args(argv)
    # Errors are said by the subcommand's parser, so that its usage is shown.
    command_parser: argparse.ArgumentParser = args.parser
    if unknown:
        command_parser.error(f"unrecognized arguments: {' '.join(unknown)}")
    for stream in (sys.stdout, sys.stderr):
        # Values from a file may hold any character; the terminal may not show them all.
        reconfigure = getattr(stream, "reconfigure", None)
        if reconfigure is not None:
            reconfigure(errors="backslashreplace")
    try:
        return int(args.run(args))
    except UsageError as exc:
        command_parser.error(str(exc))
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # The reader went away (morvane csv big.csv | head): not an error of ours.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return EXIT_FAILED
    except DATA_ERRORS as exc:
        error(args.command, describe_error(exc))
        return EXIT_FAILED
