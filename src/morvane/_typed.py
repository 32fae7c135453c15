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
from collections.abc import Callable, Mapping
from dataclasses import dataclass
from typing import Any, Union, cast

import _morvane

from morvane._profile import CsvOptions, Input, Progress, Source, check_threads, open_input
from morvane._profile_types import CsvProfile

# Rows of a record batch at most.
BATCH_ROWS = 65536
# A conversion piece holds about a batch of lines, within these bounds.
MIN_PIECE_BYTES = 1024 * 1024
MAX_PIECE_BYTES = 64 * 1024 * 1024
ONE_PASS_PIECE_BYTES = 4 * 1024 * 1024

TypeKey = Union[str, int]
Types = Mapping[TypeKey, str]


def _optional(name: str) -> Any:
    """A library of the `arrow` extra, imported when a table is converted to it."""
    try:
        return importlib.import_module(name)
    except ImportError as missing:
        raise ImportError(f"this needs {name.split('.')[0]}: pip install 'morvane[arrow]'") from missing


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
        """profile_csv's result for the same input, each column with its decided "type"
        (None when `types` named every column, so that no profile was made, or for an empty input)."""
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
        columns = ", ".join(f"{name}: {type_name}" for name, type_name in self.schema)
        return f"morvane.Table({self.num_rows} rows; {columns})"


def unquoted(text: str) -> str:
    """A header cell as eval_type reads it: inside one pair of matching quotes."""
    if len(text) >= 2 and text[0] in "\"'" and text[-1] == text[0]:
        return text[1:-1]
    return text


def column_names(header: list[str] | None, count: int) -> list[str]:
    """The header's names made unique (name, name_1, ...), column<k> where a name is empty or missing."""
    names: list[str] = []
    taken: set[str] = set()
    for k in range(count):
        name = unquoted(header[k]) if header is not None and k < len(header) else ""
        if not name:
            name = f"column{k}"
        candidate, n = name, 0
        while candidate in taken:
            n += 1
            candidate = f"{name}_{n}"
        names.append(candidate)
        taken.add(candidate)
    return names


def forced_types(types: Types | None, names: list[str]) -> dict[int, str]:
    """The columns `types` names (by name or position) and their type names."""
    if types is None:
        return {}
    if not isinstance(types, Mapping):
        raise TypeError("types maps column names or positions to type names")
    forced: dict[int, str] = {}
    for key, type_name in types.items():
        if isinstance(key, bool) or not isinstance(key, (str, int)):
            raise TypeError(f"a column of types is a name or a position, not {key!r}")
        if isinstance(key, int):
            if not 0 <= key < len(names):
                raise ValueError(f"types names column {key}, but the input has {len(names)} columns")
            position = key
        elif key in names:
            position = names.index(key)
        else:
            raise ValueError(f"types names no column {key!r} (the columns are {', '.join(map(repr, names))})")
        if not isinstance(type_name, str):
            raise TypeError(f"the type of column {key!r} is a type name, not {type_name!r}")
        forced[position] = type_name
    return forced


@dataclass
class Columns:
    """What a conversion fills: each column's name, type name and classes (typed
    loading's facts, "" where the type was given); one_pass when `types` named
    every column, so that no profile was made and extra cells are refused."""

    names: list[str]
    types: list[str]
    classes: list[str]
    one_pass: bool = False


def given_columns(plan: Any, types: Types | None) -> Columns | None:
    """The columns when `types` names every column of the first line, else None
    (the profile decides the rest). A name or position `types` cannot match there raises."""
    names = column_names(plan.names if plan.header else None, max(plan.first_cells, 1))
    forced = forced_types(types, names)
    if len(forced) != len(names):
        return None
    return Columns(names, [forced[k] for k in range(len(names))], ["" for _ in names], one_pass=True)


def decided_columns(plan: Any, decided: list[tuple[str, str]], types: Types | None) -> Columns:
    """The columns of the profile's verdict, `types` overriding it where it names a column."""
    names = column_names(plan.names if plan.header else None, len(decided))
    forced = forced_types(types, names)
    return Columns(names, [forced.get(k, decided_type) for k, (decided_type, _) in enumerate(decided)],
                   [column_classes for _, column_classes in decided])


def piece_bytes_for(profile: CsvProfile, plan: Any, batch_rows: int) -> int:
    """About a batch of lines per conversion piece, from the profile's line length."""
    lines = max(profile["line_count"] - (1 if profile["header"] else 0), 1)
    per_line = max((plan.data_end - plan.data_start) // lines, 1)
    return int(min(max(per_line * batch_rows, MIN_PIECE_BYTES), MAX_PIECE_BYTES))


def passes(progress: Progress | None, offset: int, scale: int) -> Progress | None:
    """progress of one of the passes, as part of the whole: (offset + done, scale)."""
    if progress is None:
        return None
    return lambda done, total: progress(offset + done, scale)


@dataclass
class Loading:
    """What both passes of one input need: its plan, its columns, and the conversion set up."""

    opened: Input
    plan: Any
    names: list[str]
    types: list[str]
    profile: CsvProfile | None
    convert: Any
    piece_bytes: int
    progress: Progress | None  # of the conversion pass
    new_convert: Callable[[], Any]  # another conversion of the same input (each reads it once)


def prepare(source: Source, stack: contextlib.ExitStack, caller: str, types: Types | None, workers: int,
            progress: Progress | None, options: CsvOptions, batch_rows: int) -> Loading | None:
    """The plan, then the profile that decides the columns' types (unless `types` names every
    column), then the conversion set up: None for an input with no line to load."""
    opened = open_input(source, stack, caller)
    plan = opened.plan(options)
    if plan.empty:
        return None
    columns = given_columns(plan, types)
    profile: CsvProfile | None = None
    if columns is not None:
        piece_bytes = ONE_PASS_PIECE_BYTES
        convert_progress = progress
    else:
        scan = _morvane._CsvScan(plan, opened.name, facts=True)
        opened.scan(scan, workers, passes(progress, 0, 2 * plan.content_length))
        profile = scan.result()
        assert profile is not None
        columns = decided_columns(plan, scan.column_types(), types)
        piece_bytes = piece_bytes_for(profile, plan, batch_rows)
        convert_progress = passes(progress, plan.content_length, 2 * plan.content_length)
    chosen = columns

    def new_convert() -> Any:
        return _morvane._CsvConvert(plan, chosen.names, chosen.types, chosen.classes, batch_rows, opened.name,
                                    refuse_extra_cells=chosen.one_pass, piece_bytes=piece_bytes)

    convert = new_convert()
    canonical = list(convert.type_names)
    if profile is not None:
        for column, type_name in zip(profile["columns"], canonical):
            cast("dict[str, Any]", column)["type"] = type_name
    return Loading(opened, plan, columns.names, canonical, profile, convert, piece_bytes, convert_progress,
                   new_convert)


def read_csv(source: Source, *, types: Types | None = None, threads: int | None = None,
             progress: Progress | None = None, header: bool | None = None, skip_lines: int = 0,
             comment: str | None = None, max_bytes: int | None = None) -> Table:
    """A CSV input loaded into Arrow memory, by profile_csv's rules, each column typed from all its cells.

    types: {column name or position: type name} for columns whose type is
    given rather than decided ("string" always converts; another type raises
    ValueError naming the line, column and text of a cell it cannot hold).
    When it names every column, one pass is enough and no profile is made.
    progress(done, total) counts the bytes of both passes (total: twice the
    input, or once with one pass).
    """
    workers = check_threads(threads)
    options = CsvOptions(header=header, skip_lines=skip_lines, comment=comment, max_bytes=max_bytes)
    with contextlib.ExitStack() as stack:
        loading = prepare(source, stack, "read_csv", types, workers, progress, options, BATCH_ROWS)
        if loading is None:
            return Table(None, [], [], None)
        loading.opened.scan(loading.convert, workers, loading.progress, loading.piece_bytes)
        return Table(loading.convert.table(), loading.names, loading.types, loading.profile)


class Scanner:
    """The record batches of a CSV input, made as a consumer reads them, with bounded memory.

    Hand it to Arrow consumers: pyarrow.RecordBatchReader.from_stream(s),
    pyarrow.dataset.write_dataset(s, ...), duckdb.sql("SELECT * FROM s").
    Each read of its stream reads the input again; close() (or leaving a with
    block) closes a file it opened.
    """

    def __init__(self, loading: Loading | None, workers: int, stack: contextlib.ExitStack) -> None:
        self._loading = loading
        self._workers = workers
        self._stack = stack
        self._first_stream = True

    @property
    def column_names(self) -> list[str]:
        return list(self._loading.names) if self._loading is not None else []

    @property
    def schema(self) -> list[tuple[str, str]]:
        """(name, type name) of each column."""
        return list(zip(self._loading.names, self._loading.types)) if self._loading is not None else []

    @property
    def profile(self) -> CsvProfile | None:
        """profile_csv's result for the same input, each column with its decided "type" (None without one)."""
        return self._loading.profile if self._loading is not None else None

    def __arrow_c_stream__(self, requested_schema: object = None) -> object:
        loading = self._loading
        if loading is None:
            raise ValueError("an empty input has no columns to stream")
        convert = loading.convert
        if not self._first_stream:  # a conversion reads its input once: each stream gets its own
            convert = loading.new_convert()
        self._first_stream = False
        # The stream holds what it reads from: a descriptor of its own, the bytes, the reader.
        stream = loading.opened.stream(convert, self._workers, loading.progress, loading.piece_bytes)
        return stream.__arrow_c_stream__(requested_schema)

    def close(self) -> None:
        """Closes the file the scanner opened (a path's); streams already handed out read on."""
        self._stack.close()

    def __enter__(self) -> Scanner:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        self._stack.close()

    def __repr__(self) -> str:
        columns = ", ".join(f"{name}: {type_name}" for name, type_name in self.schema)
        return f"morvane.Scanner({columns})"


def scan_csv(source: Source, *, types: Types | None = None, threads: int | None = None,
             progress: Progress | None = None, header: bool | None = None, skip_lines: int = 0,
             comment: str | None = None, max_bytes: int | None = None, batch_rows: int = BATCH_ROWS) -> Scanner:
    """read_csv for inputs larger than memory: the same types (the profile runs now), but the
    record batches, of at most batch_rows rows, are converted as the consumer reads them."""
    workers = check_threads(threads)
    if batch_rows < 1:
        raise ValueError("batch_rows must be at least 1")
    options = CsvOptions(header=header, skip_lines=skip_lines, comment=comment, max_bytes=max_bytes)
    with contextlib.ExitStack() as stack:
        loading = prepare(source, stack, "scan_csv", types, workers, progress, options, batch_rows)
        # What the source opened stays open with the scanner.
        return Scanner(loading, workers, stack.pop_all())


__all__ = ["Table", "Scanner", "read_csv", "scan_csv"]
