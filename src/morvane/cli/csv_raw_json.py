"""morvane csv --raw-json: eval_csv's own result, one class per cell, on the
text the options shape as they shape the profile; the options its result
cannot honour are refused."""

from __future__ import annotations

import argparse
import bisect
import codecs
from collections.abc import Iterator, Sequence
from dataclasses import dataclass, field

import _morvane

import morvane
from morvane.cli.shared import (
    DATA_ERRORS,
    EXIT_FAILED,
    EXIT_OK,
    describe_error,
    display_name,
    dump_json,
    error,
    read_input,
)


def raw_json_refusal(args: argparse.Namespace) -> str | None:
    """The option that eval_csv's own result cannot honour, named for the usage error."""
    if args.header != "auto":
        # eval_csv decides the header by its rules; its classes cannot be recounted for another choice.
        return f"--header {args.header}"
    if args.dask is not None:
        return "--dask"
    if args.stats:
        return "--stats"  # its result has a class per cell and no statistics
    return None


def kept_lines(data: bytes, separator: bytes, skip: int, comment: str | None) -> Iterator[tuple[int, bytes]]:
    """The lines of data, each with its line break and its offset, that --skip and --comment leave in."""
    prefix = comment.encode("utf-8") if comment else b""
    start = number = 0
    while start < len(data):
        at = data.find(separator, start)
        end = len(data) if at < 0 else at + len(separator)
        line = data[start:end]
        if number >= skip and not (prefix and line.startswith(prefix)):
            yield start, line
        start, number = end, number + 1


@dataclass
class RawText:
    """The text eval_csv reads for --raw-json, and where its pieces lie in the input."""

    text: bytes
    # (offset in text, offset in the input) where each piece starts; one
    # piece when the text is the input or a head of it. None when the text
    # was decoded from another encoding (its offsets are not the input's).
    pieces: list[tuple[int, int]] | None = field(default_factory=lambda: [(0, 0)])

    def input_offset(self, offset: int) -> int | None:
        if self.pieces is None:
            return None
        index = bisect.bisect_right(self.pieces, (offset, len(self.text) + 1)) - 1
        text_start, input_start = self.pieces[max(index, 0)]
        return input_start + offset - text_start


def raw_csv_text(data: bytes, args: argparse.Namespace) -> RawText:
    """The text eval_csv reads for --raw-json, shaped by the options as the profile is: decoded from
    --encoding to UTF-8, cut by --max-bytes at the last line break of its first N bytes, and without
    the lines --skip and --comment leave out. The separator and the cut are the profile's own plan's:
    the whole input's line separator, or with --max-bytes the one of the bytes it lets through."""
    raw = RawText(data)
    if args.encoding is not None and codecs.lookup(args.encoding).name != "utf-8":
        raw = RawText(data.decode(args.encoding).encode("utf-8"), None)
    if args.max_bytes is None and not args.skip and args.comment is None:
        return raw
    # The first line is looked at only once the skipped and comment lines are gone.
    plan = _morvane._CsvPlan.of_bytes(raw.text, header=False, max_bytes=args.max_bytes,
                                      skip_lines=2 ** 63, int_max_str_digits=0)
    separator = plan.line_separator.encode()
    raw.text = raw.text[:plan.content_length]
    if args.skip or args.comment is not None:
        lines = list(kept_lines(raw.text, separator, args.skip, args.comment))
        pieces, length = [], 0
        for start, line in lines:
            pieces.append((length, start))
            length += len(line)
        raw = RawText(b"".join(line for _, line in lines), pieces if raw.pieces is not None else None)
    return raw


def describe_raw_error(exc: BaseException, raw: RawText) -> str:
    """As describe_error, with the offset of bad UTF-8 given in the input rather than in the shaped text."""
    if isinstance(exc, (UnicodeError, RuntimeError)):
        try:
            raw.text.decode("utf-8")
        except UnicodeDecodeError as bad:
            offset = raw.input_offset(bad.start)
            if offset is not None:
                return f"not valid UTF-8 text (byte 0x{bad.object[bad.start]:02x} at offset {offset})"
    return describe_error(exc)


def run_raw_csv(args: argparse.Namespace, files: Sequence[str]) -> int:
    """eval_csv's own result, one class per cell, as JSON."""
    status = EXIT_OK
    results: dict[str, object] = {}
    for name in files:
        shown = display_name(name)
        data = None
        try:
            data = read_input(name)
            raw = raw_csv_text(data, args)
        except UnicodeDecodeError as exc:  # only --encoding decodes here
            error("csv", f"{shown}: not valid {args.encoding} text (byte 0x{exc.object[exc.start]:02x} "
                  f"at offset {exc.start})")
            status = EXIT_FAILED
            continue
        except DATA_ERRORS as exc:
            error("csv", f"{shown}: {describe_error(exc, data)}")
            status = EXIT_FAILED
            continue
        try:
            results[shown] = morvane.eval_csv(raw.text)
        except DATA_ERRORS as exc:
            error("csv", f"{shown}: {describe_raw_error(exc, raw)}")
            status = EXIT_FAILED
    if results:
        # One file gives its result as it is; several are keyed by file name.
        # One line: a column's classes list has an entry per data line.
        print(dump_json(next(iter(results.values())) if len(files) == 1 else results, indent=None))
    return status
