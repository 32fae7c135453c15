"""The module frame: registration, docstrings, attributes, argument refusals, import."""

import importlib.metadata
import pydoc
import shutil
import subprocess
import sys

import pytest

import _morvane
import morvane

SIGNATURES = {
    "ini_load": ("ini_load(files: object = 0, sections: object = 0, keys: object = 0, defaults: object = 0)"
                 " -> dict", "loads config-files into dictionary"),
    "eval_type": ("eval_type(value: str) -> object", "evaluate string into python object"),
    "eval_datetime": ("eval_datetime(value: str) -> object", "evaluate string into python datetime object"),
    "eval_csv": ("eval_csv(value: str) -> object", "evaluate csv string / bytes and extracts meta information"),
    "extract_between": ("extract_between(data: bytes, start: str, end: str) -> object",
                        "extracts values by start and end pattern"),
    "apply_match": ("apply_match(vec: list, start: str) -> object", "extracts values by start and end pattern"),
    "simple_hmac": ("simple_hmac(data: List[str], algo: str = 'SHA256') -> object",
                    "hashes multiple strings with key"),
    "simple_sha256": ("simple_sha256(data: object) -> object", "hashes multiple strings with key"),
}

# The batch forms: private attributes of the extension, published by the
# package under the names the functions carry (attribute -> that name, the
# signature line, the description), registered after the eight.
BATCH_SIGNATURES = {
    "_eval_types": ("eval_types", "eval_types(values: Iterable) -> list",
                    "evaluate each string of an iterable into python objects"),
    "_eval_datetimes": ("eval_datetimes", "eval_datetimes(values: Iterable) -> list",
                        "evaluate each string of an iterable into python datetime objects"),
}

MODULE_DOC = "\n".join([
    "",
    " " * 8 + "morvane",
    " " * 8 + "-" * 23,
    " " * 8 + ".. currentmodule:: morvane",
    "",
    " " * 8 + ".. autosummary::",
    " " * 11 + ":toctree: _generate",
    "",
    " " * 12 + "ini_load",
    " " * 12 + "eval_type",
    " " * 12 + "simple_hmac",
    " " * 12 + "sha256",
    " " * 12 + "extract_between",
    " " * 4,
])


@pytest.mark.parametrize("name", SIGNATURES)
def test_function_signature_and_docstring(name):
    function = getattr(_morvane, name)
    signature, description = SIGNATURES[name]
    assert function.__doc__ == f"{signature}\n\n{description}\n"
    assert function.__name__ == name
    assert function.__module__ == "_morvane"
    assert getattr(morvane, name) is function


@pytest.mark.parametrize("attribute", BATCH_SIGNATURES)
def test_batch_function_is_private_in_the_extension_and_public_in_the_package(attribute):
    name, signature, description = BATCH_SIGNATURES[attribute]
    function = getattr(_morvane, attribute)
    assert function.__doc__ == f"{signature}\n\n{description}\n"
    assert function.__name__ == name
    assert function.__module__ == "_morvane"
    assert getattr(morvane, name) is function and name in morvane.__all__
    assert not hasattr(_morvane, name)
    assert signature in pydoc.render_doc(getattr(morvane, name))


def test_registration_order_and_attributes():
    # The public names are exactly the eight functions, in registration order.
    assert [name for name in vars(_morvane) if not name.startswith("_")] == list(SIGNATURES)
    functions = [name for name in vars(_morvane) if name in SIGNATURES or name in BATCH_SIGNATURES]
    assert functions == list(SIGNATURES) + list(BATCH_SIGNATURES)
    assert _morvane.__doc__ == MODULE_DOC and len(_morvane.__doc__) == 260
    assert _morvane.__name__ == "_morvane"
    assert _morvane.__version__ == "1.4.2" == morvane.__version__


def test_one_version_from_the_project_file_to_the_module_and_the_package():
    # The project file's version reaches the installed distribution's metadata
    # and, through the build, the compiled module; the package takes it from there.
    assert _morvane.__version__ == importlib.metadata.version("morvane") == morvane.__version__


@pytest.mark.parametrize("call", [
    lambda: _morvane.eval_type(12),
    lambda: _morvane.eval_type(None),
    lambda: _morvane.eval_datetime(),
    lambda: _morvane.eval_csv(["a"]),
    lambda: _morvane.eval_type("1", "2"),
    lambda: _morvane.eval_type(text="1"),
    lambda: _morvane.eval_type("\ud800"),               # not encodable as UTF-8
    lambda: _morvane.extract_between(bytearray(b"x"), "a", "b"),
    lambda: _morvane.extract_between("x", "a", "b"),
    lambda: _morvane.extract_between(b"x", b"a", "b"),
    lambda: _morvane.extract_between(b"x", "a", None),
    lambda: _morvane.apply_match("abc", ["b"]),          # swapped arguments
    lambda: _morvane.apply_match(("abc",), "b"),
    lambda: _morvane.simple_sha256(None),
    lambda: _morvane.simple_sha256(),
    lambda: _morvane.simple_hmac("abc"),
    lambda: _morvane.simple_hmac(b"abc"),
    lambda: _morvane.simple_hmac(["a", 1]),
    lambda: _morvane.simple_hmac(["a", "b"], None),
    lambda: _morvane.simple_hmac(["a", "b"], 5),
    lambda: _morvane.ini_load(1, 2, 3, 4, 5),
    lambda: _morvane.ini_load(path="x"),
])
def test_refused_arguments_raise_type_error(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call()


@pytest.mark.parametrize("value", ["2021-03-04", b"2021-03-04", bytearray(b"2021-03-04")])
def test_text_parameters_take_str_bytes_and_bytearray(value):
    assert str(_morvane.eval_datetime(value)) == "2021-03-04"


def run_python(code, env=None):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("first", ["_morvane", "morvane"])
def test_both_import_orders_give_one_module(first):
    code = (f"import {first}\nimport sys, _morvane, morvane, morvane._types\n"
            "assert sys.modules['_morvane'] is _morvane\n"
            "assert morvane.eval_datetime is _morvane.eval_datetime\n"
            "assert type(_morvane.eval_datetime('2021-03-04 05:06:07.250')) is morvane._types.datetime_ms\n"
            "print('ok')")
    result = run_python(code)
    assert result.stdout.strip() == "ok", result.stderr


def test_failed_load_time_import_fails_the_import_and_the_process_goes_on():
    code = ("import sys\n"
            "sys.modules['decimal'] = None\n"
            "try:\n"
            "    import _morvane\n"
            "except ImportError as error:\n"
            "    print(type(error).__name__, 'decimal' in str(error))\n"
            "print('_morvane' in sys.modules)\n"
            "del sys.modules['decimal']\n"
            "import _morvane\n"
            "print(str(_morvane.eval_datetime('2021-03-04')))\n")
    result = run_python(code)
    assert result.stdout.split("\n")[:3] == ["ModuleNotFoundError True", "False", "2021-03-04"], result.stderr


@pytest.mark.skipif(shutil.which("nm") is None, reason="nm is not installed")
def test_the_shared_object_exports_only_its_entry_point():
    done = subprocess.run(["nm", "-D", "--defined-only", _morvane.__file__], capture_output=True, text=True,
                          check=True)
    assert [line.split()[-1] for line in done.stdout.splitlines()] == ["PyInit__morvane"]
