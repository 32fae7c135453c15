# Types of the C++ extension _morvane, as its functions are registered.
# Text parameters converted by the binding (value, algo, the items of
# simple_hmac's data, the items of eval_types' and eval_datetimes' values)
# also take bytes, read as the UTF-8 bytes of a text.
# Results are given their real types, narrower than the registered ones.
import os
from collections.abc import Iterable, Mapping, Sequence
from datetime import date, datetime, time
from decimal import Decimal
from ipaddress import IPv4Address, IPv6Address
from typing import Any, TypeAlias, Union
from uuid import UUID

from morvane._results import CsvInspection

__version__: str

# What eval_type makes of a text (morvane.datetime_ms is a datetime); narrow
# it with isinstance before using it as one of them.
_Value: TypeAlias = Union[None, bool, int, float, Decimal, UUID, IPv4Address, IPv6Address, date, time, datetime, str]
# A path in `files`: str, or bytes or an os.PathLike (read through os.fspath).
_Path: TypeAlias = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# A list or a tuple at run time; None items name no file.
_PathList: TypeAlias = Sequence[Union[_Path, None]]
# `files`: a path, a list or tuple of paths (each its own target), or a dict
# of target name (str, bytes or None) to a path, a list or tuple of paths, or
# None; 0 (the default) and None name no file.
_Files: TypeAlias = Union[_Path, _PathList, Mapping[Any, Union[_Path, _PathList, None]], int, None]

def ini_load(files: _Files = 0, sections: object = 0, keys: object = 0, defaults: object = 0) -> dict[str, Any]: ...
def eval_type(value: str | bytes | bytearray) -> _Value: ...
def eval_datetime(value: str | bytes | bytearray) -> date | time | datetime | str: ...
def eval_types(values: Iterable[str | bytes | bytearray]) -> list[_Value]: ...
def eval_datetimes(values: Iterable[str | bytes | bytearray]) -> list[date | time | datetime | str]: ...
def eval_csv(value: str | bytes | bytearray) -> CsvInspection | None: ...
def extract_between(data: bytes, start: str, end: str) -> list[str]: ...
def apply_match(vec: list, start: str) -> list[bool]: ...
def simple_hmac(data: Sequence[str | bytes | bytearray], algo: str | bytes | bytearray = "SHA256") -> str: ...
def simple_sha256(data: str | bytes | bytearray) -> str: ...
# The native side of morvane.profile_csv (private). threads: 0 for one worker per core.
def _profile_head(first_line: bytes | bytearray | memoryview, header: bool | None,
                  int_max_str_digits: int) -> tuple[str, bool, int, list[str]]: ...
def _profile_block(data: bytes | bytearray | memoryview, line_separator: str, column_separator: str,
                   comment: str, threads: int, int_max_str_digits: int, progress: object,
                   first_line_number: int = 1) -> dict: ...
def _profile_file(fd: int, start: int, end: int, line_separator: str, column_separator: str, comment: str,
                  threads: int, int_max_str_digits: int, piece_bytes: int, progress: object,
                  first_line_number: int = 1) -> dict: ...
def _profile_columns(names: list[str], counts: list[dict[str, int]], first_lines: list[dict[str, int]],
                     lines_by_cells: list[int], column_count: int,
                     value_class_names: frozenset[str] | set[str]) -> list[Any]: ...

# A test hook of the Arrow export (private): a table of cell texts with a type
# name (or "auto") per column. The result, of the private class _ArrowCellTable,
# has __arrow_c_stream__(requested_schema=None) and __arrow_c_schema__(), which
# return the capsules of the Arrow PyCapsule interface.
def _arrow_from_cells(names: list[str], types: list[str], rows: list[list[str | bytes]], batch_rows: int = 0,
                      int_max_str_digits: int = 4300) -> Any: ...
