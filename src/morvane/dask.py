"""profile_csv over many files and machines with Dask (``pip install morvane[dask]``).

Each file's separators and header come from its head and tail, read here;
its data is cut into blocks at line separators, the blocks are profiled on
the workers by the same native block scanner as morvane.profile_csv, and the
tallies are merged here in order. Runs on the current dask.distributed client
when there is one, else on Dask's default scheduler.
"""

from __future__ import annotations

import copy
import importlib
from collections.abc import Sequence
from typing import Any, Union, cast

from morvane._profile import (
    FileReader,
    Plan,
    Tally,
    build_result,
    find_line_end,
    int_max_str_digits,
    make_plan,
)
from morvane._profile_types import CsvProfile

def _optional(name: str) -> Any:
    """A module of the optional extra, imported at the first call (typed as Any here)."""
    try:
        return importlib.import_module(name)
    except ImportError as missing:
        raise ImportError("morvane.dask needs Dask: pip install 'morvane[dask]'") from missing


__all__ = ["profile_csv"]

UrlPath = Union[str, Sequence[str]]


def _line_start_at_or_after(reader: FileReader, position: int, plan: Plan) -> int:
    """The first line start at or after position; lines start at data_start and after each separator."""
    if position <= plan.data_start:
        return plan.data_start
    if position >= plan.data_end:
        return plan.data_end
    separator = plan.line_separator.encode()
    found = find_line_end(reader, position - len(separator), plan.data_end, separator)
    return min(found + len(separator), plan.data_end) if found < plan.data_end else plan.data_end


def _profile_range(fs: Any, path: str, offset: int, length: int, plan: Plan) -> dict[str, Any] | None:
    """Profiles the whole lines that start in [offset, offset + length) of one file (on a worker)."""
    import _morvane

    with fs.open(path, "rb") as file:
        reader = FileReader(file)
        start = _line_start_at_or_after(reader, offset, plan)
        end = _line_start_at_or_after(reader, offset + length, plan)
        if end <= start:
            return None
        data = reader.read_at(start, end - start)
    return _morvane._profile_block(data, plan.line_separator, plan.column_separator, "", 1,
                                   int_max_str_digits(), None)


def _data_lines(profile: CsvProfile) -> int:
    return profile["line_count"] - (1 if profile["header"] else 0)


def _combine(profiles: dict[str, CsvProfile | None]) -> CsvProfile | None:
    """One profile summed over files that agree on separators and column names.

    Line numbers in first_line are those of the earliest file that has the class.
    """
    combined: Any = None
    first_path = ""
    for path, profile in profiles.items():
        if profile is None:
            continue
        if combined is None:
            combined = copy.deepcopy(profile)
            first_path = path
            continue
        names = [c["name"] for c in profile["columns"]]
        if (profile["line_separator"], profile["column_separator"], profile["header"]) != (
                combined["line_separator"], combined["column_separator"], combined["header"]) or (
                profile["header"] and names != [c["name"] for c in combined["columns"]]):
            raise ValueError(f"{path}: its separators or column names differ from those of {first_path}")
        earlier_data_lines = _data_lines(combined)
        for k, column in enumerate(profile["columns"]):
            if k >= len(combined["columns"]):  # a wider file: the earlier lines all lack this column
                combined["columns"].append({**copy.deepcopy(column),
                                            "missing": column["missing"] + earlier_data_lines})
                continue
            into = combined["columns"][k]
            for key in ("counts", "errors"):
                for name, count in column[key].items():
                    into[key][name] = into[key].get(name, 0) + count
            into["missing"] += column["missing"]
            for name, line in column["first_line"].items():
                into["first_line"].setdefault(name, line)
        for k in range(len(profile["columns"]), len(combined["columns"])):
            combined["columns"][k]["missing"] += _data_lines(profile)
        for key in ("content_length", "line_count", "skipped_lines", "comment_lines"):
            combined[key] += cast(Any, profile)[key]
        combined["bom"] = combined["bom"] or profile["bom"]
        combined["column_count"] = len(combined["columns"])
    return cast("CsvProfile | None", combined)


def profile_csv(urlpath: UrlPath, *, blocksize: int | str = "64MiB", combine: bool = False,
                storage_options: dict[str, Any] | None = None) -> Any:
    """Profiles every file of a path, glob or list of paths (local or any fsspec file system).

    Returns {path: profile}, each equal to morvane.profile_csv(path); with
    combine=True, one profile summed over the files.
    """
    dask, fsspec = _optional("dask"), _optional("fsspec.core")
    size = _optional("dask.utils").parse_bytes(blocksize) if isinstance(blocksize, str) else int(blocksize)
    if size < 1:
        raise ValueError("blocksize must be at least 1 byte")
    fs, _, paths = fsspec.get_fs_token_paths(urlpath, mode="rb", storage_options=storage_options)
    if not paths:
        raise FileNotFoundError(f"no file matches {urlpath!r}")

    plans: dict[str, Plan | None] = {}
    tasks: list[Any] = []
    owners: list[str] = []
    profile_range = dask.delayed(_profile_range, pure=True)  # runs on the workers
    for path in paths:
        with fs.open(path, "rb") as file:
            plan = make_plan(FileReader(file), None, 0, None, None)
        plans[path] = plan
        if plan is None:
            continue
        for offset in range(plan.data_start, plan.data_end, size):
            tasks.append(profile_range(fs, path, offset, size, plan))
            owners.append(path)

    blocks = dask.compute(*tasks) if tasks else ()
    tallies: dict[str, Tally] = {path: Tally() for path, plan in plans.items() if plan is not None}
    line_numbers = {path: plan.data_line_number for path, plan in plans.items() if plan is not None}
    for path, block in zip(owners, blocks):  # in file order, block order
        if block is None:
            continue
        tallies[path].add(block, line_numbers[path] - 1)
        line_numbers[path] += block["line_count"] + block["comment_lines"]

    profiles: dict[str, CsvProfile | None] = {}
    for path, plan in plans.items():
        profiles[path] = None if plan is None else build_result(plan, tallies[path])
    return _combine(profiles) if combine else profiles
