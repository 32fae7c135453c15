# Types of morvane._types for type checkers.
from datetime import datetime, tzinfo
from typing import SupportsIndex

from typing_extensions import Self

__all__ = ["datetime_ms"]

class datetime_ms(datetime):
    def __new__(
        cls,
        year: SupportsIndex,
        month: SupportsIndex,
        day: SupportsIndex,
        hour: SupportsIndex = 0,
        minute: SupportsIndex = 0,
        second: SupportsIndex = 0,
        millisecond: int = 0,
        tzinfo: tzinfo | None = None,
        *,
        fold: int = 0,
    ) -> Self: ...
    @property
    def millisecond(self) -> int: ...
    def isoformat(self, sep: str = "T", timespec: str = "milliseconds") -> str: ...
