"""The shapes of the dicts the extension returns, for type checkers and readers.

At run time these are plain dicts; the classes only name their keys and the
types of their values.
"""

from typing import List, Optional, TypedDict

__all__ = ["CsvColumn", "CsvInspection"]


class CsvColumn(TypedDict):
    """One column of an eval_csv result."""

    name: Optional[str]  # the header cell's text; None when the first line is not a header
    position: int  # 0 for the first column
    # The class of the column's value on each data line: NoneType for an empty
    # cell, None for a line that has no such cell.
    types: List[Optional[type]]


class CsvInspection(TypedDict):
    """What eval_csv reports for a text (it returns None for an empty one).
    The two keys "line_seperator" and "column_seperator" are spelled so."""

    content_length: int  # bytes
    line_seperator: str  # "\n", "\r\n" or "\r"
    line_count: int
    column_seperator: str
    column_count: int
    schema: List[CsvColumn]
