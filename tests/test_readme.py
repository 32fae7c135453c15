"""The README's examples run as shown: its Python sessions as doctests, its
shell sessions command by command, against the files the README describes,
in a fresh interpreter with a known environment (PORT=6543, USER=alice, as
the examples say)."""

import os
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = (ROOT / "README.md").read_text()

# A fenced block, possibly indented inside a list item: (language, text).
FENCE = re.compile(r"^( *)```(\w*)\n(.*?)^\1```", re.MULTILINE | re.DOTALL)
SCORES_CSV = "id,when,score\n1,2021-03-04,1.5\n2,,2.5\n3,2021-03-05\n"
ODD_CSV = "version,p\n2.1-release-candidate-1,0.5\n1.5,2.5e-320\n2.5,0.25\n"
# Keys the examples select, whose environment variables would fill them.
FALLBACK_NAMES = {"PORT", "USER", "RETRIES", "HOSTS"}


def blocks(language):
    return [textwrap.dedent(match.group(3)) for match in FENCE.finditer(README) if match.group(2) == language]


def described_files():
    """The files the README shows ("With `app.ini` holding", then an ini block, or a plain one for a CSV file)."""
    files = {"scores.csv": SCORES_CSV, "odd.csv": ODD_CSV}
    for match in FENCE.finditer(README):
        before = README[max(0, match.start() - 300):match.start()]
        if match.group(2) == "ini":
            names = re.findall(r"`([\w.]+\.ini)`", before)
            files[names[-1]] = textwrap.dedent(match.group(3))
        elif match.group(2) == "" and (named := re.search(r"`([\w.]+\.csv)`\s+holding\s*$", before)):
            files[named.group(1)] = textwrap.dedent(match.group(3))
    return files


@pytest.fixture
def readme_folder(tmp_path):
    for name, text in described_files().items():
        (tmp_path / name).write_text(text)
    # The process's own environment (a sanitizer run needs its settings), less
    # the variables the examples' keys would fall back to, plus those they name.
    env = {name: value for name, value in os.environ.items() if name.upper() not in FALLBACK_NAMES}
    env.update(PATH=os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", ""),
               HOME=str(tmp_path), PORT="6543", USER="alice", PYTHONIOENCODING="utf-8")
    return tmp_path, env


RUN_DOCTESTS = """
import doctest, sys
text = sys.stdin.read()
test = doctest.DocTestParser().get_doctest(text, {}, "README", "README.md", 0)
runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
runner.run(test)
sys.exit(1 if runner.failures else 0)
"""


def test_the_python_examples_run_as_shown(readme_folder):
    folder, env = readme_folder
    sessions = "\n".join(block for block in blocks("python") if ">>>" in block)
    assert sessions.count(">>>") > 20
    done = subprocess.run([sys.executable, "-c", RUN_DOCTESTS], input=sessions, capture_output=True, text=True,
                          cwd=folder, env=env, timeout=120)
    assert done.returncode == 0, done.stdout


def shell_sessions():
    """(command, expected output) for every "$ " line of the README's shell blocks."""
    sessions = []
    for block in blocks(""):
        command, expected = None, []
        for line in block.splitlines():
            if line.startswith("$ "):
                if command is not None:
                    sessions.append((command, "\n".join(expected)))
                command, expected = line[2:], []
            elif command is not None:
                expected.append(line)
        if command is not None:
            sessions.append((command, "\n".join(expected)))
    return sessions


@pytest.mark.parametrize("command, expected", shell_sessions(), ids=lambda value: value[:60])
def test_the_shell_examples_run_as_shown(readme_folder, command, expected):
    folder, env = readme_folder
    # Warnings and errors go to standard error before the result: shown merged, in that order.
    done = subprocess.run(["bash", "-c", command + " 2>&1"], capture_output=True, text=True, cwd=folder, env=env,
                          timeout=120)
    assert done.stdout.rstrip("\n") == expected
