"""Huge and hostile inputs: a 100 MB CSV text, a 100 MB single cell, a one-line
50 MB configuration file, 10 MB digit texts, 1 MB of "[" characters, deeply
repeated quotes. Each call finishes with a result or its documented
exception, and the memory it takes (the rise of the peak resident size from
just before the call, in a fresh interpreter) stays within a small multiple
of the input.

Under the sanitizers (MORVANE_SANITIZED=1) the inputs are ten times smaller
and the memory bound is not checked: the sanitizer's shadow memory and
quarantine of freed blocks are not the module's."""

import os
import subprocess
import sys
import textwrap

import pytest

SANITIZED = bool(os.environ.get("MORVANE_SANITIZED"))
SCALE = 10 if SANITIZED else 1
MB = 1_000_000 // SCALE

# Runs in a fresh interpreter: `setup` builds the input (one object, no
# temporaries) in `data`, `call` is measured, `check` asserts on `result` and
# `error`. Prints the input's size and the rise of the peak resident size
# during the call over that size.
HARNESS = """
import sys
import morvane
from morvane import *

def peak():
    # This process's own high-water mark (VmHWM). getrusage's ru_maxrss also
    # holds the size of the process this one was forked from, which can hide it.
    with open('/proc/self/status') as status:
        for line in status:
            if line.startswith('VmHWM:'):
                return int(line.split()[1]) * 1024

{setup}
with open('/proc/self/clear_refs', 'w') as clear:  # the high-water mark starts again from here
    clear.write('5')
before = peak()
try:
    result = {call}
    error = None
except Exception as caught:
    result, error = None, caught
rise = peak() - before
{check}
print(len(data), rise / len(data))
"""


def run_huge(setup, call, check):
    """The input's size and the rise of the peak resident size over it."""
    script = HARNESS.format(setup=textwrap.dedent(setup), call=call, check=textwrap.dedent(check))
    completed = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert completed.returncode == 0, completed.stderr[-3000:]
    size, ratio = completed.stdout.split()[-2:]
    return int(size), float(ratio)


CASES = {
    # 100 MB of CSV lines: numbers, dates, texts, floats and null words.
    "csv_100mb": (
        f"line = '1,2021-03-04,abc,3.5,NA\\n'\ncount = {100 * MB} // len(line)\ndata = line * count",
        "eval_csv(data)",
        """
        assert error is None, error
        assert result['line_count'] == count and result['column_count'] == 5
        assert result['content_length'] == len(data)
        types = result['schema'][1]['types']
        assert len(types) == count and types[0] is __import__('datetime').date and types[-1] is types[0]
        """,
        4.0),
    # One cell of 100 MB: one line, one column, a str value.
    "csv_single_cell_100mb": (
        f"data = 'x' * {100 * MB}",
        "eval_csv(data)",
        """
        assert error is None, error
        assert result['line_count'] == 1 and result['column_count'] == 1
        assert result['schema'][0]['name'] == data  # a header cell: a str without special characters
        """,
        4.0),
    "eval_type_100mb_text": (
        f"data = b'x' * {100 * MB}",
        "eval_type(data)",
        "assert error is None and len(result) == len(data)",
        3.0),
    # 10 MB digit texts: int()'s digit limit, the direct path after leading
    # zeros, a Decimal, a text of points and digits, and a CSV line of digits.
    "digits_10mb_int": (
        f"data = '7' * {10 * MB}",
        "eval_type(data)",
        "assert isinstance(error, ValueError), error",
        3.0),
    "digits_10mb_leading_zeros": (
        f"data = '0' * {10 * MB} + '42'",
        "eval_type(data)",
        "assert error is None and result == 42",
        3.0),
    "digits_10mb_decimal": (
        f"data = '1.' + '5' * {10 * MB}",
        "eval_type(data)",
        "assert error is None and str(result) == data",
        6.0),
    "digits_10mb_float_like": (
        f"data = '1.' + 'e-' * {5 * MB} + '5'",
        "eval_type(data)",
        "assert isinstance(error, ArithmeticError), error  # decimal.InvalidOperation",
        3.0),
    "digits_10mb_csv": (
        f"data = ('1234567890' * {MB}) + ',' + ('9' * 20)",
        "eval_csv(data)",
        "assert isinstance(error, ValueError), error  # int()'s digit limit on the first cell",
        4.0),
    "digits_10mb_datetime": (
        f"data = '2' * {10 * MB}",
        "eval_datetime(data)",
        "assert error is None and result == data",
        3.0),
    # 1 MB of "[" characters.
    "brackets_1mb_type": (
        f"data = '[' * {MB}",
        "(eval_type(data), eval_datetime(data), eval_csv(data))",
        "assert error is None and result[0] == data == result[1] and result[2]['column_count'] == 1",
        8.0),
    "brackets_1mb_extract": (
        f"data = b'[' * {MB}",
        "(extract_between(data, '[[', '['), apply_match([data, data], '[]'))",
        # A million one-character values: the result's objects, not the scan, set the bound.
        "assert error is None and len(result[0]) == len(data) // 2 and result[1] == [False, False]",
        120.0),
    "brackets_1mb_hash": (
        f"data = '[' * {MB}",
        "(simple_sha256(data), simple_hmac([data, data, data]))",
        """
        import hashlib
        assert error is None and result[0] == hashlib.sha256(data.encode()).hexdigest()
        """,
        4.0),  # simple_hmac takes its list as byte strings: one copy of each of the three items
    # Deeply repeated quotes, in one cell, as whole lines and as many short cells.
    "quotes_10mb_cell": (
        f"data = '\"' * {10 * MB}",
        "(eval_type(data), eval_csv(data))",
        "assert error is None and result[0] == data[1:-1] and result[1]['line_count'] == 1",
        6.0),
    "quotes_10mb_lines": (
        f"data = ('\\'\"' * 50 + ',\\n') * {MB // 10}",
        "eval_csv(data)",
        "assert error is None and result['line_count'] == len(data) // 102 and result['column_count'] == 2",
        6.0),
    "quotes_10mb_cells": (
        f"data = ('\\'a,\\'b,\"c,' * 10 + '\\n') * {MB // 10}",
        "eval_csv(data)",
        "assert error is None and result['line_count'] == len(data) // 91 and result['column_count'] == 11",
        6.0),
    # Configuration files: one line of 50 MB, 1 MB of "[", deeply repeated quotes.
    "ini_one_line_50mb": (
        "import os, tempfile\n"
        "path = os.path.join(tempfile.mkdtemp(), 'a.ini')\n"
        f"data = 'k = ' + 'x' * {50 * MB}\n"
        "open(path, 'w').write(data)",
        "(ini_load(path), ini_load(path, keys='k'), ini_load(path, sections='db'))",
        """
        assert error is None, error
        assert result[0][path]['k'] == data[4:] and result[1][path]['k'] == data[4:]
        assert result[2] == {path: {'db': {}}}
        """,
        6.0),
    "ini_brackets_1mb": (
        "import os, tempfile\n"
        "path = os.path.join(tempfile.mkdtemp(), 'a.ini')\n"
        f"data = '[' * {MB}\n"
        "open(path, 'w').write(data)",
        "(ini_load(path), ini_load(path, sections=['x', 'NA']), ini_load(path, keys={'g': '**'}))",
        """
        assert error is None, error
        assert len(result[0][path]) == 1 and len(result[2][path]) == 1
        assert result[1] == {path: {'x': {}}}
        """,
        8.0),
    "ini_quotes_10mb": (
        "import os, tempfile\n"
        "path = os.path.join(tempfile.mkdtemp(), 'a.ini')\n"
        f"data = 'k = ' + '\"' * {10 * MB} + '\\n[q]\\n' + \"'\" * {MB} + ' = 1\\n'\n"
        "open(path, 'w').write(data)",
        "(ini_load(path), ini_load(path, keys='k'), ini_load(path, sections={None: []}))",
        f"""
        assert error is None, error
        assert result[0] == {{path: {{'q': {{"'" * {MB}: 1}}}}}}
        assert list(result[1][path]) == ['q']
        assert result[2][path]['k'] == '"' * ({10 * MB} - 2)
        """,
        8.0),
}


@pytest.mark.parametrize("name", CASES)
def test_huge_input_finishes_within_bounded_memory(name):
    setup, call, check, bound = CASES[name]
    size, ratio = run_huge(setup, call, check)
    print(f"\n{name}: peak resident rise {ratio:.2f} x input ({size / 1e6:.0f} MB)")
    if not SANITIZED:
        assert ratio <= bound
