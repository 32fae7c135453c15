"""profile_csv over many files and machines with Dask (``pip install morvane[dask]``).

Each file's plan (separators, header, where its data lies) is made here from
its head and tail; its data is cut into blocks, each block's lines are
profiled on the workers by the native pipeline of morvane.profile_csv, and
the blocks' tallies come back to be merged here natively, in order. Runs on
the current dask.distributed client when there is one, else on Dask's
default scheduler.
"""

from __future__ import annotations

import importlib
import os
import posixpath
from collections.abc import Sequence
from typing import Any, Union

import _morvane

from morvane._profile import int_max_str_digits
from morvane._profile_types import CsvProfile


def _optional(name: str) -> Any:
    """A module of the optional extra, imported at the first call (typed as Any here)."""
    try:
        return importlib.import_module(name)
    except ImportError as missing:
        raise ImportError("morvane.dask needs Dask: pip install 'morvane[dask]'") from missing


__all__ = ["profile_csv"]

UrlPath = Union[str, Sequence[str]]


class _Reads:
    """Positional reads of an open fsspec file, for the native plan and block scans."""

    def __init__(self, file: Any) -> None:
        self.file = file

    def __call__(self, offset: int, length: int) -> bytes:
        self.file.seek(offset)
        return bytes(self.file.read(length))


def _plan(fs: Any, path: str) -> Any:
    with fs.open(path, "rb") as file:
        size = file.seek(0, os.SEEK_END)
        return _morvane._CsvPlan.of_reader(_Reads(file), size, path, int_max_str_digits=int_max_str_digits())


def _profile_block(fs: Any, path: str, start: int, end: int, plan: Any, stats: bool) -> Any:
    """The tallies (and statistics) of the lines that start in [start, end) of one file (on a worker)."""
    scan = _morvane._CsvScan(plan, path, stats)
    with fs.open(path, "rb") as file:
        scan.scan_piece(_Reads(file), start, end)
    return scan


def _has_magic(path: str) -> bool:
    return any(c in path for c in "*?[")


def _identity(fs: Any, path: str) -> str:
    """What tells two names of one file apart from two files: the real path of a
    local file (links and "./" resolved), the normalised path elsewhere."""
    protocols = fs.protocol if isinstance(fs.protocol, (tuple, list)) else (fs.protocol,)
    if "file" in protocols:
        return os.path.realpath(path)
    return posixpath.normpath(str(fs._strip_protocol(path)))


def _distinct_paths(fs: Any, urlpath: UrlPath, storage_options: dict[str, Any] | None) -> list[str]:
    """Every file the path, glob or list names, each once however it is reached
    (an overlapping glob, "a.csv" beside "./a.csv"), in the order first named."""
    fsspec = _optional("fsspec.core")
    entries = [urlpath] if isinstance(urlpath, str) else list(urlpath)
    paths: list[str] = []
    seen: set[str] = set()
    for entry in entries:
        _, _, found = fsspec.get_fs_token_paths(entry, mode="rb", storage_options=storage_options)
        if not found and not _has_magic(entry):
            raise FileNotFoundError(f"no file at {entry!r}")
        for path in found:
            key = _identity(fs, path)
            if key not in seen:
                seen.add(key)
                paths.append(path)
    return paths


def _check_agreement(plans: dict[str, Any]) -> None:
    """Files profiled as one data set must agree on their separators and column names."""
    first_path, first = next(((path, plan) for path, plan in plans.items() if not plan.empty), ("", None))
    if first is None:
        return
    shape = (first.line_separator, first.column_separator, first.header, first.names if first.header else None)
    for path, plan in plans.items():
        if plan.empty:
            continue
        if (plan.line_separator, plan.column_separator, plan.header, plan.names if plan.header else None) != shape:
            raise ValueError(f"{path}: its separators or column names differ from those of {first_path}")


def profile_csv(urlpath: UrlPath, *, blocksize: int | str = "64MiB", combine: bool = False,
                storage_options: dict[str, Any] | None = None, stats: bool = False) -> Any:
    """Profiles every file of a path, glob or list of paths (local or any fsspec file system).

    Returns {path: profile}, each equal to morvane.profile_csv(path, stats=stats);
    with combine=True, one profile summed over the files (the statistics of
    all their cells). A file reached twice is profiled once.
    """
    dask, fsspec = _optional("dask"), _optional("fsspec.core")
    size = _optional("dask.utils").parse_bytes(blocksize) if isinstance(blocksize, str) else int(blocksize)
    if size < 1:
        raise ValueError("blocksize must be at least 1 byte")
    fs, _, paths = fsspec.get_fs_token_paths(urlpath, mode="rb", storage_options=storage_options)
    paths = _distinct_paths(fs, urlpath, storage_options)
    if not paths:
        raise FileNotFoundError(f"no file matches {urlpath!r}")

    plans = {path: _plan(fs, path) for path in paths}
    if combine:
        _check_agreement(plans)
    tasks: list[Any] = []
    owners: list[str] = []
    profile_block = dask.delayed(_profile_block, pure=True)  # runs on the workers
    for path, plan in plans.items():
        if plan.empty:
            continue
        for start in range(plan.data_start, plan.data_end, size):
            tasks.append(profile_block(fs, path, start, start + size, plan, stats))
            owners.append(path)

    blocks = dask.compute(*tasks) if tasks else ()
    totals = {path: _morvane._CsvScan(plan, path, stats) for path, plan in plans.items()}
    for path, block in zip(owners, blocks):  # in file order, block order
        totals[path].append(block)
    if combine:
        combined: CsvProfile | None = _morvane._combine_profiles(list(totals.values()))
        return combined
    return {path: total.result() for path, total in totals.items()}
