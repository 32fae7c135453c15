"""read_csv: a CSV input loaded into Arrow memory, each column typed from all its cells.

The profile (the classes eval_type gives every cell, and the few facts the
types need beyond them) decides each column's type, and the conversion fills
the columns. read_csv does both in one pass of the native pipeline: it
guesses the types from the input's first lines, converts every cell into its
column's guessed type while it profiles it, and keeps those columns when the
profile's verdict over all the cells is the guess; otherwise a second pass
converts the input with the decided types. scan_csv profiles first, then
converts as the consumer reads. When `types` names every column, the
conversion alone runs. The table is handed to pyarrow, polars, DuckDB and
pandas through the Arrow PyCapsule interface; morvane itself needs none of
them.
"""

from __future__ import annotations

import contextlib
import importlib
import re
from collections.abc import Callable, Mapping
from dataclasses import dataclass
from typing import Any, Union, cast

import _morvane

from morvane._profile import CsvOptions, Input, Progress, Source, check_threads, open_input, scan_profile
from morvane._profile_types import CsvProfile

# Rows of a record batch at most.
BATCH_ROWS = 65536
# A conversion piece holds about a batch of lines, within these bounds.
MIN_PIECE_BYTES = 1024 * 1024
MAX_PIECE_BYTES = 64 * 1024 * 1024
ONE_PASS_PIECE_BYTES = 4 * 1024 * 1024
# The first bytes of the data, whose lines the types are guessed from: a
# sixteenth of the data, from 64 KiB to 2 MiB (the one pass profiles them
# again, so that a small input pays little for its guess).
GUESS_BYTES = 2 * 1024 * 1024
MIN_GUESS_BYTES = 64 * 1024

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
    (the profile decides the rest). A name or position `types` cannot match raises,
    unless a later line may add the column it names."""
    names = column_names(plan.names if plan.header else None, max(plan.first_cells, 1))
    forced = forced_types(checked_types(types), names, complete=False)
    if forced is None or len(forced) != len(names):
        return None
    return Columns(names, [forced[k] for k in range(len(names))], ["" for _ in names], one_pass=True)


def first_line_types(plan: Any, types: Types | None) -> dict[int, str]:
    """The columns of the first line that `types` names, with their type names (a key that may name a
    column only later lines have is left for the profile to tell; one that names no column raises)."""
    names = column_names(plan.names if plan.header else None, max(plan.first_cells, 1))
    checked = checked_types(types)
    forced_types(checked, names, complete=False)  # raises for a key that can name no column
    first = {key: type_name for key, type_name in checked.items()
             if (0 <= key < len(names) if isinstance(key, int) else key in names)}
    return forced_types(first, names) or {}


def decided_columns(plan: Any, decided: list[tuple[str, str]], types: Types | None) -> Columns:
    """The columns of the profile's verdict, `types` overriding it where it names a column."""
    names = column_names(plan.names if plan.header else None, len(decided))
    forced = forced_types(checked_types(types), names)
    assert forced is not None
    return Columns(names, [forced.get(k, decided_type) for k, (decided_type, _) in enumerate(decided)],
                   [column_classes for _, column_classes in decided])


def piece_bytes_for(profile: CsvProfile, plan: Any, batch_rows: int) -> int:
    """About a batch of lines per conversion piece, from the profile's line length."""
    lines = profile["line_count"] - (1 if profile["header"] else 0)
    return piece_bytes_of_lines(plan.data_end - plan.data_start, lines, batch_rows)


def piece_bytes_of_lines(length: int, lines: int, batch_rows: int) -> int:
    """About a batch of lines per conversion piece, for lines of this average length."""
    per_line = max(length // max(lines, 1), 1)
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


def open_planned(source: Source, stack: contextlib.ExitStack, caller: str, types: Types | None,
                 options: CsvOptions) -> tuple[Input, Any] | None:
    """The input opened and planned: None for an input with no line to load."""
    checked_types(types)  # a type name of no type is refused before anything is read
    opened = open_input(source, stack, caller)
    plan = opened.plan(options)
    return None if plan.empty else (opened, plan)


def prepare(opened: Input, plan: Any, types: Types | None, workers: int, progress: Progress | None,
            batch_rows: int) -> Loading:
    """The profile that decides the columns' types (unless `types` names every column), then the
    conversion set up."""
    columns = given_columns(plan, types)
    profile: CsvProfile | None = None
    if columns is not None:
        piece_bytes = ONE_PASS_PIECE_BYTES
        convert_progress = progress
    else:
        profile, decided = scan_profile(opened, plan, workers, passes(progress, 0, 2 * plan.content_length),
                                        types=True)
        assert profile is not None
        columns = decided_columns(plan, decided, types)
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


def load_in_one_pass(opened: Input, plan: Any, types: Types | None, workers: int,
                     progress: Progress | None) -> Table:
    """The profile and the conversion in one pass, into the types guessed from the input's first lines
    (those `types` names given); when the profile decides other types, a second pass converts the input
    into them. progress counts both passes, the second whether it runs or not."""
    length = plan.content_length
    head = opened.head(plan, min(GUESS_BYTES, max(MIN_GUESS_BYTES, (plan.data_end - plan.data_start) // 16)))
    guessed, head_lines = _morvane._guess_column_types(plan, head, len(head) == plan.data_end - plan.data_start)
    given = first_line_types(plan, types)
    # A column of the first line that no line of the head reached is guessed to hold nulls.
    count = max(len(guessed), plan.first_cells, max(given, default=-1) + 1)
    guessed += ["null"] * (count - len(guessed))
    piece_bytes = piece_bytes_of_lines(len(head), head_lines, BATCH_ROWS)
    load = _morvane._CsvLoad(plan, [given.get(k, guessed[k]) for k in range(count)], [k in given for k in range(count)],
                             BATCH_ROWS, opened.name, piece_bytes=piece_bytes)
    opened.scan(load, workers, passes(progress, 0, 2 * length), piece_bytes)
    profile: CsvProfile = load.result()
    columns = decided_columns(plan, load.column_types(), types)
    native = load.table(columns.names, columns.types, columns.classes)
    if native is None:
        piece_bytes = piece_bytes_for(profile, plan, BATCH_ROWS)
        convert = _morvane._CsvConvert(plan, columns.names, columns.types, columns.classes, BATCH_ROWS, opened.name,
                                       piece_bytes=piece_bytes)
        opened.scan(convert, workers, passes(progress, length, 2 * length), piece_bytes)
        native = convert.table()
    elif progress is not None:
        progress(2 * length, 2 * length)
    for column, type_name in zip(profile["columns"], columns.types):
        cast("dict[str, Any]", column)["type"] = type_name
    return Table(native, columns.names, columns.types, profile)


def read_csv(source: Source, *, types: Types | None = None, threads: int | None = None,
             progress: Progress | None = None, header: bool | None = None, skip_lines: int = 0,
             comment: str | None = None, max_bytes: int | None = None) -> Table:
    """A CSV input loaded into Arrow memory, by profile_csv's rules, each column typed from all its cells.

    types: {column name or position: type name} for columns whose type is
    given rather than decided ("string" always converts; another type raises
    ValueError naming the line, column and text of a cell it cannot hold).
    When it names every column, one pass is enough and no profile is made.
    progress(done, total) counts the bytes of both passes (total: twice the
    input, or once with one pass); the second is needed only when the types
    guessed from the first lines were not those of every cell, and done
    reaches the total when it is not.
    """
    workers = check_threads(threads)
    options = CsvOptions(header=header, skip_lines=skip_lines, comment=comment, max_bytes=max_bytes)
    with contextlib.ExitStack() as stack:
        planned = open_planned(source, stack, "read_csv", types, options)
        if planned is None:
            return Table(None, [], [], None)
        opened, plan = planned
        if given_columns(plan, types) is None:
            return load_in_one_pass(opened, plan, types, workers, progress)
        loading = prepare(opened, plan, types, workers, progress, BATCH_ROWS)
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
        planned = open_planned(source, stack, "scan_csv", types, options)
        loading = prepare(*planned, types, workers, progress, batch_rows) if planned is not None else None
        # What the source opened stays open with the scanner.
        return Scanner(loading, workers, stack.pop_all())


__all__ = ["Table", "Scanner", "TypesError", "read_csv", "scan_csv"]
