"""morvane type: each value, or each line of standard input, evaluated and shown with its class."""

from __future__ import annotations

import argparse
import sys
from collections.abc import Iterable, Iterator

import morvane
from morvane.cli.shared import DATA_ERRORS, EXIT_FAILED, EXIT_OK, argument_bytes, describe_error, describe_value, error


def input_lines() -> Iterator[bytes]:
    """Each line of standard input as it arrives, without its LF or CR LF."""
    for line in sys.stdin.buffer:
        if line.endswith(b"\n"):
            line = line[:-1]
            if line.endswith(b"\r"):
                line = line[:-1]
        yield line


def run_type(args: argparse.Namespace) -> int:
    texts: Iterable[bytes] = (argument_bytes(value) for value in args.values) if args.values else input_lines()
    status = EXIT_OK
    for text in texts:
        shown = text.decode("utf-8", "backslashreplace")
        try:
            value = morvane.eval_type(text)
        except DATA_ERRORS as exc:
            error("type", f"{shown!r}: {describe_error(exc)}")
            status = EXIT_FAILED
            continue
        # Each answer at once: a program feeding lines one by one waits for it.
        print(f"{shown!r} -> {describe_value(value)}", flush=True)
    return status
