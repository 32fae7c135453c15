"""The installed types: the _morvane stub against the extension, and mypy on user code."""

import ast
import importlib.util
import pathlib
import subprocess
import sys

import pytest

import _morvane

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUB = ROOT / "src" / "_morvane-stubs" / "__init__.pyi"

# Where the stub differs from the declared type because the binding converts
# more or less: these text parameters also take bytes and bytearray, any
# sequence of texts (not only a list) is taken for the HMAC chain, the batch
# functions take any iterable of texts, `files` takes the forms of paths it
# reads, and simple_sha256 takes only texts.
WIDENED = {
    ("eval_type", "value"): ("str", "str | bytes | bytearray"),
    ("eval_datetime", "value"): ("str", "str | bytes | bytearray"),
    ("eval_csv", "value"): ("str", "str | bytes | bytearray"),
    ("_eval_types", "values"): ("Iterable", "Iterable[str | bytes | bytearray]"),
    ("_eval_datetimes", "values"): ("Iterable", "Iterable[str | bytes | bytearray]"),
    ("simple_hmac", "algo"): ("str", "str | bytes | bytearray"),
    ("simple_hmac", "data"): ("List[str]", "Sequence[str | bytes | bytearray]"),
    ("simple_sha256", "data"): ("object", "str | bytes | bytearray"),
    ("ini_load", "files"): ("object", "_Files"),
}
# The results the functions really return, where the declared one is wider.
RESULTS = {
    "ini_load": ("dict", "dict[str, Any]"),
    "eval_type": ("object", "_Value"),
    "eval_datetime": ("object", "date | time | datetime | str"),
    "_eval_types": ("list", "list[_Value]"),
    "_eval_datetimes": ("list", "list[date | time | datetime | str]"),
    "eval_csv": ("object", "CsvInspection | None"),
    "extract_between": ("object", "list[str]"),
    "apply_match": ("object", "list[bool]"),
    "simple_hmac": ("object", "str"),
    "simple_sha256": ("object", "str"),
}

# Private functions whose registered signatures the stub states too: the batch
# forms, which the package publishes as eval_types and eval_datetimes.
CHECKED_PRIVATE = ("_eval_types", "_eval_datetimes")

needs_mypy = pytest.mark.skipif(importlib.util.find_spec("mypy") is None, reason="mypy is not installed")


def run_mypy_tool(args, cwd):
    done = subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, cwd=cwd, timeout=600)
    return done.returncode, done.stdout + done.stderr


@needs_mypy
def test_stubtest_finds_the_installed_types_consistent_with_the_runtime(tmp_path):
    allowlist = pathlib.Path(__file__).resolve().parent / "stubtest-allowlist.txt"
    code, output = run_mypy_tool(["mypy.stubtest", "_morvane", "morvane", "--allowlist", str(allowlist)], cwd=tmp_path)
    assert code == 0, output


def split_parameters(text):
    """Splits "a: List[str], b: str = 'x'" at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for index, char in enumerate(text):
        depth += char in "[(" and 1 or (char in "])" and -1 or 0)
        if char == "," and depth == 0:
            parts.append(text[start:index].strip())
            start = index + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def registered_signatures():
    """attribute -> ([(parameter, declared type, default or None)], declared result), from the docstrings."""
    signatures = {}
    for name in dir(_morvane):
        function = getattr(_morvane, name)
        if (name.startswith("_") and name not in CHECKED_PRIVATE) or not callable(function):
            continue
        # The line starts with the name the function carries, which a private attribute does not show.
        line = function.__doc__.splitlines()[0]
        head, _, result = line.partition(" -> ")
        parameters = []
        for part in split_parameters(head[len(function.__name__) + 1:-1]):
            declared, _, default = part.partition(" = ")
            parameter, _, annotation = declared.partition(": ")
            parameters.append((parameter, annotation, ast.literal_eval(default) if default else None))
        signatures[name] = (parameters, result)
    return signatures


def stub_signatures():
    tree = ast.parse(STUB.read_text())
    signatures = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and (not node.name.startswith("_") or node.name in CHECKED_PRIVATE):
            arguments = node.args
            assert not (arguments.posonlyargs or arguments.kwonlyargs or arguments.vararg or arguments.kwarg)
            defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + \
                [ast.literal_eval(default) for default in arguments.defaults]
            parameters = [(argument.arg, ast.unparse(argument.annotation), default)
                          for argument, default in zip(arguments.args, defaults)]
            signatures[node.name] = (parameters, ast.unparse(node.returns))
    return signatures


def test_stub_signatures_match_the_registered_ones():
    # The extension's functions carry no introspectable signature, so stubtest
    # checks only that they exist; their docstrings hold the registered lines.
    registered, stub = registered_signatures(), stub_signatures()
    assert sorted(stub) == sorted(registered)
    for name, (parameters, result) in registered.items():
        expected = [(parameter, WIDENED.get((name, parameter), (annotation, annotation))[1], default)
                    for parameter, annotation, default in parameters]
        assert stub[name] == (expected, RESULTS.get(name, (result, result))[1]), name
    for (name, parameter), (declared, _) in WIDENED.items():
        assert (parameter, declared) in [(p, a) for p, a, _ in registered[name][0]]
    for name, (declared, _) in RESULTS.items():
        assert registered[name][1] == declared, name


USER_CODE = '''\
import morvane
from _morvane import simple_hmac

digest: str = morvane.simple_sha256(b"abc")
config: dict[str, object] = morvane.ini_load(["app.ini"], keys=None, defaults={"port": 5432})
chain: str = simple_hmac((b"message", "key"), algo=b"sha1")
value: object = morvane.eval_type(bytearray(b"12"))
values = morvane.eval_types(["12", b"3.5", bytearray(b"2021-03-04")])
stamp: morvane.datetime_ms = morvane.datetime_ms(2021, 3, 4, 5, 6, 7, 250)
morvane.eval_type(12)
morvane.extract_between("text", "[", "]")
morvane.simple_hmac(["a", "b"], algorithm="sha1")
'''


@needs_mypy
def test_mypy_sees_the_package_and_the_stub_from_user_code(tmp_path):
    (tmp_path / "user.py").write_text(USER_CODE)
    code, output = run_mypy_tool(["mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), "user.py"],
                                 cwd=tmp_path)
    lines = [line for line in output.splitlines() if ": error:" in line]
    # The calls that the binding refuses, and only those, are flagged.
    assert [line.split(":")[1] for line in lines] == ["10", "11", "12"], output
    assert code == 1


RESULT_CODE = '''\
import pathlib
from decimal import Decimal

import morvane

report = morvane.eval_csv("a,b\\n1,2\\n")
if report is not None:
    count: int = report["column_count"] + 1
    names: list[str | None] = [column["name"] for column in report["schema"]]
value = morvane.eval_type("12")
if isinstance(value, (int, Decimal)):
    total = value + 1
found: list[str] = morvane.extract_between(b"<a>", "<", ">")
matched: list[bool] = morvane.apply_match(["a"], "a")
paths = ["a.ini", "b.ini"]
config = morvane.ini_load(pathlib.Path("app.ini")) | morvane.ini_load(b"app.ini") | morvane.ini_load(paths)
config = morvane.ini_load({"cfg": (b"a.ini", pathlib.Path("b.ini"), None), None: "c.ini"})
inspection: morvane.CsvInspection | None = report
morvane.eval_csv("a")["column_count"]
morvane.eval_type("12") + 1
morvane.eval_datetime("2021-03-04").year
morvane.ini_load(2.5)
morvane.ini_load({"cfg": 3})
morvane.simple_sha256(5)
if report is not None:
    report["colum_count"]
'''


@needs_mypy
def test_mypy_checks_uses_of_the_results(tmp_path):
    (tmp_path / "user.py").write_text(RESULT_CODE)
    code, output = run_mypy_tool(["mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), "user.py"],
                                 cwd=tmp_path)
    lines = sorted({int(line.split(":")[1]) for line in output.splitlines() if ": error:" in line})
    # Everything before line 19 is sound; each line from there on misuses a result or an argument.
    assert lines == list(range(19, 25)) + [26], output


@needs_mypy
def test_the_command_line_module_passes_strict_mypy(tmp_path):
    code, output = run_mypy_tool(["mypy", "--strict", "--follow-imports=silent", "--cache-dir",
                                  str(tmp_path / "cache"), str(ROOT / "src" / "morvane" / "cli")], cwd=ROOT)
    assert code == 0, output


def test_the_morvane_package_is_marked_typed():
    import morvane

    assert (pathlib.Path(morvane.__file__).parent / "py.typed").exists()
    assert (pathlib.Path(sys.modules["_morvane"].__file__).parent / "_morvane-stubs" / "__init__.pyi").exists()
