"""Exact, fast typing of loosely typed text.

The work is done by the C++ extension ``_morvane``; this package re-exports its
eight functions, the batch forms ``eval_types`` and ``eval_datetimes``, and
supplies the ``datetime_ms`` type it builds.
"""

from _morvane import (
    __version__,
    apply_match,
    eval_csv,
    eval_datetime,
    eval_type,
    extract_between,
    ini_load,
    simple_hmac,
    simple_sha256,
)
# Private in the extension, whose public names are its eight functions; the
# functions themselves carry these names.
from _morvane import _eval_datetimes as eval_datetimes
from _morvane import _eval_types as eval_types

from morvane._results import CsvColumn, CsvInspection
from morvane._types import datetime_ms
from morvane._profile import profile_csv
from morvane._typed import Scanner, Table, read_csv, scan_csv
from morvane._profile_types import ColumnProfile, CsvProfile

__all__ = [
    "ini_load",
    "eval_type",
    "eval_datetime",
    "eval_types",
    "eval_datetimes",
    "eval_csv",
    "extract_between",
    "apply_match",
    "simple_hmac",
    "simple_sha256",
    "datetime_ms",
    "CsvInspection",
    "CsvColumn",
    "profile_csv",
    "CsvProfile",
    "ColumnProfile",
    "read_csv",
    "scan_csv",
    "Table",
    "Scanner",
    "__version__",
]
