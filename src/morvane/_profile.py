"""profile_csv: the counts of eval_csv's value classes for inputs of any size.

The same rules as eval_csv (line separator from the last line break of the
whole input, column separator and header from the first line, the same line
and cell splitting and the same class per cell as eval_type), but the answer
holds counts, not one class per cell.

The work is the native CSV pipeline's: a plan made from the input's head and
tail, the data cut into whole lines and scanned by native worker threads with
the interpreter lock released, the tallies merged in line order and turned
into the result once. This module only opens the sources: a path or a plain
file is read by the native workers themselves, bytes are scanned where they
lie, any other file object is read here and fed to the scan block by block.
"""

from __future__ import annotations

import contextlib
import io
import os
import stat
import sys
import tempfile
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any, BinaryIO, Union

import _morvane

from morvane._profile_types import CsvProfile

# A file object read through the interpreter is fed to the scan in blocks of
# this size.
CHUNK_BYTES = 32 * 1024 * 1024
# A file opened from a path is read by the native workers themselves, each
# its own pieces, with no copy through the interpreter; None leaves their size
# to the native scan (tests set a small one).
FILE_PIECE_BYTES: int | None = None
# A stream that cannot seek is kept in memory up to this size, and written to
# a temporary file beyond it (the line separator needs the input's tail).
STREAM_MEMORY_BYTES = 16 * 1024 * 1024

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]
Progress = Callable[[int, int], object]


def int_max_str_digits() -> int:
    """The interpreter's limit on int() of a text (0: none, or a Python without the limit)."""
    getter = getattr(sys, "get_int_max_str_digits", None)
    return int(getter()) if getter is not None else 0


# ---------------------------------------------------------------- sources


@dataclass
class CsvOptions:
    """The options of the CSV rules that every entry point shares, checked once."""

    header: bool | None = None
    skip_lines: int = 0
    comment: str | None = None
    max_bytes: int | None = None

    def __post_init__(self) -> None:
        if self.max_bytes is not None and self.max_bytes < 1:
            raise ValueError("max_bytes must be at least 1")
        if self.skip_lines < 0:
            raise ValueError("skip_lines must not be negative")
        if self.comment is not None and not self.comment:
            raise ValueError("comment must not be empty")

    def native(self) -> dict[str, Any]:
        return {"header": self.header, "skip_lines": self.skip_lines, "comment": self.comment,
                "max_bytes": self.max_bytes, "int_max_str_digits": int_max_str_digits()}


def check_threads(threads: int | None) -> int:
    """The native worker count: 0 for one per core."""
    if threads is not None and threads < 1:
        raise ValueError("threads must be at least 1")
    return 0 if threads is None else threads


class BytesInput:
    """Bytes in memory, scanned where they lie. A bytearray must not change meanwhile."""

    def __init__(self, data: bytes | bytearray | memoryview) -> None:
        self.data = memoryview(data).cast("B")
        self.name: str | None = None

    def plan(self, options: CsvOptions) -> Any:
        return _morvane._CsvPlan.of_bytes(self.data, **options.native())

    def head(self, plan: Any, length: int) -> memoryview:
        return self.data[plan.data_start:min(plan.data_end, plan.data_start + length)]

    def scan(self, scan: Any, threads: int, progress: Progress | None, piece_bytes: int | None = None) -> None:
        scan.scan_bytes(self.data, threads, progress)

    def stream(self, convert: Any, threads: int, progress: Progress | None, piece_bytes: int | None) -> Any:
        return convert.stream_bytes(self.data, threads, progress)


class FileInput:
    """A regular file from a position on, read by the native workers themselves."""

    def __init__(self, fd: int, base: int, size: int, name: str | None) -> None:
        self.fd, self.base, self.size, self.name = fd, base, size, name

    def plan(self, options: CsvOptions) -> Any:
        return _morvane._CsvPlan.of_file(self.fd, self.base, self.size, self.name, **options.native())

    def head(self, plan: Any, length: int) -> bytes:
        return os.pread(self.fd, min(length, plan.data_end - plan.data_start), self.base + plan.data_start)

    def scan(self, scan: Any, threads: int, progress: Progress | None, piece_bytes: int | None = None) -> None:
        scan.scan_file(self.fd, self.base, threads, progress, piece_bytes or FILE_PIECE_BYTES)

    def stream(self, convert: Any, threads: int, progress: Progress | None, piece_bytes: int | None) -> Any:
        # The stream reads on after this call returns: it gets a descriptor of its own.
        return convert.stream_file(os.dup(self.fd), self.base, threads, progress, piece_bytes or FILE_PIECE_BYTES)


class ObjectInput:
    """A binary file object that can seek but is read through its own methods
    (a subclass or a wrapper may change what its reads return): fed to the scan
    block by block."""

    def __init__(self, file: Any) -> None:
        self.file = file
        self.base = file.tell()
        self.size = file.seek(0, io.SEEK_END) - self.base
        self.name = file_name(file)
        self.data_start = self.data_end = 0

    def read_at(self, offset: int, length: int) -> bytes:
        self.file.seek(self.base + offset)
        data = self.file.read(length)
        return data.encode("utf-8") if isinstance(data, str) else bytes(data)

    def plan(self, options: CsvOptions) -> Any:
        plan = _morvane._CsvPlan.of_reader(self.read_at, self.size, self.name, **options.native())
        self.data_start, self.data_end = plan.data_start, plan.data_end
        return plan

    def head(self, plan: Any, length: int) -> bytes:
        return self.read_at(plan.data_start, min(length, plan.data_end - plan.data_start))

    def scan(self, scan: Any, threads: int, progress: Progress | None, piece_bytes: int | None = None) -> None:
        self.file.seek(self.base + self.data_start)
        buffer = bytearray(min(CHUNK_BYTES, max(self.data_end - self.data_start, 1)))
        with memoryview(buffer) as view:
            while True:
                got = read_into(self.file, view)
                if not got:
                    break
                scan.feed(view[:got], threads, progress)
        scan.finish(threads, progress)

    def stream(self, convert: Any, threads: int, progress: Progress | None, piece_bytes: int | None) -> Any:
        self.file.seek(self.base + self.data_start)
        return convert.stream_reader(self.read_next, threads, progress)

    def read_next(self, length: int) -> bytes:
        data = self.file.read(length)
        return data.encode("utf-8") if isinstance(data, str) else bytes(data)


Input = Union[BytesInput, FileInput, ObjectInput]


def file_name(file: Any) -> str | None:
    """The name a file object was opened with, for error messages (a descriptor's number is none)."""
    name = getattr(file, "name", None)
    return os.fsdecode(name) if isinstance(name, (str, bytes, os.PathLike)) else None


def read_into(file: Any, view: memoryview) -> int:
    """Fills view from the file as far as it goes; 0 at its end."""
    readinto = getattr(file, "readinto", None)
    if readinto is None:
        data = file.read(len(view))
        view[:len(data)] = data
        return len(data)
    total = 0
    while total < len(view):
        got = readinto(view[total:])
        if not got:
            break
        total += got
    return total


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
    return int(fd)


def is_seekable(file: Any) -> bool:
    """A binary file that can seek; a decoding wrapper (text out) is read as a stream."""
    try:
        return bool(file.seekable()) and isinstance(file.read(0), (bytes, bytearray))
    except (AttributeError, ValueError, OSError):
        return False


def read_stream(stream: Any, stack: contextlib.ExitStack) -> Input:
    """A stream read to its end: kept in memory when small, else in a temporary file."""
    buffer = bytearray()
    while True:
        chunk = stream.read(STREAM_MEMORY_BYTES)
        if not chunk:
            return BytesInput(buffer)
        buffer += chunk.encode("utf-8") if isinstance(chunk, str) else chunk  # a decoding wrapper gives text
        if len(buffer) > STREAM_MEMORY_BYTES:
            break
    temporary = stack.enter_context(tempfile.TemporaryFile())
    temporary.write(buffer)
    del buffer
    while True:
        chunk = stream.read(CHUNK_BYTES)
        if not chunk:
            break
        temporary.write(chunk.encode("utf-8") if isinstance(chunk, str) else chunk)
    temporary.flush()
    return FileInput(temporary.fileno(), 0, temporary.tell(), file_name(stream))


def open_input(source: Source, stack: contextlib.ExitStack, caller: str) -> Input:
    """The source opened for the native pipeline; what it opens is closed with the stack."""
    if isinstance(source, (str, os.PathLike)):
        file = stack.enter_context(open(source, "rb"))
        return FileInput(file.fileno(), 0, os.fstat(file.fileno()).st_size, os.fsdecode(source))
    if isinstance(source, (bytes, bytearray, memoryview)):
        return BytesInput(source)
    if hasattr(source, "read"):
        if not is_seekable(source):
            return read_stream(source, stack)
        fd = regular_file_descriptor(source)
        if fd is None:
            return ObjectInput(source)
        base = source.tell()
        return FileInput(fd, base, os.fstat(fd).st_size - base, file_name(source))
    raise TypeError(f"{caller}() takes a path, bytes or a binary file, not {type(source).__name__}")


# ---------------------------------------------------------------- profile_csv


def scan_profile(opened: Input, plan: Any, threads: int, progress: Progress | None, *, stats: bool = False,
                 types: bool = False) -> tuple[CsvProfile | None, list[tuple[str, str]]]:
    """The profile of a planned input and, with types, each column's (decided type, classes): one scan,
    which gathers the facts the types need beside the counts. The profile's columns then hold "type"."""
    scan = _morvane._CsvScan(plan, opened.name, stats, types)
    opened.scan(scan, threads, progress)
    profile: CsvProfile | None = scan.result()
    if profile is None or not types:
        return profile, []
    decided = scan.column_types()
    for column, (type_name, _) in zip(profile["columns"], decided):
        column["type"] = type_name
    return profile, decided


def profile_csv(source: Source, *, threads: int | None = None, progress: Progress | None = None,
                max_bytes: int | None = None, header: bool | None = None, skip_lines: int = 0,
                comment: str | None = None, stats: bool = False, types: bool = False) -> CsvProfile | None:
    """Counts of the value classes per column of a CSV input, by eval_csv's rules.

    source: a path (str or os.PathLike), the CSV content (bytes, bytearray,
    memoryview) or a binary file object. Returns None for an empty input.
    progress(done, total), if given, is called from this thread at most ten
    times a second and once at the end with done == total (bytes of the input).
    stats=True adds each column's statistics: "range", "length", "distinct",
    "distinct_exact" and "layouts". types=True adds each column's "type", the
    one read_csv gives it ("int64", "decimal128(10, 2)", "string", ...).
    """
    workers = check_threads(threads)
    options = CsvOptions(header=header, skip_lines=skip_lines, comment=comment, max_bytes=max_bytes)
    with contextlib.ExitStack() as stack:
        opened = open_input(source, stack, "profile_csv")
        profile, _ = scan_profile(opened, opened.plan(options), workers, progress, stats=stats, types=types)
        return profile
