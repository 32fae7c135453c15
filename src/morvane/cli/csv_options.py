"""What the commands that read CSV files share: their options, the opened source, the progress bar and the
one line that says why a file could not be read."""

from __future__ import annotations

import argparse
import codecs
import sys
from typing import Any

from morvane.cli.shared import STDIN_NAME, UsageError, describe_error

PROGRESS_MIN_BYTES = 64 * 1024 * 1024  # a progress bar for inputs larger than this


def add_csv_options(parser: argparse.ArgumentParser, verb: str) -> None:
    """--header, --skip, --comment, --max-bytes, --threads and --encoding; verb says what is done to the bytes."""
    parser.add_argument("--header", choices=("auto", "yes", "no"), default="auto",
                        help="whether the first line is a header (default: decided from its cells)")
    parser.add_argument("--skip", type=int, default=0, metavar="N", help="leave out the first N lines")
    parser.add_argument("--comment", metavar="CHAR", help="leave out the lines that start with CHAR")
    parser.add_argument("--max-bytes", type=int, metavar="N", help=f"{verb} the first N bytes, cut at a line end")
    parser.add_argument("--threads", type=int, metavar="N", help="worker threads (default: one per core)")
    parser.add_argument("--encoding", metavar="NAME", help="the files' text encoding (default: UTF-8)")


def check_csv_options(args: argparse.Namespace) -> None:
    """The option values argparse cannot check by itself, refused as usage errors."""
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


def header_option(text: str) -> bool | None:
    return {"auto": None, "yes": True, "no": False}[text]


def csv_keywords(args: argparse.Namespace) -> dict[str, Any]:
    """The options as the keywords of profile_csv and read_csv."""
    return {"threads": args.threads, "max_bytes": args.max_bytes, "header": header_option(args.header),
            "skip_lines": args.skip, "comment": args.comment}


def open_csv_source(name: str, encoding: str | None) -> Any:
    """A binary source for profile_csv: the file or standard input, decoded when an encoding is given."""
    raw: Any = sys.stdin.buffer if name == STDIN_NAME else open(name, "rb")
    if encoding is None or codecs.lookup(encoding).name == "utf-8":
        return raw
    return codecs.getreader(encoding)(raw)  # text chunks, handed over as UTF-8


def close_csv_source(source: Any) -> None:
    if source is not sys.stdin.buffer:
        source.close()


def utf16_hint(head: bytes) -> str:
    if head.startswith((b"\xff\xfe", b"\xfe\xff")):
        return "; it starts with a UTF-16 byte order mark: try --encoding utf-16"
    return ""


def read_head(name: str, size: int) -> bytes:
    """The first bytes of a file (none of standard input, which is read once)."""
    if name == STDIN_NAME:
        return b""
    try:
        with open(name, "rb") as handle:
            return handle.read(size)
    except OSError:
        return b""


def describe_input_error(name: str, exc: BaseException) -> str:
    """One line for a file that could not be read: bad UTF-8 by its offset in the file, with a hint."""
    if isinstance(exc, UnicodeDecodeError):
        offset = getattr(exc, "input_offset", exc.start)
        return (f"not valid UTF-8 text (byte 0x{exc.object[exc.start]:02x} at offset {offset})"
                f"{utf16_hint(read_head(name, 2))}")
    return describe_error(exc)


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
