"""profile_csv and read_csv over many files and machines with Dask (``pip install morvane[dask]``).

Each file's plan (separators, header, where its data lies) is made here from
its head and tail; its data is cut into blocks, and each block's lines are
scanned on the workers by the native pipeline of morvane.profile_csv (its
tallies, or typed loading's facts, come back to be merged here natively, in
order) or converted there by morvane.read_csv's conversion into a pandas
partition. Runs on the current dask.distributed client when there is one,
else on Dask's default scheduler.
"""

from __future__ import annotations

import importlib
import io
import os
import posixpath
from collections.abc import Sequence
from dataclasses import dataclass
from typing import Any, Literal, Union

import _morvane

from morvane._profile import CsvOptions
from morvane._profile_types import CsvProfile
from morvane._typed import BATCH_ROWS, Columns, Types, decided_columns, given_columns


def _optional(name: str) -> Any:
    """A module of the optional extra, imported at the first call (typed as Any here)."""
    try:
        return importlib.import_module(name)
    except ImportError as missing:
        library = name.split(".")[0]
        raise ImportError(f"morvane.dask needs {library}: pip install 'morvane[dask]'") from missing


__all__ = ["profile_csv", "read_csv"]

# The lines before a block are counted in reads of this size (only to name the line of a refused cell).
LINE_COUNT_READ_BYTES = 16 * 1024 * 1024

UrlPath = Union[str, "os.PathLike[str]", Sequence[Union[str, "os.PathLike[str]"]]]


class _Reads:
    """Positional reads of an open fsspec file, for the native plan and block scans."""

    def __init__(self, file: Any) -> None:
        self.file = file

    def __call__(self, offset: int, length: int) -> bytes:
        self.file.seek(offset)
        return bytes(self.file.read(length))


# ---------------------------------------------------------------- the files


@dataclass
class _Planned:
    """One file to read: the name it was first given by, its path on the file system, its plan."""

    key: str
    path: str
    plan: Any


def _is_local(fs: Any) -> bool:
    protocols = fs.protocol if isinstance(fs.protocol, (tuple, list)) else (fs.protocol,)
    return "file" in protocols


def _open(fs: Any, path: str) -> Any:
    """A file to read blocks of: a local one as a plain file, whose descriptor the
    native scan reads itself; any other through its file system."""
    return open(path, "rb") if _is_local(fs) else fs.open(path, "rb")


def _scan_piece(scan: Any, opened: Any, start: int, end: int) -> None:
    """The lines that start in [start, end) of an open file, into a scan or conversion."""
    if isinstance(opened, io.BufferedReader):
        scan.scan_file_piece(opened.fileno(), start, end)
    else:
        scan.scan_piece(_Reads(opened), start, end)


def _has_magic(path: str) -> bool:
    return any(c in path for c in "*?[")


def _identity(fs: Any, path: str) -> str:
    """What tells two names of one file apart from two files: the real path of a
    local file (links and "./" resolved), the normalised path elsewhere."""
    if _is_local(fs):
        return os.path.realpath(path)
    return posixpath.normpath(str(fs._strip_protocol(path)))


def _files(urlpath: UrlPath, storage_options: dict[str, Any] | None) -> tuple[Any, list[tuple[str, str]]]:
    """The file system and (name, path) of every file the path, glob or list names,
    each once however it is reached (an overlapping glob, "a.csv" beside "./a.csv"),
    in the order first named. A path is named as given, a glob's match by its path."""
    fsspec = _optional("fsspec.core")
    entries = [urlpath] if isinstance(urlpath, (str, os.PathLike)) else list(urlpath)
    names = [os.fspath(entry) for entry in entries]
    fs, _, _ = fsspec.get_fs_token_paths(names, mode="rb", storage_options=storage_options)
    files: list[tuple[str, str]] = []
    seen: set[str] = set()
    for name in names:
        _, _, found = fsspec.get_fs_token_paths(name, mode="rb", storage_options=storage_options)
        if not _has_magic(name):
            found = [(found or [name])[0]]  # opening it says whether it is there
        for path in found:
            key = _identity(fs, path)
            if key not in seen:
                seen.add(key)
                files.append((path if _has_magic(name) else name, path))
    if not files:
        raise FileNotFoundError(f"no file matches {urlpath!r}")
    return fs, files


def _plan(fs: Any, path: str, options: CsvOptions) -> Any:
    with _open(fs, path) as file:
        size = file.seek(0, os.SEEK_END)
        if isinstance(file, io.BufferedReader):
            return _morvane._CsvPlan.of_file(file.fileno(), 0, size, path, **options.native())
        return _morvane._CsvPlan.of_reader(_Reads(file), size, path, **options.native())


def _plans(fs: Any, files: list[tuple[str, str]], options: CsvOptions,
           failures: dict[str, Exception] | None) -> list[_Planned]:
    """Each file planned from its head and tail; a file that fails raises, or with
    `failures` is left out and its exception kept there under its name."""
    planned: list[_Planned] = []
    for key, path in files:
        try:
            planned.append(_Planned(key, path, _plan(fs, path, options)))
        except Exception as exc:
            if failures is None:
                raise
            failures[key] = exc
    return planned


def _check_agreement(planned: list[_Planned]) -> None:
    """Files read as one data set must agree on their separators and column names."""
    def shape(plan: Any) -> tuple[Any, ...]:
        return (plan.line_separator, plan.column_separator, plan.header, plan.names if plan.header else None)

    with_data = [file for file in planned if not file.plan.empty]
    for file in with_data[1:]:
        if shape(file.plan) != shape(with_data[0].plan):
            raise ValueError(f"{file.key}: its separators or column names differ from those of {with_data[0].key}")


def _block_size(blocksize: int | str) -> int:
    size = _optional("dask.utils").parse_bytes(blocksize) if isinstance(blocksize, str) else int(blocksize)
    if size < 1:
        raise ValueError("blocksize must be at least 1 byte")
    return int(size)


def _block_starts(plan: Any, size: int) -> range:
    """Where the blocks of a file's data start; each owns the lines that start in it."""
    return range(plan.data_start, plan.data_end, size) if not plan.empty else range(0)


# ---------------------------------------------------------------- scans of blocks


def _scan_block(fs: Any, file: _Planned, start: int, end: int, facts: bool, collect: bool,
                stats: bool = False) -> Any:
    """The tallies (and with facts, typed loading's facts) of the lines that start
    in [start, end) of one file, on a worker; with collect, its failure instead."""
    scan = _morvane._CsvScan(file.plan, file.key, stats, facts)
    try:
        with _open(fs, file.path) as opened:
            _scan_piece(scan, opened, start, end)
    except Exception as exc:
        if not collect:
            raise
        return exc
    return scan


def _scan_files(fs: Any, planned: list[_Planned], size: int, facts: bool, collect: bool,
                stats: bool = False) -> dict[str, Any]:
    """{name: the file's scan, its blocks appended in order}; with collect, a file
    whose block failed maps to the first failure instead."""
    dask = _optional("dask")
    scan_block = dask.delayed(_scan_block, pure=True)  # runs on the workers
    tasks: list[Any] = []
    owners: list[str] = []
    for file in planned:
        for start in _block_starts(file.plan, size):
            tasks.append(scan_block(fs, file, start, start + size, facts, collect, stats))
            owners.append(file.key)
    blocks = dask.compute(*tasks) if tasks else ()
    totals: dict[str, Any] = {file.key: _morvane._CsvScan(file.plan, file.key, stats, facts) for file in planned}
    for key, block in zip(owners, blocks):  # in file order, block order
        if isinstance(totals[key], Exception):
            continue
        if isinstance(block, Exception):
            totals[key] = block
        else:
            totals[key].append(block)
    return totals


def profile_csv(urlpath: UrlPath, *, blocksize: int | str = "64MiB", combine: bool = False,
                header: bool | None = None, skip_lines: int = 0, comment: str | None = None,
                errors: Literal["raise", "collect"] = "raise", storage_options: dict[str, Any] | None = None,
                stats: bool = False) -> Any:
    """Profiles every file of a path, glob or list of paths (local or any fsspec file system).

    Returns {name: profile}, each equal to morvane.profile_csv(path) with the
    same header, skip_lines and comment; a file is named as given, or by its
    path when a glob found it, and a file reached twice is profiled once.
    With combine=True, one profile summed over the files. errors="collect"
    (without combine) maps a file that cannot be opened, read or decoded to
    the exception it raised, and still profiles the others. stats=True adds
    each column's statistics, as morvane.profile_csv(path, stats=True) does
    (with combine=True, those of all the files' cells).
    """
    if errors not in ("raise", "collect"):
        raise ValueError(f"errors is 'raise' or 'collect', not {errors!r}")
    collect = errors == "collect"
    if collect and combine:
        raise ValueError("errors='collect' gives each file's result; combine=True needs every file")
    size = _block_size(blocksize)
    options = CsvOptions(header=header, skip_lines=skip_lines, comment=comment)
    fs, files = _files(urlpath, storage_options)
    failures: dict[str, Exception] = {}
    planned = _plans(fs, files, options, failures if collect else None)
    if combine:
        _check_agreement(planned)
    totals = _scan_files(fs, planned, size, facts=False, collect=collect, stats=stats)
    if combine:
        combined: CsvProfile | None = _morvane._combine_profiles(list(totals.values()))
        return combined
    results: dict[str, Any] = {}
    for key, _ in files:
        if key in failures:
            results[key] = failures[key]
        elif isinstance(totals[key], Exception):
            results[key] = totals[key]
        else:
            results[key] = totals[key].result()
    return results


# ---------------------------------------------------------------- typed loading


@dataclass
class _Block:
    """The lines that start in [start, end) of one file: one partition."""

    file: _Planned
    start: int
    end: int


def _frame(table: Any) -> Any:
    """A pandas DataFrame of Arrow-backed columns, of exactly the Arrow table's types."""
    pandas, pyarrow = _optional("pandas"), _optional("pyarrow")
    return pyarrow.table(table).to_pandas(types_mapper=pandas.ArrowDtype)


def _conversion(plan: Any, key: str, columns: Columns, lines_before: int = 0) -> Any:
    return _morvane._CsvConvert(plan, columns.names, columns.types, columns.classes, BATCH_ROWS, key,
                                refuse_extra_cells=columns.one_pass, lines_before=lines_before)


def _lines_before(read: _Reads, plan: Any, start: int) -> int:
    """How many lines of the data start before `start`: one at its start, one
    after each line separator that ends before the line it begins would."""
    first, stop = plan.data_start, min(start, plan.data_end)
    if stop <= first:
        return 0
    separator = plan.line_separator.encode()
    count, carry, offset, end = 1, b"", first, stop - 1
    while offset < end:
        chunk = read(offset, min(LINE_COUNT_READ_BYTES, end - offset))
        if not chunk:
            break
        count += (carry + chunk).count(separator)
        carry = chunk[len(chunk) - len(separator) + 1:] if len(separator) > 1 else b""
        offset += len(chunk)
    return count


def _convert_block(block: _Block, fs: Any, layout: Columns) -> Any:
    """One partition: the block's lines in the decided types (on a worker)."""
    file = block.file
    convert = _conversion(file.plan, file.key, layout)
    with _open(fs, file.path) as opened:
        try:
            _scan_piece(convert, opened, block.start, block.end)
        except ValueError as refused:
            if isinstance(refused, UnicodeError):
                raise
            # The refusal named the line within the block: once more, knowing the lines before it.
            try:
                if block.start > file.plan.data_start:
                    lines = _lines_before(_Reads(opened), file.plan, block.start)
                    _scan_piece(_conversion(file.plan, file.key, layout, lines), opened, block.start, block.end)
                raise refused
            except ValueError as exc:
                raise ValueError(f"{file.key}: {exc}") from None
    return _frame(convert.table())


def read_csv(urlpath: UrlPath, *, blocksize: int | str = "64MiB", types: Types | None = None,
             header: bool | None = None, skip_lines: int = 0, comment: str | None = None,
             storage_options: dict[str, Any] | None = None) -> Any:
    """A dask.dataframe.DataFrame of the files of a path, glob or list of paths,
    each column typed from all its cells over all the files.

    The files must agree on separators and column names (else ValueError naming
    the first that differs). Each file is read by morvane.read_csv's rules:
    the profile of every block on the workers decides the columns' types
    together, `types` ({column name or position: type name}) overrides it
    where it names a column (when it names every one, no profile is made), and
    each block is then converted on the workers into one partition of
    Arrow-backed pandas columns (pandas.ArrowDtype) of exactly those types.
    Each partition's index starts at 0; the divisions are unknown.
    """
    dataframe, pandas = _optional("dask.dataframe"), _optional("pandas")
    _optional("pyarrow")
    size = _block_size(blocksize)
    options = CsvOptions(header=header, skip_lines=skip_lines, comment=comment)
    fs, files = _files(urlpath, storage_options)
    planned = _plans(fs, files, options, None)
    _check_agreement(planned)
    with_data = [file for file in planned if not file.plan.empty]
    if not with_data:
        return dataframe.from_pandas(pandas.DataFrame(), npartitions=1)
    first = with_data[0].plan
    columns = given_columns(first, types)
    if columns is None:
        scans = _scan_files(fs, with_data, size, facts=True, collect=False)
        columns = decided_columns(first, _morvane._combine_column_types(list(scans.values())), types)
    meta = _frame(_conversion(first, with_data[0].key, columns).table())
    blocks = [_Block(file, start, start + size) for file in with_data for start in _block_starts(file.plan, size)]
    if not blocks:
        return dataframe.from_pandas(meta, npartitions=1)
    return dataframe.from_map(_convert_block, blocks, args=[fs, columns], meta=meta, label="morvane-read-csv",
                              enforce_metadata=False)

