"""morvane sha256 and morvane hmac: a file's digest, and an HMAC chain over arguments."""

from __future__ import annotations

import argparse

import morvane
from morvane.cli.shared import (
    EXIT_FAILED,
    EXIT_OK,
    STDIN_NAME,
    UsageError,
    argument_bytes,
    describe_error,
    display_name,
    error,
    read_input,
)

HMAC_ALGORITHMS = ("SHA256", "SHA1", "MD5")


def run_sha256(args: argparse.Namespace) -> int:
    name = args.file or STDIN_NAME
    try:
        data = read_input(name)
    except OSError as exc:
        error("sha256", f"{display_name(name)}: {describe_error(exc)}")
        return EXIT_FAILED
    print(morvane.simple_sha256(data))
    return EXIT_OK


def run_hmac(args: argparse.Namespace) -> int:
    algo = args.algo.upper()
    if algo not in HMAC_ALGORITHMS:
        # The library would refuse it as data (ValueError); on the command
        # line it is a mistake in the arguments, shown with the usage.
        raise UsageError(f"unknown --algo {args.algo!r} (choose from {', '.join(HMAC_ALGORITHMS)})")
    if len(args.items) < 2:
        raise UsageError("hmac needs at least two ITEMs: the message, then one or more keys")
    print(morvane.simple_hmac([argument_bytes(item) for item in args.items], algo))
    return EXIT_OK
