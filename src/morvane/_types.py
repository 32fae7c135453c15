"""Value types built by the extension.

``datetime_ms`` is a type of the extension itself, so that the values it
makes cost what a datetime costs; its behaviour is described in its
docstring and in the type stub beside this file.
"""

from _morvane import _datetime_ms as datetime_ms

__all__ = ["datetime_ms"]
