"""morvane convert: a CSV file loaded with each column typed from all its cells, written as Parquet or as an
Arrow IPC file (.arrow, or .feather with LZ4 compression) by pyarrow, batch by batch."""

from __future__ import annotations

import argparse
import importlib
import os
from collections.abc import Iterator
from typing import Any

import _morvane

import morvane
from morvane._typed import TypeKey, TypesError
from morvane.cli.csv_options import (
    ProgressBar,
    check_csv_options,
    close_csv_source,
    csv_keywords,
    describe_input_error,
    open_csv_source,
)
from morvane.cli.shared import EXIT_FAILED, EXIT_OK, UsageError, describe_error, display_name, error

FORMATS = {".parquet": "parquet", ".arrow": "arrow", ".feather": "feather"}


class InputFailure(Exception):
    """A failure of the input met while its batches were written (a streamed table reads as it goes)."""


def output_format(path: str) -> str:
    suffix = os.path.splitext(path)[1].lower()
    if suffix not in FORMATS:
        raise UsageError(f"cannot tell the format of {path!r} from its name: end it with .parquet, .arrow "
                         f"or .feather")
    return FORMATS[suffix]


def given_types(options: list[str]) -> dict[TypeKey, str]:
    """--type NAME=TYPE options as read_csv's types: NAME a column name, or a position in digits."""
    types: dict[TypeKey, str] = {}
    for option in options:
        name, equals, type_name = option.rpartition("=")
        if not equals or not name or not type_name:
            raise UsageError(f"--type takes NAME=TYPE, not {option!r}")
        key: TypeKey = int(name) if name.isascii() and name.isdigit() else name
        try:
            types[key] = _morvane._column_type_name(type_name)
        except ValueError as unknown:
            raise UsageError(f"--type {option}: {unknown}") from None
    return types


def load_table(source: Any, types: dict[TypeKey, str], args: argparse.Namespace, progress: ProgressBar) -> Any:
    """The input as an Arrow stream of record batches: scan_csv's, whose batches are read as they are
    written, where the package has it; else read_csv's table, loaded whole first."""
    loader = morvane.scan_csv if hasattr(morvane, "scan_csv") else morvane.read_csv
    return loader(source, types=types or None, progress=progress, **csv_keywords(args))


def record_batches(pyarrow: Any, table: Any) -> tuple[Any, Iterator[Any]]:
    """The table's schema as pyarrow reads it, and its record batches in order."""
    from_stream = getattr(pyarrow.RecordBatchReader, "from_stream", None)
    if from_stream is not None:
        reader = from_stream(table)
    else:  # pyarrow 14 imports the capsule, but has no from_stream yet
        reader = pyarrow.RecordBatchReader._import_from_c_capsule(table.__arrow_c_stream__())

    def batches() -> Iterator[Any]:
        while True:
            try:
                batch = reader.read_next_batch()
            except StopIteration:
                return
            except Exception as failure:  # noqa: BLE001 - whatever the input raised, said as the input's
                raise InputFailure(failure) from failure
            yield batch

    return reader.schema, batches()


def open_writer(pyarrow: Any, kind: str, path: str, schema: Any) -> Any:
    if kind == "parquet":
        parquet = importlib.import_module("pyarrow.parquet")
        return parquet.ParquetWriter(path, schema)
    # A Feather file is an Arrow IPC file, compressed by default.
    options = pyarrow.ipc.IpcWriteOptions(compression="lz4") if kind == "feather" else None
    return pyarrow.ipc.new_file(path, schema, options=options)


def write_batches(pyarrow: Any, kind: str, path: str, schema: Any, batches: Iterator[Any]) -> int:
    """The batches written to path; their rows. A file left half written is removed."""
    rows = 0
    try:
        with open_writer(pyarrow, kind, path, schema) as writer:
            for batch in batches:
                writer.write_batch(batch)
                rows += batch.num_rows
    except BaseException:
        try:
            os.unlink(path)
        except OSError:
            pass
        raise
    return rows


def stream_failure_text(failure: BaseException) -> str:
    """A failure met while the batches are read, as one line. Arrow hands the producer's error on as the
    text of its own exception (with the producer's traceback when that is Python code): the first
    sentence, under the standard class the exception derives from."""
    lines = str(failure).splitlines()
    text = lines[0].split(". Detail: ")[0] if lines else ""
    for status in ("Invalid: ", "IOError: "):
        text = text.removeprefix(status)
    for standard in (ValueError, MemoryError, OSError):
        if isinstance(failure, standard):
            return f"{standard.__name__}: {text}"
    return f"{type(failure).__name__}: {text}"


def plural(count: int, noun: str) -> str:
    return f"{count:,} {noun}{'' if count == 1 else 's'}"


def summary(rows: int, schema: list[tuple[str, str]], path: str) -> str:
    """wrote 1,000 rows of 3 columns to out.parquet: id int64, amount float64, when date32"""
    columns = ", ".join(f"{name} {type_name}" for name, type_name in schema)
    return f"wrote {plural(rows, 'row')} of {plural(len(schema), 'column')} to {path}: {columns}"


def run_convert(args: argparse.Namespace) -> int:
    check_csv_options(args)
    kind = output_format(args.output)
    types = given_types(args.types)
    try:
        pyarrow = importlib.import_module("pyarrow")
    except ImportError:
        error("convert", f"writing {args.output} needs pyarrow: pip install 'morvane[arrow]'")
        return EXIT_FAILED
    shown = display_name(args.input)
    try:
        source = open_csv_source(args.input, args.encoding)
    except OSError as exc:
        error("convert", f"{shown}: {describe_error(exc)}")
        return EXIT_FAILED
    bar = ProgressBar(shown)
    try:
        try:
            table = load_table(source, types, args, bar)
            if not table.column_names:
                error("convert", f"{shown}: the input is empty: nothing to write")
                return EXIT_FAILED
            schema, batches = record_batches(pyarrow, table)
        except TypesError as exc:
            raise UsageError(f"--type: {exc}") from None
        except Exception as exc:  # noqa: BLE001 - one line for any failure of the input, never a traceback
            error("convert", f"{shown}: {describe_input_error(args.input, exc)}")
            return EXIT_FAILED
        try:
            rows = write_batches(pyarrow, kind, args.output, schema, batches)
        except InputFailure as exc:
            error("convert", f"{shown}: {stream_failure_text(exc.__cause__ or exc)}")
            return EXIT_FAILED
        except Exception as exc:  # noqa: BLE001
            error("convert", f"{args.output}: {describe_error(exc)}")
            return EXIT_FAILED
    finally:
        bar.close()
        close_csv_source(source)
    print(summary(rows, table.schema, args.output))
    return EXIT_OK
