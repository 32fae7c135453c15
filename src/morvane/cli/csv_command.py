"""morvane csv: profiles of CSV files as a table or JSON, or eval_csv's own result."""

from __future__ import annotations

import argparse
import codecs
import importlib
import sys
from collections.abc import Sequence
from typing import Any, cast

import morvane
from morvane.cli.csv_raw_json import raw_json_refusal, run_raw_csv
from morvane.cli.shared import (
    DATA_ERRORS,
    EXIT_FAILED,
    EXIT_OK,
    STDIN_NAME,
    UsageError,
    describe_error,
    display_name,
    dump_json,
    error,
)

PROGRESS_MIN_BYTES = 64 * 1024 * 1024  # a progress bar for inputs larger than this
NOTE_SAMPLE_BYTES = 1024 * 1024        # the head looked at for the notes on line breaks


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


SHOWN_VALUE_CHARACTERS = 20  # a longer bound (a long number or Decimal) is cut, with "…"


def shown_value(value: Any) -> str:
    """A range bound as a person reads it: dates and times in ISO form, long numbers cut (an int
    with its number of digits)."""
    text = value.isoformat() if hasattr(value, "isoformat") else str(value)
    if len(text) <= SHOWN_VALUE_CHARACTERS:
        return text
    if isinstance(value, int):
        return f"{text[:12]}…({len(text.lstrip('-'))} digits)"
    return f"{text[:SHOWN_VALUE_CHARACTERS - 1]}…"


def shown_range(name: str, low: Any, high: Any) -> str:
    first, last = shown_value(low), shown_value(high)
    return f"{name} {first}" if first == last else f"{name} {first}..{last}"


def summarise_stats(column: dict[str, Any]) -> str:
    """"int -7..1, float 0.5; length 1-4; distinct 3; layout DD.MM.YYYY (1 of 2)": one column's statistics."""
    if column["length"] is None:
        return "no values"
    parts = []
    if column["range"]:
        parts.append(", ".join(shown_range(name, low, high) for name, (low, high) in column["range"].items()))
    shortest, longest = column["length"]
    parts.append(f"length {shortest}" if shortest == longest else f"length {shortest}-{longest}")
    parts.append(f"distinct {'' if column['distinct_exact'] else '~'}{column['distinct']}")
    layouts = column["layouts"]
    if layouts:
        name, cells = next(iter(layouts.items()))
        total = sum(layouts.values())
        parts.append(f"layout {name}" + ("" if cells == total else f" ({cells} of {total})"))
    return "; ".join(parts)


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
        if "range" in column and data_lines:
            lines.append(f"    {'':>{position_width}}  {'':<{name_width}}  {summarise_stats(column)}")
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
            header=header_option(args.header), skip_lines=args.skip, comment=args.comment, stats=args.stats))
    finally:
        bar.close()
        if source is not sys.stdin.buffer:
            source.close()


def profile_with_dask(files: Sequence[str], args: argparse.Namespace) -> dict[str, Any]:
    """{name: profile, or the exception of a file that could not be profiled} from morvane.dask."""
    try:
        distributed: Any = importlib.import_module("distributed")
        morvane_dask: Any = importlib.import_module("morvane.dask")
    except ImportError as exc:
        raise UsageError("--dask needs the optional Dask extra: pip install 'morvane[dask]'") from exc

    def profiles() -> dict[str, Any]:
        return cast("dict[str, Any]", morvane_dask.profile_csv(
            list(files), header=header_option(args.header), skip_lines=args.skip, comment=args.comment,
            errors="collect", stats=args.stats))

    if args.dask == "local":
        with distributed.LocalCluster(dashboard_address=None) as cluster, distributed.Client(cluster):
            return profiles()
    with distributed.Client(args.dask):
        return profiles()


def dask_failure(name: str, exc: BaseException) -> str:
    """The line of a file the cluster could not profile, as the same file gives without --dask."""
    if isinstance(exc, UnicodeDecodeError):
        offset = getattr(exc, "input_offset", exc.start)
        return (f"{name}: not valid UTF-8 text (byte 0x{exc.object[exc.start]:02x} at offset {offset})"
                f"{utf16_hint(read_head(name))}")
    return f"{name}: {describe_error(exc)}"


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
        refused = raw_json_refusal(args)
        if refused is not None:
            raise UsageError(f"--raw-json cannot be combined with {refused}")
        return run_raw_csv(args, files)
    status = EXIT_OK
    if args.dask is not None:
        if STDIN_NAME in files:
            raise UsageError("--dask reads files, not standard input")
        if args.max_bytes is not None:
            raise UsageError("--dask cannot be combined with --max-bytes")
        if args.encoding is not None and codecs.lookup(args.encoding).name != "utf-8":
            raise UsageError("--dask reads UTF-8 files: it cannot be combined with --encoding")
        shown_results = []
        for name, result in profile_with_dask(files, args).items():
            if isinstance(result, BaseException):
                error("csv", dask_failure(name, result))
                status = EXIT_FAILED
            else:
                shown_results.append((name, result))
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

