"""The morvane command: inspect CSV files, load INI files, type values and hash.

Exit status: 0 on success, 1 when a file cannot be read or its data cannot be
processed (the other files are still handled), 2 for bad arguments. A failure
is always one line on standard error, never a traceback.

Each subcommand is its own module (csv_command, with csv_raw_json for its
--raw-json, ini_command, type_command, hash_commands); what they share is in
shared. This module holds the parser and the entry point.
"""

from __future__ import annotations

import argparse
import os
import sys
from collections.abc import Callable, Sequence
from typing import NoReturn

import morvane
from morvane.cli.csv_command import run_csv
from morvane.cli.hash_commands import run_hmac, run_sha256
from morvane.cli.ini_command import run_ini
from morvane.cli.shared import DATA_ERRORS, EXIT_FAILED, EXIT_USAGE, UsageError, describe_error, error
from morvane.cli.type_command import run_type

__all__ = ["build_parser", "main"]


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message}\n")


def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(
        prog="morvane",
        description="Exact typing of loosely typed text: inspect CSV files, load INI files, "
        "evaluate values and compute SHA-256 digests and HMAC chains.",
        epilog="Exit status: 0 success, 1 unreadable file or unusable data, 2 bad arguments.",
    )
    parser.add_argument("--version", action="version", version=f"morvane {morvane.__version__}")
    sub = parser.add_subparsers(dest="command", required=True, metavar="COMMAND", parser_class=_Parser)

    def command(name: str, run: Callable[[argparse.Namespace], int], help_text: str) -> argparse.ArgumentParser:
        sub_parser = sub.add_parser(name, help=help_text, description=help_text)
        sub_parser.set_defaults(run=run, parser=sub_parser)
        return sub_parser

    p_csv = command("csv", run_csv, "inspect CSV files: separators, line and column counts, value classes per column")
    p_csv.add_argument("files", nargs="*", metavar="FILE", help="CSV file ('-' or none: standard input)")
    p_csv.add_argument("--json", action="store_true", help="print the profile (counts per column) as JSON")
    p_csv.add_argument("--raw-json", action="store_true",
                       help="print eval_csv's result as JSON: the class of every cell")
    p_csv.add_argument("--stats", action="store_true",
                       help="also show each column's statistics: the range of each ordered class, "
                       "cell lengths, distinct cells and the main date-time layout")
    p_csv.add_argument("--header", choices=("auto", "yes", "no"), default="auto",
                       help="whether the first line is a header (default: decided from its cells)")
    p_csv.add_argument("--skip", type=int, default=0, metavar="N", help="leave out the first N lines")
    p_csv.add_argument("--comment", metavar="CHAR", help="leave out the lines that start with CHAR")
    p_csv.add_argument("--max-bytes", type=int, metavar="N", help="inspect the first N bytes, cut at a line end")
    p_csv.add_argument("--threads", type=int, metavar="N", help="worker threads (default: one per core)")
    p_csv.add_argument("--encoding", metavar="NAME", help="the files' text encoding (default: UTF-8)")
    p_csv.add_argument("--dask", metavar="ADDRESS", help="profile the files on the Dask scheduler at ADDRESS, "
                       "or on a local cluster with 'local'")

    p_ini = command("ini", run_ini, "load INI files and print the nested result as JSON")
    p_ini.add_argument("files", nargs="+", metavar="FILE", help="INI file; the result is keyed by the path as given")
    p_ini.add_argument("--section", "-s", dest="sections", action="append", default=[], metavar="S",
                       help="read only this section (repeatable)")
    p_ini.add_argument("--key", "-k", dest="keys", action="append", default=[], metavar="K",
                       help="read only this key (repeatable); NAME=KEY reads KEY under NAME, NAME=* "
                       "lists the values of every line with NAME before its '=', NAME=** keeps them "
                       "by their keys")
    p_ini.add_argument("--default", "-d", dest="defaults", action="append", default=[], metavar="K=V",
                       help="value of K when neither the file nor the environment variable K gives one; "
                       "V is evaluated like a value of the file (repeatable)")

    p_type = command("type", run_type, "evaluate each VALUE (or each line of standard input) and show its class")
    p_type.add_argument("values", nargs="*", metavar="VALUE")

    p_sha = command("sha256", run_sha256, "print the SHA-256 hex digest of FILE (or standard input)")
    p_sha.add_argument("file", nargs="?", metavar="FILE")

    p_hmac = command("hmac", run_hmac, "print the hex HMAC chain over ITEMs: HMAC(item 1, key item 2), "
                     "then re-keyed by each key item read as hex")
    p_hmac.add_argument("--algo", default="SHA256", metavar="NAME", help="SHA256 (default), SHA1 or MD5")
    p_hmac.add_argument("items", nargs="+", metavar="ITEM")
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    parser = build_parser()
    args, unknown = parser.parse_known_args(argv)
    # Errors are said by the subcommand's parser, so that its usage is shown.
    command_parser: argparse.ArgumentParser = args.parser
    if unknown:
        command_parser.error(f"unrecognized arguments: {' '.join(unknown)}")
    for stream in (sys.stdout, sys.stderr):
        # Values from a file may hold any character; the terminal may not show them all.
        reconfigure = getattr(stream, "reconfigure", None)
        if reconfigure is not None:
            reconfigure(errors="backslashreplace")
    try:
        return int(args.run(args))
    except UsageError as exc:
        command_parser.error(str(exc))
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # The reader went away (morvane csv big.csv | head): not an error of ours.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return EXIT_FAILED
    except DATA_ERRORS as exc:
        error(args.command, describe_error(exc))
        return EXIT_FAILED
