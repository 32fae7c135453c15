"""eval_types / eval_datetimes (many texts in one call) and the short call
path of eval_type / eval_datetime: the same values and the same exceptions as
one eval_type / eval_datetime call per text, however the call is made."""

import gc
import sys
import pathlib
import random

import pytest

import _morvane
import morvane
from morvane import eval_datetime, eval_datetimes, eval_type, eval_types

CORPUS = pathlib.Path(__file__).resolve().parent.parent.parent / "shared" / "corpus"


class Raised:
    def __init__(self, error):
        self.kind, self.message = type(error), str(error)

    def __eq__(self, other):
        return isinstance(other, Raised) and (self.kind, self.message) == (other.kind, other.message)

    def __repr__(self):
        return f"Raised({self.kind.__name__}, {self.message!r})"


def outcome(function, *args, **kwargs):
    try:
        return function(*args, **kwargs)
    except Exception as error:  # noqa: BLE001 - compared between call paths
        return Raised(error)


def same(actual, expected):
    if isinstance(expected, float):
        return type(actual) is float and repr(actual) == repr(expected)
    return type(actual) is type(expected) and actual == expected and (
        getattr(actual, "tzinfo", None) == getattr(expected, "tzinfo", None))


def corpus_cells():
    cells = []
    if CORPUS.is_dir():
        for path in sorted((CORPUS / "csv").iterdir())[:20]:
            for line in path.read_bytes().splitlines()[:300]:
                cells += line.split(b",")
        for path in sorted((CORPUS / "dates").iterdir()):
            cells += path.read_bytes().splitlines()
    return cells


def generated_texts(rng, count):
    alphabet = "0123456789" * 3 + "..--::+ TZe/'\"abfnrtuxAFNT\xe9\x00"
    texts = ["".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 30))) for _ in range(count)]
    texts += ["2021-03-04T05:06:07Z", "2021-03-04 05:06:07.250", "13:55:36", "192.168.0.1", "true", "null",
              "12", "-4294967295", "0.12345678901234567", "c5497366-e676-4b1a-833b-82e1cd7ef47b"]
    return texts


@pytest.fixture(scope="module")
def texts():
    rng = random.Random(5)
    values = generated_texts(rng, 4000) + corpus_cells()
    # The three text kinds, mixed.
    return [rng.choice([v, v.encode() if isinstance(v, str) else v, bytearray(v.encode())
                        if isinstance(v, str) else bytearray(v)]) for v in values]


def evaluable(function, texts):
    """The texts whose single evaluation does not raise."""
    return [t for t in texts if not isinstance(outcome(function, t), Raised)]


@pytest.mark.parametrize("batch, single", [(eval_types, eval_type), (eval_datetimes, eval_datetime)])
def test_batch_equals_one_call_per_item(texts, batch, single):
    items = evaluable(single, texts)
    assert len(items) > 3000
    expected = [single(t) for t in items]
    for source in (items, tuple(items), iter(items), (t for t in items)):
        actual = batch(source)
        assert type(actual) is list and len(actual) == len(expected)
        wrong = [(t, a, e) for t, a, e in zip(items, actual, expected) if not same(a, e)]
        assert not wrong, wrong[:5]


@pytest.mark.parametrize("batch, single", [(eval_types, eval_type), (eval_datetimes, eval_datetime)])
def test_first_raising_item_ends_the_batch_with_its_exception(texts, batch, single):
    failing = [t for t in texts if isinstance(outcome(single, t), Raised)]
    if single is eval_type:
        failing += [".e-5", "1.0e-99999", "1.5abcdefghijklme-3", "9" * 5000, b"\xff\xfe"]
    else:
        failing += [b"\xff\xfe"]
    assert failing
    for bad in failing:
        expected = outcome(single, bad)
        assert outcome(batch, ["1", "2021-03-04", bad, b"\xff\xfe", 12]) == expected
        assert outcome(batch, iter(["x", bad])) == expected


@pytest.mark.parametrize("batch", [eval_types, eval_datetimes])
@pytest.mark.parametrize("item, index, words", [
    (None, 0, "NoneType"), (12, 1, "int"), (memoryview(b"1"), 2, "memoryview"), (["1"], 1, "list"),
    ("\ud800", 1, "cannot be encoded"),
])
def test_item_of_another_type_raises_type_error_naming_its_index(batch, item, index, words):
    items = ["1", "2021-03-04"][:index] + [item, "3"]
    with pytest.raises(TypeError) as error:
        batch(items)
    assert f"item {index}" in str(error.value) and words in str(error.value)
    assert batch.__name__ in str(error.value)


@pytest.mark.parametrize("batch", [eval_types, eval_datetimes])
def test_batch_arguments(batch):
    assert batch([]) == [] and batch(iter(())) == []
    assert batch(x for x in ["2021-03-04"]) == [eval_datetime("2021-03-04")]
    for refused in (lambda: batch(12), lambda: batch(), lambda: batch(None), lambda: batch([], [])):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            refused()
    assert batch(values=["12"])[0] in (12, "12")
    # Published by the package under the name it carries; private in the extension.
    assert batch.__module__ == "_morvane"
    assert getattr(morvane, batch.__name__) is getattr(_morvane, "_" + batch.__name__)


def test_batch_signatures():
    assert eval_types.__doc__.splitlines()[0] == "eval_types(values: Iterable) -> list"
    assert eval_datetimes.__doc__.splitlines()[0] == "eval_datetimes(values: Iterable) -> list"


def test_a_generator_that_raises_ends_the_batch_with_its_error():
    def values():
        yield "1"
        raise KeyError("from the generator")
    with pytest.raises(KeyError, match="from the generator"):
        eval_types(values())


# ---------------------------------------------------------------------------
# The short call path of eval_type / eval_datetime (one positional text)
# against the general one (a keyword argument), on the same texts.

@pytest.mark.parametrize("function", [eval_type, eval_datetime])
def test_positional_and_keyword_calls_agree(texts, function):
    extra = [".e-5", "1.0e-99999", "1.5abcdefghijklme-3", "9" * 5000, b"\xff\xfe", b"\xe9", "\xe9"]
    for text in texts[:3000] + extra:
        positional, keyword = outcome(function, text), outcome(function, value=text)
        assert same(positional, keyword) if not isinstance(keyword, Raised) else positional == keyword, text


class Text(str):
    pass


class Data(bytes):
    pass


@pytest.mark.parametrize("function", [eval_type, eval_datetime])
def test_subclasses_of_the_text_types_are_texts(function):
    assert same(function(Text("2021-03-04")), function("2021-03-04"))
    assert same(function(Data(b"2021-03-04")), function("2021-03-04"))


@pytest.mark.parametrize("function", [eval_type, eval_datetime])
def test_the_function_objects_look_like_the_other_functions(function):
    other = _morvane.eval_csv
    assert type(function) is type(other)
    assert type(function.__self__) is type(other.__self__)
    assert function.__qualname__ == other.__qualname__.replace("eval_csv", function.__name__)
    assert function.__text_signature__ is None is other.__text_signature__


def test_collections_during_a_batch_keep_every_result():
    def values():
        for i in range(3000):
            if i % 500 == 0:
                gc.collect()
            yield f"2021-03-04 05:06:07.{i % 1000:03d}" if i % 2 else "192.168.0.1"
    results = eval_types(values())
    assert gc.is_tracked(results)
    assert results == [eval_type(f"2021-03-04 05:06:07.{i % 1000:03d}" if i % 2 else "192.168.0.1")
                       for i in range(3000)]
    cycle = eval_datetimes(["2021-03-04"])
    cycle.append(cycle)
    del cycle
    assert gc.collect() >= 1


class ChangesWhenCollected:
    """Cyclic garbage whose finalizer, run by a collection, leaves the same
    garbage again with one step less; the last step changes a list. With a
    collection at nearly every allocation, the change falls in the middle of
    a batch."""

    def __init__(self, steps, change):
        self.steps, self.change, self.itself = steps, change, self

    def __del__(self):
        if self.steps:
            ChangesWhenCollected(self.steps - 1, self.change)
        else:
            self.change()


# From CPython 3.12 on, a collection that an allocation calls for waits for
# the interpreter loop, so none can run (and no finalizer can change the
# source) while the batch runs in C.
@pytest.mark.skipif(sys.version_info >= (3, 12), reason="collections wait for the interpreter loop")
@pytest.mark.parametrize("change, final_size", [
    (lambda texts: texts.__delitem__(slice(10, None)), 10),
    (lambda texts: texts.extend(["192.168.0.1"] * 50), 150),
])
def test_a_source_list_changed_by_a_collection_during_the_batch(change, final_size):
    # Addresses are instances of classes defined in Python: each one made is
    # an allocation the collector counts.
    texts = ["192.168.0.1"] * 100
    seen = []
    ChangesWhenCollected(20, lambda: (seen.append(len(texts)), change(texts)))
    threshold = gc.get_threshold()
    gc.set_threshold(1)
    try:
        results = eval_types(texts)
    finally:
        gc.set_threshold(*threshold)
    assert seen == [100] and len(texts) == final_size
    assert gc.is_tracked(results)
    expected = eval_type(texts[0])
    assert all(same(value, expected) for value in results)
    # Shrunk: the items evaluated before the change are kept and the places
    # reserved for the others are gone; grown: the new items follow.
    if final_size < 100:
        assert final_size < len(results) < 100
    else:
        assert len(results) == final_size
    assert repr(results).count("IPv4Address(") == len(results)
