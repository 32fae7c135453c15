"""datetime_ms: a datetime built from milliseconds that shows them."""

import copy
import pickle
from datetime import date, datetime, time, timedelta, timezone

import pytest

import reference
from morvane._types import datetime_ms

UTC = timezone.utc


@pytest.fixture
def value():
    return datetime_ms(2021, 3, 4, 5, 6, 7, 250, UTC)


def test_fields_and_text_forms(value):
    assert isinstance(value, datetime)
    assert (value.microsecond, value.millisecond) == (250000, 250)
    assert value == datetime(2021, 3, 4, 5, 6, 7, 250000, UTC)
    assert str(value) == "2021-03-04 05:06:07.250+00:00"
    assert value.isoformat() == "2021-03-04T05:06:07.250+00:00"
    assert repr(value) == "morvane._types.datetime_ms(2021, 3, 4, 5, 6, 7, 250, tzinfo=datetime.timezone.utc)"


@pytest.mark.parametrize("millisecond", [-1, 1000, 1.5])
def test_refuses_milliseconds_out_of_range(millisecond):
    with pytest.raises(ValueError):
        datetime_ms(2021, 3, 4, 5, 6, 7, millisecond, UTC)


def test_constructor_refusals_match_datetime():
    with pytest.raises(ValueError):
        datetime_ms(2021, 2, 29, 0, 0, 0, 1, UTC)


def test_copies_and_pickles_keep_the_type(value):
    for clone in (copy.copy(value), copy.deepcopy(value), pickle.loads(pickle.dumps(value))):
        assert type(clone) is datetime_ms and clone == value and clone.tzinfo == UTC


def test_arithmetic_and_replace_keep_milliseconds(value):
    later = value + timedelta(seconds=1)
    assert type(later) is datetime_ms and later.millisecond == 250 and later.second == 8
    assert type(timedelta(milliseconds=5) + value) is datetime_ms
    assert (value - timedelta(milliseconds=250)).millisecond == 0
    assert value - datetime(2021, 3, 4, 5, 6, 7, tzinfo=UTC) == timedelta(milliseconds=250)
    assert value.replace(millisecond=5).microsecond == 5000
    assert value.replace(second=9) == datetime(2021, 3, 4, 5, 6, 9, 250000, UTC)
    # A value that is no longer a whole millisecond is a plain datetime.
    odd = value + timedelta(microseconds=1)
    assert type(odd) is datetime and odd.microsecond == 250001
    shifted = value.astimezone(timezone(timedelta(hours=2)))
    assert type(shifted) is datetime_ms and shifted.hour == 7 and shifted.millisecond == 250


def test_alternate_constructors():
    parsed = datetime_ms.fromisoformat("2021-03-04T05:06:07.250+00:00")
    assert type(parsed) is datetime_ms and parsed.millisecond == 250
    assert type(datetime_ms.fromisoformat("2021-03-04T05:06:07.250001")) is datetime


# The extension's type against the same behaviour written as a Python class:
# every operation gives the same result, of the corresponding type.

def described(result, cls):
    """A result with the class under test named the same on both sides."""
    if isinstance(result, tuple):
        return tuple(described(item, cls) for item in result)
    if isinstance(result, type):
        return "the class" if result is cls else result
    if isinstance(result, datetime):
        kind = "the class" if type(result) is cls else "a subclass" if isinstance(result, cls) else type(result)
        text = repr(result).replace(f"{type(result).__module__}.{type(result).__qualname__}", "")
        return kind, text, str(result), result.fold, result.tzinfo
    if isinstance(result, str):
        return result.replace(f"{cls.__module__}.{cls.__qualname__}", "the class")
    return result


def outcome(operation, cls, *args):
    try:
        return "gives", described(operation(cls, *args), cls)
    except Exception as error:
        # A refused call's TypeError is worded by the argument parser of each
        # side; the other errors are the same to the letter.
        return "raises", type(error), None if type(error) is TypeError else error.args


CONSTRUCTIONS = {
    "date only": lambda cls: cls(2021, 3, 4),
    "all fields": lambda cls: cls(2021, 3, 4, 5, 6, 7, 250, UTC, fold=1),
    "keywords": lambda cls: cls(year=2021, month=3, day=4, millisecond=9, tzinfo=timezone(timedelta(hours=1))),
    "bool millisecond": lambda cls: cls(2021, 3, 4, millisecond=True),
    "edges": lambda cls: (cls(1, 1, 1, 0, 0, 0, 1), cls(9999, 12, 31, 23, 59, 59, 999, UTC)),
    "millisecond -1": lambda cls: cls(2021, 3, 4, 5, 6, 7, -1),
    "millisecond 1000": lambda cls: cls(2021, 3, 4, 5, 6, 7, 1000),
    "millisecond float": lambda cls: cls(2021, 3, 4, 5, 6, 7, 1.5),
    "millisecond text": lambda cls: cls(2021, 3, 4, 5, 6, 7, "1"),
    "millisecond huge": lambda cls: cls(2021, 3, 4, 5, 6, 7, 10 ** 30),
    "February 29": lambda cls: cls(2021, 2, 29, 0, 0, 0, 1, UTC),
    "hour 24": lambda cls: cls(2021, 3, 4, 24),
    "tz not a tzinfo": lambda cls: cls(2021, 3, 4, tzinfo=1),
    "fold 2": lambda cls: cls(2021, 3, 4, fold=2),
    "text year": lambda cls: cls("2021", 3, 4),
    "too few": lambda cls: cls(2021, 3),
    "too many": lambda cls: cls(2021, 3, 4, 5, 6, 7, 8, None, 9),
    "unknown keyword": lambda cls: cls(2021, 3, 4, bogus=1),
    "fromisoformat": lambda cls: cls.fromisoformat("2021-03-04T05:06:07.250+00:00"),
    "fromisoformat odd": lambda cls: cls.fromisoformat("2021-03-04T05:06:07.250001"),
    "fromisoformat bad": lambda cls: cls.fromisoformat("bogus"),
    "combine": lambda cls: cls.combine(date(2021, 3, 4), time(5, 6, 7, 250000), tzinfo=UTC),
    "fromtimestamp": lambda cls: (cls.fromtimestamp(1.25, UTC), cls.fromtimestamp(1.0, tz=UTC)),
    "utcfromtimestamp": lambda cls: cls.utcfromtimestamp(1.5),
    "fromordinal": lambda cls: cls.fromordinal(738000),
    "strptime": lambda cls: cls.strptime("2021-03-04 05:06:07.250", "%Y-%m-%d %H:%M:%S.%f"),
    "fromisocalendar": lambda cls: cls.fromisocalendar(2021, 5, 3),
    "now": lambda cls: tuple(isinstance(made, datetime) for made in (cls.now(UTC), cls.utcnow(), cls.today())),
}


# utcnow and utcfromtimestamp are deprecated from CPython 3.12 on, still there.
@pytest.mark.filterwarnings("ignore:datetime.datetime.utc:DeprecationWarning")
@pytest.mark.parametrize("construct", CONSTRUCTIONS.values(), ids=CONSTRUCTIONS.keys())
def test_construction_matches_the_python_class(construct):
    assert outcome(construct, datetime_ms) == outcome(construct, reference.datetime_ms)


VALUES = [
    (2021, 3, 4, 5, 6, 7, 250, UTC),
    (2021, 3, 4, 5, 6, 7, 0),
    (1, 1, 1, 0, 0, 0, 1, None),
    (9999, 12, 31, 23, 59, 59, 999, timezone(timedelta(hours=-5, minutes=-30))),
]

OPERATIONS = {
    "repr and str": lambda v: (repr(v), str(v)),
    "isoformat": lambda v: (v.isoformat(), v.isoformat(" "), v.isoformat(timespec="seconds"),
                            v.isoformat(sep="_", timespec="microseconds")),
    "isoformat bad timespec": lambda v: v.isoformat(timespec="bogus"),
    "isoformat too many": lambda v: v.isoformat("T", "seconds", 1),
    "fields": lambda v: (v.millisecond, v.microsecond, v.year, v.timetuple(), v.utcoffset()),
    "plus a second": lambda v: v + timedelta(seconds=-1),
    "plus a microsecond": lambda v: v + timedelta(microseconds=1),
    "delta plus": lambda v: timedelta(milliseconds=7) + v,
    "minus a delta": lambda v: v - timedelta(milliseconds=1),
    "minus a datetime": lambda v: v - datetime(2000, 1, 1, tzinfo=v.tzinfo),
    "datetime minus": lambda v: datetime(2000, 1, 1, tzinfo=v.tzinfo) - v,
    "minus itself": lambda v: v - v,
    "minus naive": lambda v: v - datetime(2000, 1, 1),
    "plus a number": lambda v: v + 1,
    "number minus": lambda v: 1 - v,
    "delta minus": lambda v: timedelta(1) - v,
    "plus itself": lambda v: v + v,
    "overflow": lambda v: v + timedelta(days=5000 * 365),
    "replace millisecond": lambda v: v.replace(millisecond=5),
    "replace second": lambda v: v.replace(second=9),
    "replace microsecond": lambda v: v.replace(microsecond=1),
    "replace both": lambda v: v.replace(microsecond=1, millisecond=2),
    "replace positional": lambda v: v.replace(2000, 2),
    "replace tzinfo": lambda v: v.replace(tzinfo=None),
    "replace fold": lambda v: v.replace(fold=1),
    "replace bad millisecond": lambda v: v.replace(millisecond=1.5),
    "replace bad field": lambda v: v.replace(month=13),
    "astimezone": lambda v: (v.astimezone(timezone(timedelta(hours=2))), v.astimezone(tz=UTC)),
    "astimezone bad": lambda v: v.astimezone(1),
    "compare and hash": lambda v: (v == v._plain(), hash(v) == hash(v._plain()), v < v + timedelta(1), v != 0),
    "plain": lambda v: v._plain(),
    "from_datetime": lambda v: (type(v)._from_datetime(v._plain()), type(v)._from_datetime(3)),
    "pickle and copies": lambda v: (pickle.loads(pickle.dumps(v)), pickle.loads(pickle.dumps(v, 0)),
                                    copy.copy(v), copy.deepcopy(v)),
    "reduce": lambda v: v.__reduce_ex__(2),
}


@pytest.mark.parametrize("fields", VALUES, ids=str)
@pytest.mark.parametrize("operation", OPERATIONS.values(), ids=OPERATIONS.keys())
def test_operations_match_the_python_class(operation, fields):
    def run(cls):
        return operation(cls(*fields))
    assert outcome(run, datetime_ms) == outcome(run, reference.datetime_ms)


@pytest.mark.parametrize("operation", OPERATIONS.values(), ids=OPERATIONS.keys())
def test_a_subclass_keeps_its_type_as_the_python_class_does(operation):
    def run(cls):
        class Sub(cls):
            __slots__ = ()
        value = Sub(2021, 3, 4, 5, 6, 7, 250, UTC)
        if operation in (OPERATIONS["pickle and copies"], OPERATIONS["reduce"]):
            return type(value.__reduce_ex__(2)[0]) is type, value.__reduce_ex__(2)[1]
        return operation(value)
    assert outcome(run, datetime_ms) == outcome(run, reference.datetime_ms)


def test_the_type_is_published_under_its_own_name():
    assert (datetime_ms.__module__, datetime_ms.__qualname__) == ("morvane._types", "datetime_ms")
    assert datetime_ms.__doc__.startswith("A datetime that carries milliseconds.")
    assert pickle.loads(pickle.dumps(datetime_ms)) is datetime_ms
    assert not hasattr(datetime_ms(2021, 3, 4), "__dict__")
