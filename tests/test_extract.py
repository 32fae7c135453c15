"""extract_between and apply_match: the documented rules, and a slow
byte-by-byte reference over random inputs."""
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _morvane as m
import reference


def reference_extract(data: bytes, start: str, end: str) -> list:
    return [value.decode() for value in reference.extract_values(data, start.encode(), end.encode())]


@pytest.mark.parametrize(
    "data, start, end, values",
    [
        (b"[[x]][[y]]", "[[", "]]", ["x", "y"]),
        (b"k=1;k=2;", "k=", ";", ["1", "2"]),
        (b"k=;x;", "k=", ";", [";x"]),            # the value's first byte is never the end
        (b"[[]]", "[[", "]]", ["]"]),
        (b"aaa", "a", ";", ["aa", "a", ""]),      # overlapping values, empty last value
        (b"k=12", "k=", ";", ["12"]),             # no end mark: to the end of the data
        (b"", "k=", ";", []),
        (b"no start here", "k=", ";", []),
        (b"k=axyzb;", "k=", "xyz", ["a"]),        # only the first byte of end counts
        (b"k=abxq", "k=", "xyz", ["ab"]),
        (b"k=", "k=", ";", [""]),
        (b"k=k=1;", "k=", ";", ["k=1", "1"]),     # a start text inside a value is found again
        (b"a\x00k=1\x00k=2", "k=", "\x00", ["1", "2"]),  # NUL bytes are ordinary bytes
        ("k=été;k=ça;".encode(), "k=", ";", ["été", "ça"]),
        ("k=aé;".encode(), "k=", "é", ["a"]),       # end mark 0xC3, the first byte of é
        ("→x→y".encode(), "→", ";", ["x→y", "y"]),
    ],
)
def test_extract_between_rules(data, start, end, values):
    assert m.extract_between(data, start, end) == values
    assert reference_extract(data, start, end) == values


def test_empty_end_is_index_error_before_anything_else():
    message = r"__n \(which is 0\) >= this->size\(\) \(which is 0\)"
    for start in ("k=", "", "\udc80"):
        with pytest.raises(IndexError, match=message):
            m.extract_between(b"k=\xff", start, "")


def test_empty_start_is_value_error():
    # Every position would match an empty start text, so the search would
    # never move on.
    with pytest.raises(ValueError, match="start must not be empty"):
        m.extract_between(b"abc", "", ";")


def test_invalid_utf8_value_is_unicode_decode_error():
    with pytest.raises(UnicodeDecodeError):
        m.extract_between(b"k=ok;k=\xff\xfe;", "k=", ";")
    # Bytes outside the values need not be UTF-8.
    assert m.extract_between(b"\xff\xfek=1;\xff", "k=", ";") == ["1"]


@pytest.mark.parametrize("start, end", [("\udc80", ";"), ("k=", "\udc80")])
def test_unencodable_start_or_end_is_runtime_error(start, end):
    with pytest.raises(RuntimeError, match="Unable to cast"):
        m.extract_between(b"k=1;", start, end)


@pytest.mark.parametrize(
    "args", [(bytearray(b"k=1"), "k=", ";"), ("k=1", "k=", ";"), (b"k=1", b"k=", ";"), (None, "k=", ";")]
)
def test_extract_between_argument_types(args):
    with pytest.raises(TypeError):
        m.extract_between(*args)


def test_extract_between_large_data():
    record = b"id=12345;name=abc;"
    data = record * 500_000  # 9 MB
    values = m.extract_between(data, "name=", ";")
    assert len(values) == 500_000 and values[0] == "abc" and values[-1] == "abc"
    # One line of millions of bytes without an end mark.
    long_value = b"x" * 5_000_000
    assert m.extract_between(b"k=" + long_value, "k=", ";") == [long_value.decode()]


texts = st.text(alphabet="ab;é\x00", max_size=24)


@settings(max_examples=400, deadline=None)
@given(data=texts, start=st.text(alphabet="ab;é\x00", min_size=1, max_size=3),
       end=st.text(alphabet="ab;é", min_size=1, max_size=2))
def test_extract_between_matches_reference(data, start, end):
    raw = data.encode()
    try:
        expected = reference_extract(raw, start, end)
    except UnicodeDecodeError:
        with pytest.raises(UnicodeDecodeError):
            m.extract_between(raw, start, end)
        return
    assert m.extract_between(raw, start, end) == expected


# ---- apply_match -----------------------------------------------------------

@pytest.mark.parametrize(
    "vec, start, results",
    [
        (["abc", "xyz", ""], "b", [True, False, False]),
        (["abc", "xyz", ""], "", [True, True, False]),   # an empty text never matches
        ([], "b", []),
        ([b"abc", bytearray(b"zbz"), "b"], "b", [True, True, True]),
        (["été", "ete"], "é", [True, False]),
        ([b"a\x00b", b"ab"], "\x00b", [True, False]),
        (["abc"], "abcd", [False]),
    ],
)
def test_apply_match_rules(vec, start, results):
    assert m.apply_match(vec, start) == results


@pytest.mark.parametrize("bad", [5, None, 1.5, ["a"], memoryview(b"a"), "\udc80"])
def test_apply_match_converts_every_item_before_testing(bad):
    # The bad item comes last: no partial result is returned.
    with pytest.raises(RuntimeError, match="Unable to cast"):
        m.apply_match(["abc", "b", bad], "b")


def test_apply_match_argument_types():
    class ListSub(list):
        pass

    assert m.apply_match(ListSub(["ab", "c"]), "a") == [True, False]
    for args in ((("ab",), "a"), ("a", ["ab"]), (["ab"], b"a"), (["ab"], None)):
        with pytest.raises(TypeError):
            m.apply_match(*args)
    with pytest.raises(RuntimeError, match="Unable to cast"):
        m.apply_match(["ab"], "\udc80")


@settings(max_examples=300, deadline=None)
@given(vec=st.lists(st.one_of(texts, st.binary(max_size=8)), max_size=8),
       start=st.text(alphabet="ab;é\x00", max_size=3))
def test_apply_match_matches_reference(vec, start):
    needle = start.encode()
    expected = [len(x) > 0 and needle in (x.encode() if isinstance(x, str) else x) for x in vec]
    assert m.apply_match(vec, start) == expected


@pytest.mark.parametrize("value", [b"x", b"xy", b"plain ascii value", "é".encode(), "ab€".encode(),
                                   b"\x7f\x00\x01", bytes(range(1, 128))])
def test_values_are_their_strict_utf8_decoding(value):
    data = b"k=" + value.replace(b";", b"") + b";k=" + value.replace(b";", b"") + b";"
    expected = value.replace(b";", b"").decode()
    result = m.extract_between(data, "k=", ";")
    assert result[0] == expected and type(result[0]) is str
    assert [v.isascii() for v in result] == [expected.isascii()] * len(result)


def test_an_invalid_utf8_value_raises_unicode_decode_error():
    with pytest.raises(UnicodeDecodeError):
        m.extract_between(b"k=ab\xffcd;", "k=", ";")
