"""A build of the extension refuses every interpreter but the one it was built for."""

import os
import pathlib
import subprocess
import sys

import pytest

import _morvane

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUPPORTED = ["3.10", "3.11", "3.12", "3.13"]
CURRENT = "%d.%d" % sys.version_info[:2]

LOAD_CODE = """\
import importlib.machinery, importlib.util, sys
loader = importlib.machinery.ExtensionFileLoader('_morvane', sys.argv[1])
module_spec = importlib.util.spec_from_loader('_morvane', loader)
try:
    importlib.util.module_from_spec(module_spec)
except ImportError as error:
    print('ImportError:', error)
else:
    print('loaded')
"""


def interpreter(version):
    env = {name: value for name, value in os.environ.items() if name != "PYTHON"}
    done = subprocess.run([str(ROOT / "tools" / "find-python"), version], capture_output=True, text=True, env=env)
    return done.stdout.strip() if done.returncode == 0 else None


def load_elsewhere(version):
    python = interpreter(version)
    if python is None:
        return None
    done = subprocess.run([python, "-c", LOAD_CODE, _morvane.__file__], capture_output=True, text=True, timeout=60)
    return done.stdout.strip()


def test_other_interpreters_refuse_this_build():
    mismatch = ("ImportError: Python version mismatch: module was compiled for Python "
                f"{CURRENT}, but the interpreter version is incompatible: ")
    outcomes = {version: load_elsewhere(version) for version in SUPPORTED if version != CURRENT}
    outcomes = {version: outcome for version, outcome in outcomes.items() if outcome is not None}
    if not outcomes:
        pytest.skip("no other CPython found")
    checked = []
    for version, outcome in outcomes.items():
        # The check runs once the dynamic loader has bound the module's symbols;
        # where the C API of another version lacks one of them (older versions,
        # and 3.13, which dropped some that pybind11 2.11 uses), the loader
        # refuses the module first.
        if "undefined symbol" in outcome:
            assert outcome.startswith("ImportError: "), outcome
            continue
        assert outcome.startswith(mismatch + version), (version, outcome)
        checked.append(version)
    if CURRENT == "3.10" and "3.11" in outcomes:
        assert "3.11" in checked
