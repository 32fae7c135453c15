"""profile_csv against eval_csv and eval_type: the same rules, counted instead of listed."""

import _thread
import decimal
import gc
import io
import os
import random
import sys
import threading
import time
from collections import Counter

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _morvane
import morvane
from morvane import _profile
from sources import Unseekable


def class_name(cls):
    if cls.__module__ == "builtins":
        return cls.__qualname__
    return f"{cls.__module__}.{cls.__qualname__}"


def outcome(cell: bytes) -> str:
    """The class name of eval_type's value for the cell, or the name of what it raises."""
    try:
        return class_name(type(morvane.eval_type(cell)))
    except Exception as exc:  # noqa: BLE001 - the name is the outcome
        return type(exc).__name__


def assert_same_as_eval_csv(data: bytes, profile, expected) -> None:
    """The contract: same shape and counts wherever eval_csv gives a dict."""
    assert profile is not None
    assert profile["content_length"] == expected["content_length"]
    assert profile["line_separator"] == expected["line_seperator"]
    assert profile["line_count"] == expected["line_count"]
    assert profile["column_separator"] == expected["column_seperator"]
    assert profile["column_count"] == expected["column_count"]
    header = any(entry["name"] is not None for entry in expected["schema"])
    assert profile["header"] == header
    assert len(profile["columns"]) == len(expected["schema"])
    for column, entry in zip(profile["columns"], expected["schema"]):
        types = entry["types"]
        assert column["name"] == entry["name"]
        assert column["position"] == entry["position"]
        assert column["counts"] == dict(Counter(class_name(t) for t in types if t is not None))
        assert column["missing"] == types.count(None)
        assert column["errors"] == {}
        # The first line of each class: its first index among the data lines.
        firsts = {}
        for index, cls in enumerate(types):
            if cls is not None:
                firsts.setdefault(class_name(cls), index + 1 + (1 if header else 0))
        assert column["first_line"] == firsts


def eval_csv_or_error(data: bytes):
    try:
        return morvane.eval_csv(data), None
    except Exception as exc:  # noqa: BLE001
        return None, exc


def corpus_files(corpus):
    return sorted(p for p in (corpus / "csv").iterdir() if p.is_file())


@pytest.fixture
def small_chunks(monkeypatch):
    """Chunks of a few hundred bytes, so that files are read and cut in many pieces."""
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 257)
    monkeypatch.setattr(_profile, "FILE_PIECE_BYTES", 257)
    monkeypatch.setattr(_profile, "STREAM_MEMORY_BYTES", 100)


# ---------------------------------------------------------------- the corpus


def test_corpus_agrees_with_eval_csv_for_every_source_kind(corpus, small_chunks):
    checked = 0
    for path in corpus_files(corpus):
        data = path.read_bytes()
        expected, error = eval_csv_or_error(data)
        try:
            by_bytes = morvane.profile_csv(data, threads=2)
        except UnicodeDecodeError:
            assert isinstance(error, RuntimeError), path.name  # a first line that is not UTF-8
            continue
        by_path = morvane.profile_csv(path, threads=1)
        with open(path, "rb") as file:
            by_file = morvane.profile_csv(file, threads=3)
        by_chunks = morvane.profile_csv(io.BytesIO(data), threads=2)  # read through the object, chunk by chunk
        assert by_path == by_bytes == by_file == by_chunks, path.name
        if data[:3] == b"\xef\xbb\xbf":
            assert by_bytes["bom"]
            continue  # the only intended difference: eval_csv keeps the mark
        if expected is None and error is None:
            assert by_bytes is None
            continue
        if error is not None:
            # Errors of single cells are counted; nothing else may make eval_csv fail here.
            assert sum(sum(c["errors"].values()) for c in by_bytes["columns"]) > 0, path.name
            continue
        assert_same_as_eval_csv(data, by_bytes, expected)
        checked += 1
    assert checked > 20


def test_a_stream_that_cannot_seek_is_profiled_like_the_file(corpus, small_chunks):
    def profile_or_error(source):
        try:
            return morvane.profile_csv(source)
        except UnicodeDecodeError as exc:
            return str(exc)

    for path in corpus_files(corpus)[:8]:
        data = path.read_bytes()
        assert profile_or_error(io.BufferedReader(Unseekable(data))) == profile_or_error(data)


# ---------------------------------------------------------------- generated text

CELLS = st.sampled_from([
    "", "1", "-42", "007", "4294967295", "3.25", ".5", "5.", "0.12345678901234567", "1.0e-99999", ".e-5",
    "1.5abcdefghijklme-3", "true", "FALSE", "null", "NA", "x", "abc", "first name", "'a,b'", '"q;r"', "'",
    "2021-03-04", "12:30:00", "2021-03-04T05:06:07.123Z", "192.168.0.1", "FE80:0:0:0:0:0:0:1",
    "123e4567-e89b-12d3-a456-426614174000", "a\rb", "é", "id", "name",
    # Classes only the interpreter tells, for eval_csv (which builds them) and the profile alike.
    "1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5", "1.5e-999999999999999999", "1.5e-9999999999999999999",
    "7" * 700,
])
SEPARATORS = st.sampled_from([",", ";", "\t", "|", "\b"])
BREAKS = st.sampled_from(["\n", "\r\n", "\r"])


@st.composite
def csv_texts(draw):
    separator, line_break = draw(SEPARATORS), draw(BREAKS)
    lines = draw(st.lists(st.lists(CELLS, min_size=1, max_size=5).map(separator.join), min_size=1, max_size=12))
    text = line_break.join(lines)
    if draw(st.booleans()):
        text += line_break
    return text.encode("utf-8")


@settings(max_examples=300, deadline=None)
@given(csv_texts(), st.integers(1, 3))
def test_generated_text_agrees_with_eval_csv_cell_by_cell(data, threads):
    expected, error = eval_csv_or_error(data)
    profile = morvane.profile_csv(data, threads=threads)
    if expected is None and error is None:
        assert profile is None
    elif error is None:
        assert_same_as_eval_csv(data, profile, expected)
    else:
        # eval_csv stops at the first cell that raises, which may also be a
        # cell of the first line split with a candidate it then drops.
        errors = Counter()
        for column in profile["columns"]:
            errors.update(column["errors"])
        first_line = data.replace(b"\r", b"\n").split(b"\n")[0]
        candidate_cells = [cell for sep in b",;\t|\b" for cell in first_line.split(bytes([sep]))]
        assert type(error).__name__ in errors or type(error).__name__ in map(outcome, candidate_cells)


@settings(max_examples=100, deadline=None)
@given(st.binary(max_size=200))
def test_any_bytes_profile_or_refuse_the_first_line(data):
    expected, error = eval_csv_or_error(data)
    try:
        profile = morvane.profile_csv(data, threads=2)
    except UnicodeDecodeError:
        assert isinstance(error, RuntimeError)  # eval_csv's refusal of a first line that is not UTF-8
        return
    if expected is not None and not data.startswith(b"\xef\xbb\xbf"):
        assert_same_as_eval_csv(data, profile, expected)


# ---------------------------------------------------------------- cells that raise


RAISING_CELLS = [
    "1" * 4301,                         # int() above the digit limit
    "-" + "9" * 5000,
    "1.0e-99999", "2.5e-320", "1e" + "9" * 3 + ".5",  # "stod" out of range, subnormal
    ".e-5", "-.e-7",                    # "stod" without a number
    "1.5abcdefghijklme-3",              # Decimal refuses
    "1.5__e-3000000000000000000000000000",
    "1.5e-9999999999999999999",         # exponents at the decimal module's limits
    "1.5e-999999999999999999",
    "12345678901234.5e-3", "1_0.5_e-3_", "1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5",
    "1.5 e-33333333333333",
]


@pytest.mark.parametrize("cell", RAISING_CELLS)
def test_each_cell_counts_as_eval_type_decides_it(cell):
    data = ("h\nx\n" + cell + "\n").encode("utf-8")
    profile = morvane.profile_csv(data)
    column = profile["columns"][0]
    name = outcome(cell.encode("utf-8"))
    assert Counter({**column["counts"], **column["errors"]}) == Counter(["str", name])
    assert column["first_line"][name] == (2 if name == "str" else 3)


def test_columns_of_dates_count_as_eval_type_decides_each_cell():
    """Runs of one layout, with fields in and out of range, and a few bytes changed."""
    rng = random.Random(5)
    layouts = [
        "{y:04d}-{m:02d}-{d:02d}", "{y:04d}-{m:02d}-{d:02d} {h:02d}:{i:02d}:{s:02d}", "{d:02d}/{m:02d}/{y:04d}",
        "{y:04d}-{m:02d}-{d:02d}T{h:02d}:{i:02d}:{s:02d}.{f:03d}Z", "{h:02d}:{i:02d}:{s:02d}.{f:03d}",
    ]
    cells = []
    for _ in range(60):
        layout = rng.choice(layouts)
        for _ in range(50):
            cell = layout.format(y=rng.randrange(3000), m=rng.randrange(14), d=rng.randrange(33), h=rng.randrange(26),
                                 i=rng.randrange(61), s=rng.randrange(61), f=rng.choice([0, rng.randrange(1000)]))
            if rng.random() < 0.05:
                at = rng.randrange(len(cell))
                cell = cell[:at] + rng.choice("0.:-/ Tx") + cell[at + 1:]
            cells.append(cell)
    data = ("when,also\n" + "".join(f"{cell},{cell[::-1]}\n" for cell in cells)).encode()
    profile = morvane.profile_csv(data, threads=1)
    for column, texts in zip(profile["columns"], [cells, [cell[::-1] for cell in cells]]):
        expected = Counter(outcome(text.encode()) for text in texts)
        assert {**column["counts"], **column["errors"]} == dict(expected)


def test_a_cell_that_is_not_utf8_is_counted_and_the_scan_goes_on():
    data = b"a,b\n1,\xff\xfe text\n2,ok\n"
    profile = morvane.profile_csv(data)
    assert profile["columns"][1]["errors"] == {"UnicodeDecodeError": 1}
    assert profile["columns"][1]["counts"] == {"str": 1}
    assert profile["columns"][0]["counts"] == {"int": 2}


def test_a_first_line_that_is_not_utf8_raises_with_its_byte_offset():
    with pytest.raises(UnicodeDecodeError, match="byte offset 9"):
        morvane.profile_csv(b"# note\nab\xffc,d\n1,2\n", comment="#")


def test_the_digit_limit_follows_the_interpreter(monkeypatch):
    if not hasattr(sys, "set_int_max_str_digits"):
        pytest.skip("this interpreter has no digit limit")
    cell = "7" * 5000
    old = sys.get_int_max_str_digits()
    try:
        sys.set_int_max_str_digits(0)
        assert morvane.profile_csv(f"h\n{cell}\n".encode())["columns"][0]["counts"] == {"int": 1}
        sys.set_int_max_str_digits(6000)
        assert morvane.profile_csv(f"h\n{cell}\n".encode())["columns"][0]["counts"] == {"int": 1}
    finally:
        sys.set_int_max_str_digits(old)
    assert morvane.profile_csv(f"h\n{cell}\n".encode())["columns"][0]["errors"] == {"ValueError": 1}


def test_the_decimal_forms_agree_with_the_decimal_module():
    texts = [f"{mantissa}e-{exponent}" for mantissa in ("1.5", "1._5", "12345678901234567.5", "1.5x", "-.5", "1.")
             for exponent in ("3", "_3", "", "3_", "12345678901234567", "123456789012345678901", "0" * 30 + "7")]
    for text in texts:
        padded = text if len(text) > 18 else text.replace("e-", "0" * (19 - len(text)) + "e-", 1)
        if "." not in padded:
            continue
        expected = outcome(padded.encode())
        try:
            decimal.Decimal(padded)
        except decimal.InvalidOperation:
            assert expected in ("InvalidOperation", "float", "ValueError", "IndexError", "str")
        column = morvane.profile_csv(f"h\n{padded}\n".encode())["columns"][0]
        assert {**column["counts"], **column["errors"]} == {expected: 1}, padded


# ---------------------------------------------------------------- options


def test_a_byte_order_mark_is_removed_and_reported():
    plain = b"a,b\n1,x\n"
    with_mark = morvane.profile_csv(b"\xef\xbb\xbf" + plain)
    without = morvane.profile_csv(plain)
    assert with_mark["bom"] and not without["bom"]
    assert with_mark["columns"] == without["columns"]
    assert with_mark["content_length"] == len(plain) + 3
    assert morvane.eval_csv(b"\xef\xbb\xbf" + plain)["schema"][0]["name"] == "\ufeffa"


def test_max_bytes_inspects_whole_lines_only():
    data = b"a,b\n1,2\n3,4\n5,6\n"
    profile = morvane.profile_csv(data, max_bytes=13)
    assert profile["truncated"] and profile["content_length"] == 12
    assert profile["line_count"] == 3
    assert profile["columns"][0]["counts"] == {"int": 2}
    assert morvane.profile_csv(data, max_bytes=len(data))["truncated"] is False
    with pytest.raises(ValueError, match="no whole line"):
        morvane.profile_csv(data, max_bytes=2)


@pytest.mark.parametrize("data", [
    b"a\nb\nc\r\n",                    # the whole input's separator is CRLF, its first bytes' LF
    b"x;y\r\n1;2\r\n3;4\n5;6\r\n",
    b"h\r1\r2\n3\r\n4\r",
    b"\xef\xbb\xbfid,n\r\n1,2\r\n3,4\r\n",
])
def test_max_bytes_profiles_the_first_bytes_cut_at_their_last_line_break(data, small_chunks, tmp_path):
    path = tmp_path / "cut.csv"
    path.write_bytes(data)
    start = 3 if data.startswith(b"\xef\xbb\xbf") else 0
    for max_bytes in range(1, len(data) - start):
        inspected = data[start:start + max_bytes]
        cut = max(inspected.rfind(b"\r"), inspected.rfind(b"\n")) + 1
        if cut == 0:
            with pytest.raises(ValueError, match="no whole line"):
                morvane.profile_csv(data, max_bytes=max_bytes)
            continue
        expected = morvane.profile_csv(data[:start + cut])
        for source in (data, path, io.BytesIO(data)):
            profile = morvane.profile_csv(source, max_bytes=max_bytes)
            assert profile["truncated"] and profile["content_length"] == start + cut
            assert {**profile, "truncated": False} == expected, (max_bytes, source)


@pytest.mark.parametrize("header, expected_names, expected_counts", [
    (None, ["a", "b"], {"int": 1}),
    (True, ["a", "b"], {"int": 1}),
    (False, [None, None], {"str": 1, "int": 1}),
])
def test_header_can_be_forced(header, expected_names, expected_counts):
    profile = morvane.profile_csv(b"a,b\n1,2\n", header=header)
    assert [c["name"] for c in profile["columns"]] == expected_names
    assert profile["columns"][0]["counts"] == expected_counts
    forced = morvane.profile_csv(b"1,2\n3,4\n", header=True)
    assert [c["name"] for c in forced["columns"]] == ["1", "2"] and forced["line_count"] == 2


def test_skipped_and_comment_lines_come_before_the_separator_choice():
    data = b"title line; with; semicolons\n# a comment\nx,y\n1,2\n# another\n3,4\n"
    profile = morvane.profile_csv(data, skip_lines=1, comment="#")
    assert profile["column_separator"] == "," and profile["header"]
    assert profile["skipped_lines"] == 1 and profile["comment_lines"] == 2
    assert profile["line_count"] == 3
    assert profile["columns"][0]["counts"] == {"int": 2}
    assert profile["columns"][0]["first_line"] == {"int": 4}  # line numbers of the input
    assert morvane.profile_csv(b"# only\n# comments\n", comment="#") is None


def test_empty_inputs_give_none(tmp_path):
    empty = tmp_path / "empty.csv"
    empty.write_bytes(b"")
    assert morvane.profile_csv(b"") is None
    assert morvane.profile_csv(empty) is None
    assert morvane.profile_csv(io.BytesIO(b"")) is None


def test_a_str_is_a_path(tmp_path):
    path = tmp_path / "p.csv"
    path.write_bytes(b"a\n1\n")
    assert morvane.profile_csv(str(path)) == morvane.profile_csv(b"a\n1\n")
    with pytest.raises(FileNotFoundError):
        morvane.profile_csv("a,b\n1,2\n")


# ---------------------------------------------------------------- threads, progress, interruption


def mixed_lines(count: int) -> bytes:
    line = b"12,3.25,2021-03-04,hello,192.168.0.1,true,,0.12345678901234567\n"
    return b"a,b,c,d,e,f,g,h\n" + line * count


def test_threads_and_chunks_give_the_same_profile(tmp_path, monkeypatch):
    data = mixed_lines(20000) + b"1.0e-99999,x\n" + mixed_lines(100)[16:]
    path = tmp_path / "m.csv"
    path.write_bytes(data)
    one = morvane.profile_csv(data, threads=1)
    assert one["columns"][0]["first_line"] == {"int": 2, "IndexError": 20002}
    assert morvane.profile_csv(data, threads=4) == one
    assert morvane.profile_csv(data) == one  # one worker per core
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 4096)
    monkeypatch.setattr(_profile, "FILE_PIECE_BYTES", 4096)
    assert morvane.profile_csv(path, threads=2) == one
    assert morvane.profile_csv(path) == one


# Cells of every kind the scan has a shortcut or a per-column memory for,
# chosen at random per line, so that the pieces the workers take start in
# the middle of runs of each kind.
POOLS = [
    [b"7", b"-42", b"123456789012", b"0", b"3.25", b"-0.5", b"0.12345678901234567"],
    [b"2021-03-04", b"1999-12-31", b"2021-03-04 05:06:07", b"2021-03-04T05:06:07.123+01:00", b"NULL", b""],
    [b"192.168.0.1", b"10.0.0.255", b"255.255.255.255", b"256.1.1.1", b"hello"],
    [b"123e4567-e89b-12d3-a456-426614174000", b"00000000-0000-4000-8000-000000000000", b"true", b"x"],
    [b"hello", b"Z\xc3\xbcrich", b"hello world", b"n/a", b"\xff\xfe", b"1.0e-99999", b"False"],
]


@pytest.fixture(scope="module")
def several_mb_of_mixed_cells(tmp_path_factory):
    """Some 6 MB of lines (over ten pieces for the workers), its file, and each
    column's outcomes counted as eval_type decides them."""
    rng = random.Random(11)
    columns = [rng.choices(pool, k=100000) for pool in POOLS]
    names = {cell: outcome(cell) for pool in POOLS for cell in pool}
    expected = [Counter(names[cell] for cell in column) for column in columns]
    data = b"a,b,c,d,e\n" + b"\n".join(b",".join(row) for row in zip(*columns)) + b"\n"
    path = tmp_path_factory.mktemp("threads") / "mixed.csv"
    path.write_bytes(data)
    return data, path, expected, morvane.profile_csv(data, threads=1)


@pytest.mark.parametrize("threads", range(1, 9))
def test_every_thread_count_gives_the_same_profile(several_mb_of_mixed_cells, threads):
    data, path, expected, one_thread = several_mb_of_mixed_cells
    assert len(data) > 5_000_000
    profile = morvane.profile_csv(data, threads=threads)
    assert profile["line_count"] == 100001
    assert [Counter({**column["counts"], **column["errors"]}) for column in profile["columns"]] == expected
    assert profile == one_thread
    assert morvane.profile_csv(path, threads=threads) == one_thread


def test_progress_is_called_from_the_calling_thread_at_most_ten_times_a_second():
    data = mixed_lines(400000)  # about 26 MB
    calls = []
    caller = threading.get_ident()
    morvane.profile_csv(data, threads=1,
                        progress=lambda done, total: calls.append((time.monotonic(), done, total,
                                                                   threading.get_ident())))
    assert all(total == len(data) for _, _, total, _ in calls)
    assert all(ident == caller for *_, ident in calls)
    assert [done for _, done, _, _ in calls] == sorted(done for _, done, _, _ in calls)
    assert calls[-1][1:3] == (len(data), len(data))
    gaps = [b[0] - a[0] for a, b in zip(calls, calls[1:-1])]
    assert all(gap >= 0.09 for gap in gaps)  # 0.1 s apart, give or take the call itself; the last comes at the end


def test_progress_of_every_source_ends_with_the_total_counted_from_the_first_byte(tmp_path, small_chunks):
    data = b"# note\n" + mixed_lines(300)
    path = tmp_path / "p.csv"
    path.write_bytes(data)

    with open(path, "rb") as plain, io.BufferedReader(io.FileIO(path)) as other:
        sources = [data, bytearray(data), path, plain, io.BytesIO(data), io.BufferedReader(Unseekable(data)), other]
        for source in sources:
            calls = []
            morvane.profile_csv(source, comment="#", threads=2,
                                progress=lambda done, total: calls.append((done, total)))
            assert calls[-1] == (len(data), len(data)), source
            assert all(0 <= done <= total == len(data) for done, total in calls)
    empty = []
    assert morvane.profile_csv(b"# only a comment\n", comment="#", progress=lambda *a: empty.append(a)) is None
    assert empty == [(17, 17)]


def test_the_interpreter_lock_is_released_while_scanning():
    data = mixed_lines(400000)
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    thread = threading.Thread(target=count)
    thread.start()
    try:
        start = len(ticks)
        morvane.profile_csv(data, threads=1)
        during = len(ticks) - start
    finally:
        stop.set()
        thread.join()
    assert during > 5


def test_ctrl_c_interrupts_the_scan():
    data = mixed_lines(1500000)  # about 100 MB: far longer to scan than the first progress report
    finished = []

    def press_ctrl_c(done, total):
        # The signal arrives while the native scan runs; the callback itself returns normally.
        if not finished:
            finished.append(False)
            _thread.interrupt_main()

    with pytest.raises(KeyboardInterrupt):
        morvane.profile_csv(data, threads=1, progress=press_ctrl_c)
        finished.append(True)
    assert finished == [False]


def test_an_error_in_the_progress_callback_stops_the_scan(tmp_path, monkeypatch):
    path = tmp_path / "p.csv"
    path.write_bytes(mixed_lines(20000))
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 65536)
    monkeypatch.setattr(_profile, "FILE_PIECE_BYTES", 65536)
    calls = []

    def fail(done, total):
        calls.append(done)
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        morvane.profile_csv(path, threads=2, progress=fail)
    assert len(calls) == 1


def test_a_descriptor_that_cannot_be_read_raises_os_error():
    read_end, write_end = os.pipe()
    try:
        plan = _morvane._CsvPlan.of_bytes(b"a,b\n" + b"1,2\n" * 50)
        with pytest.raises(OSError) as raised:
            _morvane._CsvScan(plan, "pipe").scan_file(write_end, 0, 2, None, 16)
        assert raised.value.filename == "pipe"
    finally:
        os.close(read_end)
        os.close(write_end)


@pytest.mark.parametrize("threads", [2, 8])
@pytest.mark.parametrize("kind", ["path", "object"])
def test_a_file_cut_while_it_is_read_raises_os_error_naming_it(tmp_path, monkeypatch, threads, kind):
    path = tmp_path / "shrinking.csv"
    path.write_bytes(mixed_lines(40000))  # about 2.6 MB
    reader = _profile.FileInput if kind == "path" else _profile.ObjectInput
    scan = reader.scan

    def cut_then_scan(self, *args):
        os.truncate(path, 500_000)  # after the plan, before the lines are read
        return scan(self, *args)

    monkeypatch.setattr(reader, "scan", cut_then_scan)
    monkeypatch.setattr(_profile, "FILE_PIECE_BYTES", 65536)
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 65536)
    source = path if kind == "path" else io.BufferedReader(io.BytesIO(b""))
    if kind == "object":
        class Reader(io.BufferedReader):  # read through the object, not by the native workers
            pass
        source = Reader(io.FileIO(path))
    with pytest.raises(OSError, match="ended at byte") as raised:
        morvane.profile_csv(source, threads=threads)
    assert raised.value.filename == str(path)
    if kind == "object":
        source.close()


@pytest.mark.parametrize("kwargs", [{"threads": 0}, {"max_bytes": 0}, {"skip_lines": -1}, {"comment": ""}])
def test_bad_options_are_refused(kwargs):
    with pytest.raises(ValueError):
        morvane.profile_csv(b"a\n", **kwargs)


def test_a_plain_file_object_is_read_by_the_native_scan_from_its_position(tmp_path, monkeypatch, small_chunks):
    data = mixed_lines(300)
    path = tmp_path / "mixed.csv"
    path.write_bytes(b"junk line\n" + data)
    calls = []
    native = _profile.FileInput.scan
    monkeypatch.setattr(_profile.FileInput, "scan", lambda *args: calls.append(args) or native(*args))
    with open(path, "rb") as file:
        file.readline()  # the profile starts where the object stands
        assert morvane.profile_csv(file) == morvane.profile_csv(data)
    assert len(calls) == 1

    class Shouting(io.BufferedReader):  # a subclass may change what its reads return
        def read(self, size=-1):
            return super().read(size).upper()

        def readinto(self, buffer):
            data = self.read(len(buffer))
            buffer[:len(data)] = data
            return len(data)

    calls.clear()
    with Shouting(io.FileIO(path)) as file:
        file.readline()
        assert morvane.profile_csv(file) == morvane.profile_csv(data.upper())
    assert not calls


def test_other_sources_are_refused():
    with pytest.raises(TypeError):
        morvane.profile_csv(42)


# ---------------------------------------------------------------- the result's columns


def assert_ordered(profile):
    """Each column's counts and errors most frequent first (ties by name), its first lines by line."""
    for column in profile["columns"]:
        for key in ("counts", "errors"):
            items = list(column[key].items())
            assert items == sorted(items, key=lambda item: (-item[1], item[0]))
        assert list(column["first_line"].values()) == sorted(column["first_line"].values())
        assert set(column["first_line"]) == set(column["counts"]) | set(column["errors"])
        assert set(column["counts"]) <= set(_morvane._VALUE_CLASSES)
        assert not set(column["errors"]) & set(_morvane._VALUE_CLASSES)


def test_every_corpus_profile_orders_its_tallies(corpus):
    for path in corpus_files(corpus):
        try:
            assert_ordered(morvane.profile_csv(path, header=False) or {"columns": []})
        except UnicodeDecodeError:
            continue


def test_cells_only_the_interpreter_decides_count_at_their_line_on_every_path(tmp_path, small_chunks):
    # Exponents of 20 digits: Decimal decides them, after the native scan.
    deferred = [b"1.5e-99999999999999999999", b"0.0000000000000000001e-1234567890123456789",
                b"1.5e-123456789012345678901"]
    lines = [b"a,b"] + [b"%d,x" % i for i in range(200)]
    for k, cell in enumerate(deferred):
        lines[50 + 60 * k] = b"7," + cell
    data = b"\n".join(lines) + b"\n"
    path = tmp_path / "d.csv"
    path.write_bytes(data)
    expected = Counter(outcome(cell) for cell in deferred)
    firsts = {}
    for k, cell in enumerate(deferred):
        firsts.setdefault(outcome(cell), 51 + 60 * k)
    for source in (data, path, io.BytesIO(data)):
        column = morvane.profile_csv(source, threads=2)["columns"][1]
        assert {**column["counts"], **column["errors"]} == {"str": 197, **expected}
        assert {name: line for name, line in column["first_line"].items() if name != "str"} == firsts


def test_columns_past_the_data_are_empty_and_missing_everywhere():
    profile = morvane.profile_csv(b"a,b,c,d\n1\n2,3\n\n")
    assert [c["missing"] for c in profile["columns"]] == [0, 2, 3, 3]
    assert [c["counts"] for c in profile["columns"]] == [{"int": 2, "NoneType": 1}, {"int": 1}, {}, {}]
    assert len({id(d) for c in profile["columns"] for d in (c["counts"], c["errors"], c["first_line"])}) == 12


def test_the_columns_are_seen_by_the_cyclic_collector():
    made = morvane.profile_csv(b"a,b\n1,2\n3,x\n")["columns"]
    assert gc.is_tracked(made) and all(gc.is_tracked(column) for column in made)
    made[0]["self"] = made  # a cycle through a column is collected
    del made
    assert gc.collect() >= 1


def test_a_block_read_by_descriptor_equals_the_block_read_through_python(tmp_path):
    data = b"junk\n\xef\xbb\xbfa;b\r\n1;2\r\n3;x\r\n\r\n4;2021-03-04\r\n5"
    path = tmp_path / "blocks.csv"
    path.write_bytes(b"0123" + data)  # the input starts at byte 4 of the file
    plan = _morvane._CsvPlan.of_bytes(data, skip_lines=1)
    with open(path, "rb") as file:
        def read(offset, length):
            file.seek(4 + offset)
            return file.read(length)

        for start in range(len(data) + 1):
            for end in (start, start + 1, start + 3, len(data) + 2):
                by_python, by_descriptor = _morvane._CsvScan(plan), _morvane._CsvScan(plan)
                by_python.scan_piece(read, start, end)
                by_descriptor.scan_file_piece(file.fileno(), start, end, base=4)
                assert by_descriptor.result() == by_python.result(), (start, end)
        with pytest.raises(ValueError, match="not negative"):
            _morvane._CsvScan(plan).scan_file_piece(-1, 0, 10)
    path.write_bytes(b"0123" + data[:-6])
    with open(path, "rb") as file, pytest.raises(OSError, match="ended at byte") as raised:
        _morvane._CsvScan(plan, "cut.csv").scan_file_piece(file.fileno(), 0, len(data), base=4)
    assert raised.value.filename == "cut.csv"


def test_a_scan_pickles_and_appends_without_aliasing_its_tallies():
    import pickle

    data = b"a,b\n1,2\n3,x\n"
    plan = _morvane._CsvPlan.of_bytes(data)
    assert pickle.loads(pickle.dumps(plan)).data_start == plan.data_start
    scan = _morvane._CsvScan(plan)
    scan.scan_bytes(data)
    copy = pickle.loads(pickle.dumps(scan))
    assert copy.result() == scan.result()
    copy.append(copy)  # the same lines twice: counts double, copy's own tallies read once
    doubled = copy.result()
    assert doubled["columns"][1]["counts"] == {"int": 2, "str": 2}
    assert doubled["columns"][1]["first_line"] == {"int": 2, "str": 3}
    assert scan.result()["columns"][1]["counts"] == {"int": 1, "str": 1}
    with pytest.raises(RuntimeError, match="already read"):
        scan.scan_bytes(data)
    plan_state, tallies, *rest = scan.__getstate__()
    for state in [(plan_state, tallies[:-1], *rest), (plan_state[:-1], tallies, *rest), (plan_state,)]:
        with pytest.raises(ValueError, match="not the state"):
            _morvane._CsvScan.__new__(_morvane._CsvScan).__setstate__(state)
