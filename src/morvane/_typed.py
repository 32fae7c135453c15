"""read_csv: a CSV input loaded into Arrow memory, each column typed from all its cells.

Two passes of the native pipeline over the same input: the profile (the
classes eval_type gives every cell, and the few facts the types need beyond
them) decides each column's type, then the conversion fills the columns.
When `types` names every column, the conversion alone runs. The table is
handed to pyarrow, polars, DuckDB and pandas through the Arrow PyCapsule
interface; morvane itself needs none of them.
"""

from __future__ import annotations

import contextlib
import importlib
import re
from collections.abc import Mapping
from typing import Any, Union

import _morvane

from morvane._profile import CsvOptions, Progress, Source, check_threads, open_input, scan_profile
from morvane._profile_types import CsvProfile

# Rows of a record batch at most.
BATCH_ROWS = 65536
# A conversion piece holds about a batch of lines, within these bounds.
MIN_PIECE_BYTES = 1024 * 1024
MAX_PIECE_BYTES = 64 * 1024 * 1024
ONE_PASS_PIECE_BYTES = 4 * 1024 * 1024

TypeKey = Union[str, int]
Types = Mapping[TypeKey, str]


# How to install each consumer: pyarrow is the `arrow` extra, the others are the user's choice.
INSTALL = {"pyarrow": "pip install 'morvane[arrow]'", "polars": "pip install polars", "pandas": "pip install pandas"}


def _optional(name: str) -> Any:
    """An Arrow consumer, imported when a table is converted to it."""
    try:
        return importlib.import_module(name)
    except ImportError as missing:
        raise ImportError(f"this needs {name}: {INSTALL[name]}") from missing


class Table:
    """A CSV input loaded into Arrow record batches.

    Any Arrow consumer takes it through the Arrow PyCapsule interface:
    pyarrow.table(t), polars.DataFrame(t), duckdb.sql("SELECT * FROM t"),
    pandas' DataFrame.from_arrow(t) where pandas has it. It can be read any
    number of times; the consumers share its memory.
    """

    def __init__(self, native: Any, names: list[str], types: list[str], profile: CsvProfile | None) -> None:
        self._native = native
        self._names = names
        self._types = types
        self._profile = profile

    @property
    def num_rows(self) -> int:
        return int(self._native.num_rows) if self._native is not None else 0

    @property
    def column_names(self) -> list[str]:
        return list(self._names)

    @property
    def schema(self) -> list[tuple[str, str]]:
        """(name, type name) of each column: "int64", "decimal128(10, 2)", "timestamp[us, tz=UTC]", ..."""
        return list(zip(self._names, self._types))

    @property
    def profile(self) -> CsvProfile | None:
        """profile_csv's result for the same input, each column with its "type" in the table (the decided
        one, or the one `types` gave); None when `types` named every column, so that no profile was made,
        or for an empty input."""
        return self._profile

    def __arrow_c_stream__(self, requested_schema: object = None) -> object:
        return self._export().__arrow_c_stream__(requested_schema)

    def __arrow_c_schema__(self) -> object:
        return self._export().__arrow_c_schema__()

    def _export(self) -> Any:
        if self._native is None:
            raise ValueError("an empty input has no columns to export")
        return self._native

    def to_pyarrow(self) -> Any:
        """A pyarrow.Table (needs pyarrow: pip install 'morvane[arrow]')."""
        return _optional("pyarrow").table(self)

    def to_polars(self) -> Any:
        """A polars.DataFrame (needs polars)."""
        return _optional("polars").DataFrame(self)

    def to_pandas(self, **options: Any) -> Any:
        """A pandas.DataFrame through pyarrow (needs pandas and pyarrow); options go to pyarrow's to_pandas."""
        _optional("pandas")
        return self.to_pyarrow().to_pandas(**options)

    def __len__(self) -> int:
        return self.num_rows

    def __repr__(self) -> str:
        columns = ", ".join(f"{name}: {type_name}" for name, type_name in self.schema) or "no columns"
        return f"morvane.Table({self.num_rows} rows; {columns})"


def unquoted(text: str) -> str:
    """A header cell as eval_type reads it: inside one pair of matching quotes."""
    if len(text) >= 2 and text[0] in "\"'" and text[-1] == text[0]:
        return text[1:-1]
    return text


def column_names(header: list[str] | None, count: int) -> list[str]:
    """The header's names made unique (name, name_1, ...), column<k> where a name is empty or missing.
    A NUL, which would end an Arrow field's name, is U+FFFD."""
    names: list[str] = []
    taken: set[str] = set()
    for k in range(count):
        name = unquoted(header[k]).replace("\0", "\ufffd") if header is not None and k < len(header) else ""
        if not name:
            name = f"column{k}"
        candidate, n = name, 0
        while candidate in taken:
            n += 1
            candidate = f"{name}_{n}"
        names.append(candidate)
        taken.add(candidate)
    return names


class TypesError(ValueError):
    """`types` names a column the input does not have, or a type typed loading does not know."""


def checked_types(types: Types | None) -> dict[TypeKey, str]:
    """The columns of `types` with their type names as read_csv writes them, checked before any scan."""
    if types is None:
        return {}
    if not isinstance(types, Mapping):
        raise TypeError("types maps column names or positions to type names")
    checked: dict[TypeKey, str] = {}
    for key, type_name in types.items():
        if isinstance(key, bool) or not isinstance(key, (str, int)):
            raise TypeError(f"a column of types is a name or a position, not {key!r}")
        if not isinstance(type_name, str):
            raise TypeError(f"the type of column {key!r} is a type name, not {type_name!r}")
        try:
            checked[key] = _morvane._column_type_name(type_name)
        except ValueError as unknown:
            raise TypesError(f"{unknown} for column {key!r}") from None
    return checked


# The names column_names gives the columns past the header's: column<k>, made unique.
LATER_COLUMN_NAME = re.compile(r"column([0-9]+)(_[0-9]+)*")


def may_name_a_later_column(key: TypeKey, first_names: list[str]) -> bool:
    """Whether a key that names no column of the first line may name one that a later line adds."""
    if isinstance(key, int):
        return key >= len(first_names)
    later = LATER_COLUMN_NAME.fullmatch(key)
    return later is not None and int(later.group(1)) >= len(first_names)


def forced_types(types: dict[TypeKey, str], names: list[str], complete: bool = True) -> dict[int, str] | None:
    """The positions of the columns `types` names, with their type names. A key that names no column raises,
    unless the input may have more columns than `names` (complete=False) and the key may name one of those:
    then None, and the names of all the columns will tell."""
    forced: dict[int, str] = {}
    deferred = False
    for key, type_name in types.items():
        if isinstance(key, int):
            position = key if 0 <= key < len(names) else None
        else:
            position = names.index(key) if key in names else None
        if position is None:
            if not complete and may_name_a_later_column(key, names):
                deferred = True
                continue
            if isinstance(key, int):
                raise TypesError(f"types names column {key}, but the input has {len(names)} columns")
            raise TypesError(f"types names no column {key!r} (the columns are {', '.join(map(repr, names))})")
        if position in forced:
            raise TypesError(f"types names column {position} ({names[position]!r}) twice")
        forced[position] = type_name
    return None if deferred else forced


def piece_bytes_for(profile: CsvProfile, plan: Any) -> int:
    """About a batch of lines per conversion piece, from the profile's line length."""
    lines = max(profile["line_count"] - (1 if profile["header"] else 0), 1)
    per_line = max((plan.data_end - plan.data_start) // lines, 1)
    return int(min(max(per_line * BATCH_ROWS, MIN_PIECE_BYTES), MAX_PIECE_BYTES))


def passes(progress: Progress | None, offset: int, scale: int) -> Progress | None:
    """progress of one of the passes, as part of the whole: (offset + done, scale)."""
    if progress is None:
        return None
    return lambda done, total: progress(offset + done, scale)


def read_csv(source: Source, *, types: Types | None = None, threads: int | None = None,
             progress: Progress | None = None, header: bool | None = None, skip_lines: int = 0,
             comment: str | None = None, max_bytes: int | None = None) -> Table:
    """A CSV input loaded into Arrow memory, by profile_csv's rules, each column typed from all its cells.

    types: {column name or position: type name} for columns whose type is
    given rather than decided ("string" always converts; another type raises
    ValueError naming the line, column and text of a cell it cannot hold).
    A column it names that the input lacks, or a type name of no type, raises
    TypesError, a ValueError. When it names every column, one pass is enough
    and no profile is made. progress(done, total) counts the bytes of both
    passes (total: twice the input, or once with one pass).
    """
    workers = check_threads(threads)
    options = CsvOptions(header=header, skip_lines=skip_lines, comment=comment, max_bytes=max_bytes)
    given = checked_types(types)
    with contextlib.ExitStack() as stack:
        opened = open_input(source, stack, "read_csv")
        plan = opened.plan(options)
        if plan.empty:
            return Table(None, [], [], None)
        header_names = plan.names if plan.header else None
        names = column_names(header_names, max(plan.first_cells, 1))
        forced = forced_types(given, names, complete=False)
        one_pass = forced is not None and len(forced) == len(names)
        profile: CsvProfile | None = None
        if one_pass:
            assert forced is not None
            type_names = [forced[k] for k in range(len(names))]
            classes = ["" for _ in names]
            piece_bytes = ONE_PASS_PIECE_BYTES
            convert_progress = progress
        else:
            profile, decided = scan_profile(opened, plan, workers, passes(progress, 0, 2 * plan.content_length),
                                            types=True)
            assert profile is not None
            names = column_names(header_names, len(decided))
            forced = forced_types(given, names)
            assert forced is not None
            type_names = [forced.get(k, decided_type) for k, (decided_type, _) in enumerate(decided)]
            classes = [column_classes for _, column_classes in decided]
            for column, type_name in zip(profile["columns"], type_names):
                column["type"] = type_name
            piece_bytes = piece_bytes_for(profile, plan)
            convert_progress = passes(progress, plan.content_length, 2 * plan.content_length)
        convert = _morvane._CsvConvert(plan, names, type_names, classes, BATCH_ROWS, opened.name,
                                       refuse_extra_cells=one_pass, piece_bytes=piece_bytes)
        opened.scan(convert, workers, convert_progress, piece_bytes)
        return Table(convert.table(), names, list(convert.type_names), profile)


__all__ = ["Table", "TypesError", "read_csv"]
