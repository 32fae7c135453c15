"""The shape of a profile_csv result (JSON-ready)."""

from __future__ import annotations

from typing import Any, Dict, List, Optional, TypedDict


class ColumnCounts(TypedDict):
    """The keys every column of a profile has."""

    name: Optional[str]
    position: int
    counts: Dict[str, int]      # value class name -> cells
    missing: int                # lines without this cell
    errors: Dict[str, int]      # exception name -> cells whose evaluation raises it
    first_line: Dict[str, int]  # class or exception name -> 1-based line of its first cell


class ColumnProfile(ColumnCounts, total=False):
    """A column of a profile; the keys below only with profile_csv(..., stats=True)."""

    # int, float, decimal.Decimal, datetime.date, datetime.time or datetime.datetime
    # (with datetime_ms) -> [smallest, largest value], as eval_type gives them.
    range: Dict[str, List[Any]]
    length: Optional[List[int]]  # [shortest, longest] cell in characters; None without values
    distinct: int                # different cell texts (an estimate when distinct_exact is False)
    distinct_exact: bool
    layouts: Dict[str, int]      # date-time layout ("DD.MM.YYYY") -> cells, most cells first


class CsvProfile(TypedDict):
    content_length: int
    line_separator: str
    line_count: int
    column_separator: str
    column_count: int
    header: bool
    bom: bool
    truncated: bool
    skipped_lines: int
    comment_lines: int
    columns: List[ColumnProfile]
