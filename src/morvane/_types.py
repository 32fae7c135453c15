"""Value types built by the extension."""

from datetime import datetime, timedelta

__all__ = ["datetime_ms"]


class datetime_ms(datetime):
    """A datetime that carries milliseconds.

    Built from year, month, day, hour, minute, second, millisecond and tz; its
    ``microsecond`` is the millisecond times 1000, and its text forms show the
    milliseconds (``2021-03-04 05:06:07.250+00:00``).
    """

    __slots__ = ()

    def __new__(cls, year, month, day, hour=0, minute=0, second=0, millisecond=0, tzinfo=None, *, fold=0):
        if not isinstance(millisecond, int) or not 0 <= millisecond <= 999:
            raise ValueError("millisecond must be in 0..999", millisecond)
        return super().__new__(cls, year, month, day, hour, minute, second, millisecond * 1000, tzinfo, fold=fold)

    @property
    def millisecond(self):
        return self.microsecond // 1000

    @classmethod
    def _from_datetime(cls, value):
        """The value as a datetime_ms when it falls on a whole millisecond, else the plain datetime."""
        if not isinstance(value, datetime) or value.microsecond % 1000:
            return value
        return cls(value.year, value.month, value.day, value.hour, value.minute, value.second,
                   value.microsecond // 1000, value.tzinfo, fold=value.fold)

    def _plain(self):
        return datetime(self.year, self.month, self.day, self.hour, self.minute, self.second,
                        self.microsecond, self.tzinfo, fold=self.fold)

    # The C implementation of datetime rebuilds subclasses by calling them with
    # a microsecond in the seventh place; these operations go through a plain
    # datetime instead, so the seventh argument here always means milliseconds.
    def replace(self, *args, **kwargs):
        if "millisecond" in kwargs:
            kwargs["microsecond"] = kwargs.pop("millisecond") * 1000
        return self._from_datetime(self._plain().replace(*args, **kwargs))

    def __add__(self, other):
        if not isinstance(other, timedelta):
            return NotImplemented
        return self._from_datetime(self._plain() + other)

    __radd__ = __add__

    def __sub__(self, other):
        if isinstance(other, datetime):
            return self._plain() - other
        if isinstance(other, timedelta):
            return self._from_datetime(self._plain() - other)
        return NotImplemented

    def astimezone(self, tz=None):
        return self._from_datetime(self._plain().astimezone(tz))

    def __reduce_ex__(self, protocol):
        return (type(self), (self.year, self.month, self.day, self.hour, self.minute, self.second,
                             self.millisecond, self.tzinfo))

    def isoformat(self, sep="T", timespec="milliseconds"):
        return super().isoformat(sep, timespec)

    def __str__(self):
        return self.isoformat(" ")

    def __repr__(self):
        fields = [self.year, self.month, self.day, self.hour, self.minute, self.second, self.millisecond]
        text = f"{type(self).__module__}.{type(self).__qualname__}({', '.join(map(str, fields))}"
        if self.tzinfo is not None:
            text += f", tzinfo={self.tzinfo!r}"
        return text + ")"


def _wrap_constructor(name):
    base = getattr(datetime, name)

    def constructor(cls, *args, **kwargs):
        return cls._from_datetime(base(*args, **kwargs))

    constructor.__name__ = name
    constructor.__doc__ = base.__doc__
    return classmethod(constructor)


# Alternate constructors: built as plain datetimes, then kept as datetime_ms
# when they fall on a whole millisecond.
for _name in ("now", "utcnow", "today", "fromtimestamp", "utcfromtimestamp", "fromordinal",
              "combine", "fromisoformat", "fromisocalendar", "strptime"):
    setattr(datetime_ms, _name, _wrap_constructor(_name))
del _name
