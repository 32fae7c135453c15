"""The shape of a profile_csv result (JSON-ready)."""

from __future__ import annotations

from typing import Dict, List, Optional, TypedDict


class _ColumnCounts(TypedDict):
    name: Optional[str]
    position: int
    counts: Dict[str, int]      # value class name -> cells
    missing: int                # lines without this cell
    errors: Dict[str, int]      # exception name -> cells whose evaluation raises it
    first_line: Dict[str, int]  # class or exception name -> 1-based line of its first cell


class ColumnProfile(_ColumnCounts, total=False):
    type: str                   # with types=True, and in read_csv's profile: the column's type in the table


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
