"""The morvane command."""

import argparse
import sys

import morvane


def _show(value):
    return f"{value!r}  ({type(value).__module__}.{type(value).__qualname__})"


def cmd_type(args):
    values = args.values or [line.rstrip("\n") for line in sys.stdin]
    for text in values:
        print(f"{text!r} -> {_show(morvane.eval_type(text))}")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="morvane", description="Exact typing of loosely typed text.")
    sub = parser.add_subparsers(dest="command", required=True)
    p_type = sub.add_parser("type", help="evaluate each VALUE (or each line of standard input)")
    p_type.add_argument("values", nargs="*", metavar="VALUE")
    p_type.set_defaults(run=cmd_type)
    args = parser.parse_args(argv)
    return args.run(args)
