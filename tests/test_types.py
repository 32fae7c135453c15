"""datetime_ms: a datetime built from milliseconds that shows them."""

import copy
import pickle
from datetime import datetime, timedelta, timezone

import pytest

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
