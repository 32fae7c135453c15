"""Every function, on its success paths and on its error paths, called many
thousands of times: the interpreter's allocated blocks, the memory traced by
tracemalloc and the resident size stay flat (within a tolerance far below what
one leaked object or one leaked input copy per call would add up to).

Run with -s to see the figures of each case."""

import contextlib
import gc
import logging
import os
import pathlib
import sys
import tempfile
import tracemalloc

import pytest

from morvane import (
    apply_match,
    eval_csv,
    eval_datetime,
    eval_datetimes,
    eval_type,
    eval_types,
    extract_between,
    ini_load,
    read_csv,
    simple_hmac,
    simple_sha256,
)
from morvane import _typed

SANITIZED = bool(os.environ.get("MORVANE_SANITIZED"))
ROUNDS = 1500 if SANITIZED else 6000          # untraced rounds per case (blocks, resident size)
TRACED_ROUNDS = 300 if SANITIZED else 1500    # rounds under tracemalloc
PAGE = os.sysconf("SC_PAGE_SIZE")

# Inputs of a few kilobytes, so that a leaked copy per call shows in the resident size.
WIDE_TEXT = "x" * 3000
WIDE_CSV = "name,when,amount,flag\n" + "".join(
    f"n{i},2021-03-{i % 28 + 1:02d},{i}.5,{'true' if i % 2 else 'NA'}\n" for i in range(120))
WIDE_DATA = b"k=" + b"v" * 2000 + b";" + b"k=value;" * 50


def expect(error_type, function, *args, **options):
    try:
        function(*args, **options)
    except error_type:
        return
    raise AssertionError(f"{function.__name__}{args!r:.60} did not raise {error_type.__name__}")


def eval_type_values():
    for value in ("", "7", "x", "'5'", "123", "-12345678901234567890", "1.5", "0.12345678901234567", "true",
                  "null", "550e8400-e29b-41d4-a716-446655440000", "192.168.0.1", "FE80:0:0:0:0:0:0:1",
                  "2021-03-04", "2021-03-04 05:06:07.250", "13:55:36", WIDE_TEXT, b"\xe9", bytearray(b"12")):
        eval_type(value)


def eval_type_errors():
    expect(ValueError, eval_type, ".e-5")
    expect(IndexError, eval_type, "1.0e-99999")
    expect(ArithmeticError, eval_type, "1.5abcdefghijklme-3")   # decimal.InvalidOperation
    expect(ValueError, eval_type, "9" * 4400)                   # int()'s digit limit
    expect(UnicodeDecodeError, eval_type, b"\xff\xfe" + WIDE_TEXT.encode())
    expect(TypeError, eval_type, None)


def eval_datetime_values():
    for value in ("2021-03-04", "2021-03-04T05:06:07+02:00", "2021-03-04 05:06:07.250", "13:55:36.500",
                  "Sun, 06 Nov 1994 08:49:37 EST", "2021-02-30", "2021-03-04T05:06:07+25:00", "25:00:00",
                  WIDE_TEXT):
        eval_datetime(value)


def eval_datetime_errors():
    expect(UnicodeDecodeError, eval_datetime, b"\xff\xfe" * 1000)
    expect(TypeError, eval_datetime, 5)


def eval_csv_values():
    eval_csv(WIDE_CSV)
    eval_csv(WIDE_CSV.encode())
    eval_csv("")
    # Cells whose class only their value tells: a Decimal of non-ASCII digits, an int above 640 digits.
    eval_csv(WIDE_CSV + "x,1.\u0663\u0663\u0663\u0663\u0663\u0663\u0663e-5," + "7" * 700 + ",NA\n")


def eval_csv_errors():
    expect(RuntimeError, eval_csv, b"\xff,a\n1,2")
    expect(ValueError, eval_csv, WIDE_CSV + "x,.e-5\n")
    expect(UnicodeDecodeError, eval_csv, WIDE_CSV.encode() + b"a,\xff\xfe\n")
    expect(ArithmeticError, eval_csv, WIDE_CSV + "x,1.5abcdefghijklme-3\n")  # decimal.InvalidOperation
    expect(ValueError, eval_csv, WIDE_CSV + "x," + "9" * 4400 + "\n")         # int()'s digit limit
    expect(ValueError, eval_csv, ".e-5," + WIDE_CSV)                          # in line 0
    expect(TypeError, eval_csv, None)


def read_csv_values():
    # Both passes, one pass with types, the export of a stream and a schema (capsules dropped unread).
    table = read_csv(WIDE_CSV.encode(), threads=2)
    table.__arrow_c_stream__()
    table.__arrow_c_schema__()
    read_csv(WIDE_CSV.encode(), types={"name": "string", "when": "date32", "amount": "float64", "flag": "bool"})
    read_csv(b"")


def read_csv_errors():
    refused = WIDE_CSV + "x,2021-03-04,1.5,maybe\n"
    expect(ValueError, read_csv, refused.encode(), types={"flag": "bool"})  # converted, then refused
    expect(ValueError, read_csv, (WIDE_CSV + "x,2021-03-04,1.5,true,extra\n").encode(),
           types={0: "string", 1: "string", 2: "string", 3: "string"})
    expect(ValueError, read_csv, WIDE_CSV.encode(), types={"amount": "int"})
    expect(ValueError, read_csv, WIDE_CSV.encode(), types={"total": "int64"})
    expect(UnicodeDecodeError, read_csv, b"\xff,a\n1,2\n")


@contextlib.contextmanager
def guessed_from_the_first_lines():
    """read_csv's types guessed from WIDE_CSV's first two lines alone, as from the head of a long file,
    so that a later line can refute them and the input is converted again."""
    saved = _typed.GUESS_BYTES, _typed.MIN_GUESS_BYTES
    _typed.GUESS_BYTES = _typed.MIN_GUESS_BYTES = 64
    try:
        yield
    finally:
        _typed.GUESS_BYTES, _typed.MIN_GUESS_BYTES = saved


def read_csv_second_pass_values():
    # The guess holds; a line with more cells overrules it; a word in the bool column refuses it.
    with guessed_from_the_first_lines():
        read_csv(WIDE_CSV.encode(), threads=2)
        read_csv((WIDE_CSV + "x,2021-03-04,1.5,true,extra\n").encode(), threads=2).__arrow_c_stream__()
        read_csv((WIDE_CSV + "x,2021-03-04,1.5,maybe\n").encode(), threads=2)


def read_csv_second_pass_errors():
    # A given type refuses a cell after the guess missed: the second pass names it.
    with guessed_from_the_first_lines():
        refused = "y,never,2,true\n"
        expect(ValueError, read_csv, (WIDE_CSV + "x,2021-03-04,1.5,maybe\n" + refused).encode(),
               types={"when": "date32"})
        expect(ValueError, read_csv, (WIDE_CSV + "x,2021-03-04,1.5,true,extra\n" + refused).encode(),
               types={"when": "date32"}, threads=2)


def extract_values():
    extract_between(WIDE_DATA, "k=", ";")
    apply_match([WIDE_TEXT, b"abc", bytearray(b"xyz"), ""], "xx")


def extract_errors():
    expect(IndexError, extract_between, WIDE_DATA, "k=", "")
    expect(ValueError, extract_between, WIDE_DATA, "", ";")
    expect(UnicodeDecodeError, extract_between, WIDE_DATA + b"k=\xff\xfe", "k=", ";")
    expect(TypeError, extract_between, bytearray(WIDE_DATA), "k=", ";")
    expect(RuntimeError, apply_match, [WIDE_TEXT, 5], "x")
    expect(RuntimeError, apply_match, [WIDE_TEXT, "\ud800"], "x")
    expect(RuntimeError, extract_between, WIDE_DATA, "\ud800", ";")


BATCH = ["", "7", "'5'", "-12345678901234567890", "1.5", "0.12345678901234567", "true", "null",
         "550e8400-e29b-41d4-a716-446655440000", "192.168.0.1", "FE80:0:0:0:0:0:0:1", "2021-03-04",
         "2021-03-04 05:06:07.250", "2021-03-04T05:06:07+02:00", "13:55:36", WIDE_TEXT, b"\xe9", bytearray(b"12")]


def batch_values():
    eval_types(BATCH)
    eval_types(iter(BATCH))
    eval_datetimes(tuple(value for value in BATCH if value != b"\xe9"))  # one byte decodes as Latin-1 only in eval_type


def batch_errors():
    expect(ValueError, eval_types, BATCH + [".e-5"])
    expect(UnicodeDecodeError, eval_datetimes, iter(BATCH[:3] + [b"\xff\xfe" + WIDE_TEXT.encode()]))
    expect(TypeError, eval_types, BATCH + [5])
    expect(TypeError, eval_datetimes, BATCH[:3] + ["\ud800"])


LARGE_DATA = bytearray(b"h" * (70 * 1024))


def hashing_values():
    simple_sha256(LARGE_DATA)
    simple_hmac([LARGE_DATA, "0a0b", "ff"], "SHA256")
    simple_sha256(WIDE_TEXT)
    simple_sha256(WIDE_DATA)
    for algo in ("SHA256", "sha1", "md5"):
        simple_hmac([WIDE_TEXT, "k" * 100, "00ff"], algo)


def hashing_errors():
    expect(IndexError, simple_hmac, [])
    expect(IndexError, simple_hmac, [WIDE_TEXT])
    expect(IndexError, simple_hmac, [LARGE_DATA])
    expect(TypeError, simple_hmac, [WIDE_TEXT, 5])
    expect(ValueError, simple_hmac, [WIDE_TEXT, "k"], "sha-256")
    expect(RuntimeError, simple_sha256, 5)
    expect(RuntimeError, simple_sha256, "\ud800" + WIDE_TEXT)
    expect(TypeError, simple_sha256, None)


class FailingPath:
    def __fspath__(self):
        raise TypeError("no path")


CONFIG_FOLDER = tempfile.mkdtemp(prefix="morvane-leaks-")
CONFIG = os.path.join(CONFIG_FOLDER, "app.ini")
with open(CONFIG, "w") as config_file:
    config_file.write("top = 1\n[db]\nhost = x # note\nport = 5432\ndb_user = 'me'\n[web]\nwhen = 2021-03-04\n"
                      + "".join(f"k{i} = {i}.5\n" for i in range(100)))
BAD_NAME = os.path.join(CONFIG_FOLDER, "bad.ini")
with open(BAD_NAME, "wb") as config_file:
    config_file.write(b"[\xff\xfe]\nx = 1\n")
BAD_VALUE = os.path.join(CONFIG_FOLDER, "value.ini")
with open(BAD_VALUE, "w") as config_file:
    config_file.write("[a]\nx = .e-5\n")
# An environment fallback whose value eval_type refuses (set once: glibc keeps every value set).
BAD_VARIABLE = "MORVANE_LEAK_TEST_VALUE"
os.environ[BAD_VARIABLE] = ".e-5"


def ini_load_values():
    ini_load(CONFIG)
    ini_load({"cfg": [CONFIG, CONFIG]}, ["db", "web"])
    ini_load(CONFIG, {None: "db", "w": ["web", "NA"]}, {"h": "host", "p": "*", "d": "**"}, {"port": 1, "x": None})
    ini_load({None: CONFIG}, keys=None, defaults={"missing": 5})
    ini_load(os.path.join(CONFIG_FOLDER, "missing.ini"))  # a warning, then an empty target
    ini_load(defaults={"x": 1}, keys=None)                # the defaults-only warning
    ini_load((pathlib.Path(CONFIG), os.fsencode(CONFIG)))  # paths as os.PathLike and bytes
    ini_load({"cfg": [CONFIG, CONFIG]}, keys={"k1": "*", "db": "**"}, defaults={"k1": [0], "db": {"x": 1}})


def ini_load_errors():
    expect(RuntimeError, ini_load, {1: CONFIG})
    expect(RuntimeError, ini_load, CONFIG, None, 0, [5])
    expect(AttributeError, ini_load, CONFIG, None, None, 0)
    expect(IndexError, ini_load, "./")
    expect(UnicodeDecodeError, ini_load, BAD_NAME)
    expect(ValueError, ini_load, BAD_VALUE)
    expect(ValueError, ini_load, CONFIG, "db", [BAD_VARIABLE])
    expect(TypeError, ini_load, CONFIG, "db", {"a": ["host", "a"], "db": ["host", "**"]})  # a group into a scalar
    expect(TypeError, ini_load, [FailingPath()])


@pytest.fixture(autouse=True)
def quiet_warnings():
    """The module still looks up its logger and calls warning(); the record is
    not made, so the test run's log capture does not collect thousands of them."""
    logger = logging.getLogger("morvane.ini_load")
    logger.disabled = True
    yield
    logger.disabled = False


CASES = [ini_load_values, ini_load_errors, eval_type_values, eval_type_errors, eval_datetime_values,
         eval_datetime_errors, batch_values, batch_errors, eval_csv_values, eval_csv_errors, read_csv_values,
         read_csv_errors, read_csv_second_pass_values, read_csv_second_pass_errors, extract_values, extract_errors,
         hashing_values, hashing_errors]


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def settle():
    # The interpreter's attribute lookup cache keeps the name strs of recent
    # lookups (up to 4096 of them) alive after the call that made them.
    sys._clear_type_cache()
    gc.collect()


def settled():
    settle()
    return sys.getallocatedblocks(), resident_bytes()


@pytest.mark.parametrize("case", CASES, ids=lambda case: case.__name__)
def test_repeated_calls_do_not_grow_memory(case):
    for _ in range(500):  # warm caches (time zones, decimal context, free lists)
        case()
    blocks_before, resident_before = settled()
    for _ in range(ROUNDS):
        case()
    blocks_after, resident_after = settled()

    tracemalloc.start()
    try:
        for _ in range(50):
            case()
        settle()
        traced_before = tracemalloc.get_traced_memory()[0]
        for _ in range(TRACED_ROUNDS):
            case()
        settle()
        traced_after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()

    block_growth = blocks_after - blocks_before
    resident_growth = resident_after - resident_before
    traced_growth = traced_after - traced_before
    print(f"\n{case.__name__}: {ROUNDS} rounds: blocks {block_growth:+d}, resident {resident_growth / 1024:+.0f} KiB;"
          f" {TRACED_ROUNDS} traced rounds: {traced_growth:+d} bytes")
    # One leaked object per round would add ROUNDS blocks; one leaked input copy
    # per round would add megabytes.
    assert block_growth < ROUNDS // 20
    assert traced_growth < 16 * 1024
    if not SANITIZED:  # the sanitizer's quarantine holds freed memory for a while
        assert resident_growth < 2 * 1024 * 1024
