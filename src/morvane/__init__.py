"""Exact, fast typing of loosely typed text.

The work is done by the C++ extension ``_morvane``; this package re-exports its
eight functions and supplies the ``datetime_ms`` type it builds.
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

from morvane._types import datetime_ms

__all__ = [
    "ini_load",
    "eval_type",
    "eval_datetime",
    "eval_csv",
    "extract_between",
    "apply_match",
    "simple_hmac",
    "simple_sha256",
    "datetime_ms",
    "__version__",
]
