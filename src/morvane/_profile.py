"""profile_csv: the counts of eval_csv's value classes for inputs of any size.

The same rules as eval_csv (line separator from the last line break of the
whole input, column separator and header from the first line, the same line
and cell splitting and the same class per cell as eval_type), but the answer
holds counts, not one class per cell. Lines are independent under these rules,
so the input is read in chunks cut at line ends and each chunk is scanned by
native worker threads with the interpreter lock released.
"""

from __future__ import annotations

import io
import os
import stat
import sys
import tempfile
import time
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any, BinaryIO, Protocol, Union

import _morvane

from morvane._profile_types import CsvProfile

BOM = b"\xef\xbb\xbf"
# Data is read and scanned in chunks of this size; a line longer than a chunk
# makes the buffer grow to hold it.
CHUNK_BYTES = 32 * 1024 * 1024
# A file opened from a path is read by the native workers themselves, each
# its own pieces of this size, with no copy through the interpreter; a piece
# this small is still in the core's cache when it is scanned after its read.
FILE_PIECE_BYTES = 256 * 1024
# A stream that cannot seek is kept in memory up to this size, and written to
# a temporary file beyond it (the line separator needs the input's tail).
STREAM_MEMORY_BYTES = 16 * 1024 * 1024
TAIL_STEP = 1024 * 1024
PROGRESS_INTERVAL = 0.1  # seconds: at most 10 calls a second

# The class names a value can have; any other name in the native tallies is
# the name of an exception eval_type would raise for the cell.
VALUE_CLASS_NAMES = frozenset({
    "int", "float", "decimal.Decimal", "bool", "NoneType", "str", "uuid.UUID",
    "ipaddress.IPv4Address", "ipaddress.IPv6Address", "datetime.date", "datetime.time",
    "datetime.datetime", "morvane._types.datetime_ms",
})

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]
Progress = Callable[[int, Union[int, None]], object]


def int_max_str_digits() -> int:
    """The interpreter's limit on int() of a text (0: none, or a Python without the limit)."""
    getter = getattr(sys, "get_int_max_str_digits", None)
    return int(getter()) if getter is not None else 0


# ---------------------------------------------------------------- readers


class Reader(Protocol):
    size: int

    def read_at(self, offset: int, length: int) -> bytes: ...

    def readinto_at(self, offset: int, view: memoryview) -> int: ...


class BytesReader:
    def __init__(self, data: bytes | bytearray | memoryview) -> None:
        self.view = memoryview(data).cast("B")
        self.size = len(self.view)

    def read_at(self, offset: int, length: int) -> bytes:
        return bytes(self.view[offset:offset + length])

    def readinto_at(self, offset: int, view: memoryview) -> int:
        piece = self.view[offset:offset + len(view)]
        view[:len(piece)] = piece
        return len(piece)


class FileReader:
    """Positional reads of a binary file object that can seek.

    fd: the descriptor of a regular file, which the native scan may read by
    itself (see regular_file_descriptor); None: reads go through the object.
    """

    def __init__(self, file: BinaryIO, fd: int | None = None) -> None:
        self.file = file
        self.fd = fd
        self.base = file.tell()
        self.size = file.seek(0, io.SEEK_END) - self.base

    def read_at(self, offset: int, length: int) -> bytes:
        self.file.seek(self.base + offset)
        data = self.file.read(length)
        return data.encode("utf-8") if isinstance(data, str) else data

    def readinto_at(self, offset: int, view: memoryview) -> int:
        self.file.seek(self.base + offset)
        readinto = getattr(self.file, "readinto", None)
        if readinto is not None:
            total = 0
            while total < len(view):
                got = readinto(view[total:])
                if not got:
                    break
                total += got
            return total
        data = self.read_at(offset, len(view))
        view[:len(data)] = data
        return len(data)


def read_stream(stream: Any, spool: list[Any]) -> Reader:
    """A stream read to its end: kept in memory when small, else in a temporary file."""
    buffer = bytearray()
    while True:
        chunk = stream.read(TAIL_STEP)
        if not chunk:
            return BytesReader(buffer)
        if isinstance(chunk, str):  # a decoding wrapper hands out text
            chunk = chunk.encode("utf-8")
        buffer += chunk
        if len(buffer) > STREAM_MEMORY_BYTES:
            break
    temporary = tempfile.TemporaryFile()
    spool.append(temporary)
    temporary.write(buffer)
    del buffer
    while True:
        chunk = stream.read(CHUNK_BYTES)
        if not chunk:
            break
        temporary.write(chunk.encode("utf-8") if isinstance(chunk, str) else chunk)
    temporary.seek(0)
    return FileReader(temporary, fd=regular_file_descriptor(temporary))


def regular_file_descriptor(file: Any) -> int | None:
    """The descriptor of a plain binary file object on a regular file, which the
    native scan may read by offset itself; None for anything else (a subclass or
    a wrapper may change what its reads return). Writes still in the object's
    buffer are flushed first, as a read through it would."""
    if type(file) not in (io.BufferedReader, io.BufferedRandom, io.FileIO):
        return None
    try:
        fd = file.fileno()
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        file.flush()
    except (OSError, ValueError):
        return None
    return fd


def is_seekable(file: Any) -> bool:
    """A binary file that can seek; a decoding wrapper (text out) is read as a stream."""
    try:
        return bool(file.seekable()) and isinstance(file.read(0), (bytes, bytearray))
    except (AttributeError, ValueError, OSError):
        return False


# ---------------------------------------------------------------- the plan


@dataclass
class Plan:
    """Where the rules put the separators, the header and the data of one input."""

    content_length: int
    line_separator: str
    column_separator: str
    bom: bool
    truncated: bool
    header: bool
    names: list[str]
    first_cells: int
    data_start: int       # offset of the first data line
    data_end: int         # end of the inspected data
    data_line_number: int  # 1-based number of the first data line (skipped lines counted)
    skipped_lines: int
    head_comment_lines: int


def line_separator_at_tail(reader: Reader, end: int) -> str:
    """The rules' choice from the last CR and LF: only the last break and the byte before it matter."""
    position = end
    while position > 0:
        start = max(0, position - TAIL_STEP)
        piece = reader.read_at(start, position - start)
        at = max(piece.rfind(b"\r"), piece.rfind(b"\n"))
        if at >= 0:
            if piece[at:at + 1] == b"\r":
                return "\r"
            before = piece[at - 1:at] if at > 0 else (reader.read_at(start - 1, 1) if start > 0 else b"")
            return "\r\n" if before == b"\r" else "\n"
        position = start
    return "\n"


def find_line_end(reader: Reader, start: int, end: int, separator: bytes) -> int:
    """Offset of the next line separator at or after start, or end."""
    position = start
    while position < end:
        length = min(TAIL_STEP, end - position)
        piece = reader.read_at(position, length + len(separator) - 1)
        at = piece.find(separator)
        if at >= 0 and position + at < end:
            return position + at
        position += length
    return end


def last_line_end(reader: Reader, start: int, end: int, separator: bytes) -> int:
    """End (after the separator) of the last whole line in [start, end), or start."""
    position = end
    while position > start:
        low = max(start, position - TAIL_STEP)
        piece = reader.read_at(low, position - low)
        at = piece.rfind(separator)
        if at >= 0:
            return low + at + len(separator)
        if low == start:
            break
        position = low + len(separator) - 1  # a separator may straddle the piece's start
        if position >= end:
            break
    return start


def make_plan(reader: Reader, header: bool | None, skip_lines: int, comment: str | None,
              max_bytes: int | None) -> Plan | None:
    bom = reader.read_at(0, 3) == BOM
    start = 3 if bom else 0
    end = reader.size
    if end <= start:
        return None
    line_separator = line_separator_at_tail(reader, end)
    separator = line_separator.encode()
    truncated = False
    if max_bytes is not None and end - start > max_bytes:
        cut = last_line_end(reader, start, start + max_bytes, separator)
        if cut == start:
            raise ValueError(f"max_bytes={max_bytes} holds no whole line")
        end, truncated = cut, True

    comment_bytes = comment.encode("utf-8") if comment else b""
    position, line_number, skipped, head_comments = start, 1, 0, 0
    first_line = b""
    while True:
        if position >= end:
            return None  # only skipped or comment lines
        line_end = find_line_end(reader, position, end, separator)
        if skipped < skip_lines:
            skipped += 1
        else:
            first_line = reader.read_at(position, line_end - position)
            if not (comment_bytes and first_line.startswith(comment_bytes)):
                break
            head_comments += 1
        position, line_number = line_end + len(separator), line_number + 1

    first_line_start = position
    try:
        first_line.decode("utf-8")
    except UnicodeDecodeError as exc:
        refused = UnicodeDecodeError(
            exc.encoding, exc.object, exc.start, exc.end,
            f"{exc.reason}: the first line is not UTF-8 (byte offset {first_line_start + exc.start} of the input)",
        )
        refused.input_offset = first_line_start + exc.start  # type: ignore[attr-defined]
        raise refused from None

    column_separator, is_header, first_cells, names = _morvane._profile_head(
        first_line, header, int_max_str_digits())
    if is_header:
        data_start = min(first_line_start + len(first_line) + len(separator), end)
        data_line_number = line_number + 1
    else:
        data_start, data_line_number = first_line_start, line_number
    return Plan(
        content_length=end, line_separator=line_separator, column_separator=column_separator,
        bom=bom, truncated=truncated, header=is_header, names=list(names), first_cells=first_cells,
        data_start=data_start, data_end=end, data_line_number=data_line_number,
        skipped_lines=skipped, head_comment_lines=head_comments,
    )


# ---------------------------------------------------------------- tallies


@dataclass
class Tally:
    """Native block results merged in order."""

    lines: int = 0          # data lines profiled
    comment_lines: int = 0  # comment lines among the data
    lines_by_cells: list[int] | None = None
    counts: list[dict[str, int]] | None = None
    first_line: list[dict[str, int]] | None = None

    def add(self, block: dict[str, Any], offset: int = 0) -> None:
        """Adds a block whose first lines need offset added: 0 when the block
        was scanned with the number its first line has in the file."""
        if self.counts is None:  # the first block: its tallies are taken over as they are
            self.counts, self.lines_by_cells = block["counts"], list(block["lines_by_cells"])
            self.first_line = block["first_line"] if offset == 0 else [
                {name: line + offset for name, line in firsts.items()} for firsts in block["first_line"]]
            self.lines += block["line_count"]
            self.comment_lines += block["comment_lines"]
            return
        assert self.first_line is not None and self.lines_by_cells is not None
        for k, (counts, firsts) in enumerate(zip(block["counts"], block["first_line"])):
            if k >= len(self.counts):
                self.counts.append({})
                self.first_line.append({})
            into_counts, into_firsts = self.counts[k], self.first_line[k]
            for name, count in counts.items():
                if name not in into_counts:
                    into_counts[name] = 0
                    into_firsts[name] = firsts[name] + offset
                into_counts[name] += count
        for c, lines in enumerate(block["lines_by_cells"]):
            if c >= len(self.lines_by_cells):
                self.lines_by_cells.append(0)
            self.lines_by_cells[c] += lines
        self.lines += block["line_count"]
        self.comment_lines += block["comment_lines"]


def build_result(plan: Plan, tally: Tally) -> CsvProfile:
    lines_by_cells = tally.lines_by_cells or []
    column_count = max(plan.first_cells, len(lines_by_cells) - 1)
    names = plan.names if plan.header else []
    columns = _morvane._profile_columns(names, tally.counts or [], tally.first_line or [], lines_by_cells,
                                        column_count, VALUE_CLASS_NAMES)
    return {
        "content_length": plan.content_length,
        "line_separator": plan.line_separator,
        "line_count": tally.lines + (1 if plan.header else 0),
        "column_separator": plan.column_separator,
        "column_count": column_count,
        "header": plan.header,
        "bom": plan.bom,
        "truncated": plan.truncated,
        "skipped_lines": plan.skipped_lines,
        "comment_lines": plan.head_comment_lines + tally.comment_lines,
        "columns": columns,
    }


class ProgressReport:
    """Calls progress(done, total) from this thread at most 10 times a second."""

    def __init__(self, progress: Progress | None, total: int | None) -> None:
        self.progress, self.total = progress, total
        self.base = 0
        self.last = float("-inf")

    def tick(self, done_in_block: int) -> None:
        now = time.monotonic()
        if self.progress is not None and now - self.last >= PROGRESS_INTERVAL:
            self.last = now
            self.progress(self.base + done_in_block, self.total)


def scan_range(reader: Reader, plan: Plan, comment: str | None, threads: int,
               report: ProgressReport) -> Tally:
    """Scans [data_start, data_end) chunk by chunk, each cut at its last line separator."""
    tally = Tally()
    separator = plan.line_separator.encode()
    settings = (plan.line_separator, plan.column_separator, comment or "", threads, int_max_str_digits())
    line_number = plan.data_line_number
    if isinstance(reader, BytesReader):  # already in memory: one pass, no copy
        block = _morvane._profile_block(reader.view[plan.data_start:plan.data_end], *settings, report.tick,
                                        line_number)
        tally.add(block)
        return tally
    if isinstance(reader, FileReader) and reader.fd is not None:  # the workers read the file themselves
        report.base = plan.data_start
        block = _morvane._profile_file(reader.fd, reader.base + plan.data_start, reader.base + plan.data_end,
                                       *settings, FILE_PIECE_BYTES, report.tick, line_number)
        tally.add(block)
        report.base = plan.data_end
        report.tick(0)
        return tally
    buffer = bytearray(min(CHUNK_BYTES, max(plan.data_end - plan.data_start, 1)))
    held = 0  # bytes of an unfinished line carried over at the buffer's start
    position = plan.data_start
    report.base = position
    while position < plan.data_end or held:
        if held == len(buffer):  # one line fills the buffer: make room for it
            buffer.extend(bytes(len(buffer)))
        view = memoryview(buffer)
        want = min(len(buffer) - held, plan.data_end - position)
        got = reader.readinto_at(position, view[held:held + want]) if want > 0 else 0
        position += got
        filled = held + got
        if position >= plan.data_end or got == 0:
            cut = filled
        else:
            at = buffer.rfind(separator, 0, filled)
            cut = at + len(separator) if at >= 0 else 0
        if cut == 0:
            held = filled
            view.release()
            continue
        block = _morvane._profile_block(view[:cut], *settings, report.tick, line_number)
        tally.add(block)
        line_number += block["line_count"] + block["comment_lines"]
        report.base += cut
        report.tick(0)
        view[:filled - cut] = view[cut:filled]
        held = filled - cut
        view.release()
        if got == 0 and held == 0:
            break
    return tally


def profile_csv(source: Source, *, threads: int | None = None, progress: Progress | None = None,
                max_bytes: int | None = None, header: bool | None = None, skip_lines: int = 0,
                comment: str | None = None) -> CsvProfile | None:
    """Counts of the value classes per column of a CSV input, by eval_csv's rules.

    source: a path (str or os.PathLike), the CSV content (bytes, bytearray,
    memoryview) or a binary file object. Returns None for an empty input.
    """
    if threads is not None and threads < 1:
        raise ValueError("threads must be at least 1")
    if max_bytes is not None and max_bytes < 1:
        raise ValueError("max_bytes must be at least 1")
    if skip_lines < 0:
        raise ValueError("skip_lines must not be negative")
    if comment is not None and not comment:
        raise ValueError("comment must not be empty")

    spool: list[Any] = []
    opened: Any = None
    try:
        if isinstance(source, (str, os.PathLike)):
            opened = open(source, "rb")
            reader: Reader = FileReader(opened, fd=opened.fileno())
        elif isinstance(source, (bytes, bytearray, memoryview)):
            reader = BytesReader(source)
        elif hasattr(source, "read"):
            if is_seekable(source):
                reader = FileReader(source, fd=regular_file_descriptor(source))
            else:
                reader = read_stream(source, spool)
        else:
            raise TypeError(f"profile_csv() takes a path, bytes or a binary file, not {type(source).__name__}")
        plan = make_plan(reader, header, skip_lines, comment, max_bytes)
        if plan is None:
            return None
        report = ProgressReport(progress, plan.data_end)
        # 0: one worker per core, counted by the native scan only when the input is large enough to share
        tally = scan_range(reader, plan, comment, 0 if threads is None else threads, report)
        return build_result(plan, tally)
    finally:
        if opened is not None:
            opened.close()
        for temporary in spool:
            temporary.close()
