"""ini_load: argument forms, reader choice, section rules, entry readers with their
environment and default fallbacks, file resolution and reading, warnings, bad input.

Everything runs against real files in a temporary folder, the real process
environment and the real logging system.
"""

import decimal
import logging
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile

import pytest

from morvane import eval_type, ini_load

LOGGER = "morvane.ini_load"

APP = "[db]\nhost = x\nport = 5432\n"


@pytest.fixture
def folder(tmp_path, monkeypatch):
    """A temporary working folder; write(name, text) puts a file in it and returns its name."""
    monkeypatch.chdir(tmp_path)

    def write(name, text):
        data = text.encode() if isinstance(text, str) else text
        (tmp_path / name).write_bytes(data)
        return name

    write.path = tmp_path
    return write


@pytest.fixture
def warnings(caplog):
    """The messages logged on the loader's logger during the test."""
    caplog.set_level(logging.WARNING, logger=LOGGER)
    return lambda: [r.getMessage() for r in caplog.records if r.name == LOGGER]


def load_text(folder, text, **kwargs):
    """The dict ini_load builds for one file holding `text` at the top level."""
    return ini_load({None: folder("t.ini", text)}, **kwargs)


# --- A slow reference for reading every section and every entry -------------------

def ref_section_start(text, start):
    at = start
    while True:
        at = text.find(b"[", at)
        if at < 0:
            return max(len(text) - 1, 0)
        if at == 0 or text[at - 1:at] in (b"\n", b" "):
            return at + 1
        at += 1


def ref_entries(text, begin, end, into):
    brk = text.find(b"\n", begin, end) if begin < end else -1
    while brk >= 0:
        nxt = text.find(b"\n", brk + 1, end)
        stop = nxt if nxt >= 0 else end
        line = text[brk + 1:stop]
        if line.endswith(b"\r") and text[stop:stop + 1] == b"\n":
            line = line[:-1]  # CR LF is one line break
        brk = nxt
        hash_at = line.find(b"#")
        comment = len(line) if hash_at < 0 else hash_at
        eq = line.find(b"=", 0, comment)
        if eq <= 0:
            continue
        value = line[eq + 1:comment].strip(b" \t")
        if value:
            into[line[:eq].strip(b" \t").decode()] = eval_type(value)


def ref_read_all(text):
    """Every section of a file text (ending with a line feed) into a new dict."""
    target = {}
    first = text.find(b"[")
    if first < 0:
        prefixed = b"\n" + text
        ref_entries(prefixed, 0, ref_section_start(prefixed, len(prefixed) - 1), target)
        return target
    pos = first + 1
    while True:
        close = text.find(b"]", pos)
        name = (text[pos:close] if close >= 0 else text[pos:]).decode()
        target.setdefault(name, {})
        if close < 0:
            return target
        end = ref_section_start(text, pos)
        ref_entries(text, close, end, target[name])
        if end == len(text) - 1:
            return target
        pos = end


# --- Argument forms ------------------------------------------------------------------

def test_a_path_returns_its_sections_under_the_path(folder):
    folder("app.ini", APP)
    assert ini_load("app.ini") == {"app.ini": {"db": {"host": "x", "port": 5432}}}


def test_a_list_of_paths_keys_each_by_the_path_as_written(folder, warnings):
    folder("a.ini", "[s]\nv = 1\n")
    folder("b.ini", "[s]\nv = 2\n")
    result = ini_load(["./b.ini", "a.ini", 7, None])
    assert result == {"./b.ini": {"s": {"v": 2}}, "a.ini": {"s": {"v": 1}}}
    assert list(result) == ["./b.ini", "a.ini"]  # byte-wise order of the names
    assert warnings() == []


def test_targets_are_walked_in_byte_wise_order(folder):
    for name in ("b", "B", "a", "ab"):
        folder(name, "")
    assert list(ini_load(["b", "B", "ab", "a"])) == ["B", "a", "ab", "b"]


def test_a_single_null_word_target_puts_sections_at_the_top(folder):
    folder("a.ini", "[s]\nv = 1\n")
    folder("b.ini", "[t]\nw = 2\n")
    assert ini_load({None: "a.ini"}) == {"s": {"v": 1}}
    assert ini_load({"null": ["a.ini"]}) == {"s": {"v": 1}}
    # With two entries a null word is an ordinary key.
    assert ini_load({None: "a.ini", "x": "b.ini"}) == {"None": {"s": {"v": 1}}, "x": {"t": {"w": 2}}}


def test_paths_of_one_target_merge_and_later_files_win(folder):
    folder("a.ini", "[s]\nv = 1\nonly_a = a\n[t]\nk = 1\n")
    folder("b.ini", "[s]\nv = 2\n")
    assert ini_load({"cfg": ["a.ini", "b.ini"]}) == {"cfg": {"s": {"v": 2, "only_a": "a"}, "t": {"k": 1}}}


@pytest.mark.parametrize("files", [0, None, 12, 1.5, (), bytearray(b"a.ini"), {"a.ini"}, {}.keys()])
def test_arguments_that_name_nothing_give_an_empty_result(folder, warnings, files):
    folder("a.ini", APP)
    assert ini_load(files) == {}
    assert ini_load(files, sections=files, keys=files if files is not None else 0) == {}
    assert warnings() == []


class FsPath:
    """An os.PathLike that is not a pathlib path."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("path", [b"app.ini", pathlib.Path("app.ini"), FsPath("app.ini"), FsPath(b"app.ini")],
                         ids=["bytes", "pathlib", "str-fspath", "bytes-fspath"])
def test_a_files_path_may_be_bytes_or_path_like(folder, warnings, path):
    folder("app.ini", APP)
    sections = {"db": {"host": "x", "port": 5432}}
    # Alone, in a list or a tuple: the target is named by the path's text.
    for files in (path, [path], (path,), ("other.ini", path)):
        assert ini_load(files)["app.ini"] == sections
    # As a dict value, alone, in a list or in a tuple.
    for value in (path, [path], (path, None)):
        assert ini_load({"cfg": value}) == {"cfg": sections}
    assert ini_load({None: path}) == sections
    assert warnings() == ["skipping file 'other.ini', because not exists!"]


def test_sections_and_keys_keep_their_rules_for_bytes_tuples_and_paths(folder):
    folder("a.ini", APP)
    for other in (("db",), b"db", pathlib.Path("db")):
        assert ini_load("a.ini", sections=other) == ini_load("a.ini")
        assert ini_load("a.ini", keys=other) == ini_load("a.ini")


def test_a_non_utf8_path_names_its_target_by_its_file_system_text(folder):
    name = os.fsdecode(b"caf\xe9.ini")
    try:
        folder(name, APP)
    except (OSError, UnicodeError):
        pytest.skip("the file system refuses the name")
    expected = {"db": {"host": "x", "port": 5432}}
    assert ini_load(b"caf\xe9.ini") == {name: expected}
    assert ini_load([pathlib.Path(name)]) == {name: expected}
    # A bytes dict key is a target name, not a path: it must be UTF-8.
    with pytest.raises(UnicodeDecodeError):
        ini_load({b"caf\xe9.ini": None, "x": None})


def test_a_path_like_whose_fspath_fails_raises_its_error(folder):
    for bad in (FsPath(5), FsPath(None)):
        with pytest.raises(TypeError):
            ini_load([bad])


def test_a_target_with_no_file_is_an_empty_dict(folder, warnings):
    assert ini_load({"cfg": None}) == {"cfg": {}}
    assert ini_load({"cfg": []}) == {"cfg": {}}
    # A value that is neither None, a list, a tuple nor a path adds no target at all.
    assert ini_load({"cfg": 5, "other": bytearray(b"x")}) == {}
    # Items of a path list that are not paths are skipped.
    folder("a.ini", APP)
    assert ini_load({"cfg": [1, bytearray(b"a.ini"), 2.5]}) == {"cfg": {}}
    assert warnings() == []


def test_a_target_with_no_file_still_takes_fallbacks(folder, monkeypatch):
    monkeypatch.setenv("port", "8080")
    assert ini_load({"cfg": None}, keys=["port", "user"], defaults={"user": "me"}) == \
        {"cfg": {"port": 8080, "user": "me"}}


def test_the_same_text_under_two_key_types_is_one_target(folder):
    folder("a.ini", "[s]\nv = 1\n")
    folder("b.ini", "[s]\nv = 2\n")
    # str and bytes keys with equal bytes share one map entry; the later value replaces the earlier.
    assert ini_load({"cfg": "a.ini", b"cfg": "b.ini"}) == {"cfg": {"s": {"v": 2}}}


# --- Failures of the argument conversion ---------------------------------------------------

ODD_KEYS = [1, 2.5, True, (1,), frozenset({"a"}), object(), pathlib.Path("a")]


@pytest.mark.parametrize("key", ODD_KEYS, ids=lambda k: type(k).__name__)
@pytest.mark.parametrize("argument", ["files", "sections", "keys", "defaults"])
def test_a_dict_key_that_is_not_text_raises_runtime_error(folder, argument, key):
    with pytest.raises(RuntimeError):
        ini_load(**{argument: {key: "x"}})


@pytest.mark.parametrize("key", [None, "k", b"k"])
@pytest.mark.parametrize("argument", ["files", "sections", "keys", "defaults"])
def test_none_str_and_bytes_keys_are_accepted(folder, argument, key):
    ini_load(**{argument: {key: None}})


def test_default_list_items_must_be_text(folder):
    assert ini_load(keys="a", defaults=["a", b"b", bytearray(b"c")]) == {"a": "a"}
    for item in (None, 3, ("a",)):
        with pytest.raises(RuntimeError):
            ini_load(keys="a", defaults=["a", item])


def test_a_str_that_cannot_be_encoded_raises_runtime_error(folder):
    with pytest.raises(RuntimeError):
        ini_load({"cfg": "\ud800.ini"})
    with pytest.raises(RuntimeError):
        ini_load({"\ud800": None})


def test_conversion_stops_at_the_first_failing_argument(folder):
    class Defaults(dict):
        def keys(self):
            raise KeyError("keys was called")

    # files fails first: defaults.keys() is never reached.
    with pytest.raises(RuntimeError):
        ini_load({1: "x"}, keys=None, defaults=Defaults(a=1))
    with pytest.raises(KeyError, match="keys was called"):
        ini_load({"cfg": None}, keys=None, defaults=Defaults(a=1))


@pytest.mark.parametrize("defaults", [0, ["port"], "port", 5.0])
def test_keys_none_needs_defaults_with_keys(folder, defaults):
    with pytest.raises(AttributeError):
        ini_load({"cfg": None}, keys=None, defaults=defaults)


def test_keys_none_with_defaults_none_reads_everything(folder):
    folder("app.ini", APP)
    assert ini_load("app.ini", keys=None, defaults=None) == {"app.ini": {"db": {"host": "x", "port": 5432}}}


@pytest.mark.parametrize("path", ["", ".", "./"])
def test_paths_with_nothing_to_name_raise_index_error(folder, path):
    with pytest.raises(IndexError):
        ini_load([path])


def test_non_utf8_names_raise_unicode_decode_error(folder):
    folder("a.ini", APP)
    with pytest.raises(UnicodeDecodeError):
        ini_load({b"\xff": "a.ini", "x": None})
    with pytest.raises(UnicodeDecodeError):
        ini_load("a.ini", sections={b"\xff": "db"})
    with pytest.raises(UnicodeDecodeError):
        ini_load("a.ini", keys={b"\xff": "host"})
    folder("bad.ini", b"[caf\xe9]\nx = 1\n")
    with pytest.raises(UnicodeDecodeError):
        ini_load("bad.ini")
    folder("badkey.ini", b"[s]\n\xe9 = 1\n")
    with pytest.raises(UnicodeDecodeError):
        ini_load("badkey.ini")


def test_a_section_that_cannot_become_a_dict_raises_and_returns_nothing(folder):
    # The first file puts the entry db = 5 at the top; the second file's [db] needs a dict there.
    folder("flat.ini", "db = 5\n")
    folder("sect.ini", "[db]\nhost = x\n")
    with pytest.raises(TypeError):
        ini_load({None: ["flat.ini", "sect.ini"]})



def test_a_section_value_that_dict_accepts_is_read_into_a_copy(folder, monkeypatch):
    for name in ("db", "DB", "host", "HOST"):
        monkeypatch.delenv(name, raising=False)
    # The first file has no sections: its fallbacks put db (a list of pairs) at the top.
    # The second file's [db] is read into dict(db), which is not stored back.
    folder("flat.ini", "x = 1\n")
    folder("sect.ini", "[db]\nhost = y\n")
    pairs = [("k", "v")]
    result = ini_load({None: ["flat.ini", "sect.ini"]}, keys=None, defaults={"db": pairs, "host": "h"})
    assert result == {"db": [("k", "v")], "host": "h"}
    assert result["db"] is pairs


# --- Reader choice ----------------------------------------------------------------------

CHOICE_TEXT = "lead = 0\n[db]\nhost = x\nport = 1\n[web]\nport = 2\n"


@pytest.mark.parametrize("sections, keys, expected", [
    (0, 0, {"db": {"host": "x", "port": 1}, "web": {"port": 2}}),
    ("web", 0, {"web": {"port": 2}}),
    (0, "port", {"db": {"port": 1}, "web": {"port": 2}}),
    (["db"], ["port"], {"db": {"port": 1}}),
])
def test_reader_choice(folder, sections, keys, expected):
    assert load_text(folder, CHOICE_TEXT, sections=sections, keys=keys) == expected


# --- Sections ----------------------------------------------------------------------------

@pytest.mark.parametrize("text, expected", [
    # No "[": every entry straight into the target.
    ("a = 1\nb = x\n", {"a": 1, "b": "x"}),
    # Lines before the first "[" are not read; the first "[" opens wherever it stands.
    ("lead = 1\nx = y[s]\nv = 2\n", {"s": {"v": 2}}),
    # A "[" mid-value is body text; a "[" after a space opens a section there.
    ("[a]\nx = y[1]\n[b]\nz = 2\n", {"a": {"x": "y[1]"}, "b": {"z": 2}}),
    # (a's region ends just after that "[", so its last line is x = [).
    ("[a]\nx = [1, 2]\ny = 3\n", {"a": {"x": "["}, "1, 2": {"y": 3}}),
    # The same section twice: one dict, later values win.
    ("[a]\nx = 1\ny = 1\n[b]\n[a]\nx = 2\n", {"a": {"x": 2, "y": 1}, "b": {}}),
    # Names keep their spaces; the rest of a header line is not an entry.
    ("[ a ] k = 1\nv = 2\n", {" a ": {"v": 2}}),
    # A "[" with no "]": an empty dict under the text to the end, and nothing more.
    ("[a]\nx = 1\n[tail\ny = 2\n", {"a": {"x": 1}, "tail\ny = 2\n": {}}),
    # An empty header.
    ("[]\nx = 1\n", {"": {"x": 1}}),
])
def test_section_rules(folder, text, expected):
    assert load_text(folder, text) == expected


SELECT_TEXT = ("lead = 0\n"
               "[web]\nurl = http://h/[db]\nport = 1\n"
               "[db]\nhost = a\n"
               "[extra]\nhost = b\nmore = 2\n")


@pytest.mark.parametrize("sections, expected", [
    # The first "[db]" anywhere counts, even inside a value; its region stops at the next header line.
    ("db", {"db": {"port": 1}}),
    (["extra"], {"extra": {"host": "b", "more": 2}}),
    # Several headers read into one dict in list order.
    ({"both": ["web", "extra"]}, {"both": {"url": "http://h/[db]", "port": 1, "host": "b", "more": 2}}),
    # The stored name is the dict key, whatever the header.
    ({"mine": "extra"}, {"mine": {"host": "b", "more": 2}}),
    # A null-word name with no headers: the leading region (text before the first header
    # and the whole first section) into the target itself.
    ({None: None}, {"lead": 0, "url": "http://h/[db]", "port": 1}),
    # A name with no headers: every entry of the text, flattened.
    ({"all": []}, {"all": {"lead": 0, "url": "http://h/[db]", "port": 1, "host": "b", "more": 2}}),
    # A null-word header that is not in the text.
    ({"flat": ["NULL"]}, {"flat": {"lead": 0, "url": "http://h/[db]", "port": 1, "host": "b", "more": 2}}),
    ({"none": ["none"]}, {"lead": 0, "url": "http://h/[db]", "port": 1}),
    ({"top": [None]}, {"top": {"lead": 0, "url": "http://h/[db]", "port": 1, "host": "b", "more": 2}}),
    # A section that is not there leaves its dict empty.
    ({"x": ["missing"]}, {"x": {}}),
])
def test_selected_sections(folder, sections, expected):
    assert load_text(folder, SELECT_TEXT, sections=sections) == expected


def test_a_missing_selected_section_is_filled_by_fallbacks(folder, monkeypatch):
    for name in ("host", "port", "PORT"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HOST", "10.0.0.1")
    import ipaddress
    assert load_text(folder, SELECT_TEXT, sections=["missing"], keys=["host", "port"],
                     defaults={"port": 99}) == {"missing": {"host": ipaddress.ip_address("10.0.0.1"), "port": 99}}


def test_selected_sections_are_walked_in_byte_wise_order(folder):
    result = load_text(folder, SELECT_TEXT, sections=["web", "extra", "db"])
    assert list(result) == ["db", "extra", "web"]


# --- Reading every entry ---------------------------------------------------------------------

@pytest.mark.parametrize("line, expected", [
    ("a = 1 # note", {"a": 1}),
    ("# a = 1", {}),
    ("a = b = c", {"a": "b = c"}),
    ("a =", {}),
    ("a = \t ", {}),
    ("=5", {}),
    (" =5", {"": 5}),
    ("; a = 1", {"; a": 1}),
    ("a # = 1", {}),
    ("a\t=\ttrue", {"a": True}),
    ("Key = null", {"Key": None}),
    ("q = '5'", {"q": 5}),
    ("a = 1\r", {"a": 1}),  # a CR before the line feed belongs to the line break
    ("a = 1\r\r", {"a": "1\r"}),  # only that one: a CR is not a blank
    ("a = 1\r2", {"a": "1\r2"}),
    ("a = 1 \r", {"a": 1}),
    ("no sign here", {}),
])
def test_plain_entry_lines(folder, line, expected):
    assert load_text(folder, "[s]\n" + line + "\n")["s"] == expected


def test_plain_reading_last_line_wins_and_case_matters(folder):
    assert load_text(folder, "[s]\nk = 1\nK = 2\nk = 3\n") == {"s": {"k": 3, "K": 2}}


def test_a_last_line_without_line_feed_reads_the_same(folder):
    assert load_text(folder, "[s]\nk = 1") == load_text(folder, "[s]\nk = 1\n") == {"s": {"k": 1}}


# --- Reading selected entries ------------------------------------------------------------------

KEYS_TEXT = ("[a]\n"
             "hostname = x\n"
             "host = 1\n"
             "host = 2\n"
             "port = 5 # comment\n"
             "db_host = h\n"
             "db_port = 6\n"
             "x = port\n")


@pytest.mark.parametrize("keys, expected", [
    ("host", {"host": 2}),                      # exact key only; the last hit wins
    ({"p": "port"}, {"p": "5 # comment"}),       # "#" belongs to the value here
    ({"port": "*"}, {"port": ["5 # comment", 6]}),
    ({"db": "**"}, {"db": {"db_host ": "h", "db_port ": 6}}),
    ({"h": ["hostname", "host"]}, {"h": 2}),
    ({"z": "zzz"}, {}),                          # no hit, no fallback: no entry
    ({"x": None}, {}),                           # an empty pattern list is skipped
])
def test_selected_entry_modes(folder, keys, expected):
    assert load_text(folder, KEYS_TEXT, keys=keys) == {"a": expected}


def test_a_hit_may_be_anywhere_on_a_line(folder):
    text = "[s]\nname = x # port = 7\n# port = 8\nx[port] = 9\n"
    assert load_text(folder, text, keys={"port": "*"}) == {"s": {"port": [7, 8, 9]}}


def test_the_header_line_of_a_region_is_not_scanned(folder, monkeypatch):
    monkeypatch.delenv("k", raising=False)
    monkeypatch.delenv("K", raising=False)
    assert load_text(folder, "[s] k = 1\nv = 2\n", keys=["k", "v"]) == {"s": {"v": 2}}


def test_empty_patterns_find_nothing_and_only_fallbacks_act(folder, monkeypatch):
    monkeypatch.delenv("x", raising=False)
    monkeypatch.delenv("X", raising=False)
    text = "[s]\n" + "= = =\n" * 1000
    assert load_text(folder, text, keys="") == {"s": {}}
    assert load_text(folder, text, keys={"x": ""}, defaults={"x": 1}) == {"s": {"x": 1}}
    # A pattern of "=" hits at one "=" and goes on from the next: the line's key is "=".
    assert load_text(folder, text, keys={"x": "="}) == {"s": {"x": "="}}
    assert load_text(folder, text, keys={"x": "*"}) == {"s": {}}


def test_environment_fallback_exact_then_upper_case(folder, monkeypatch):
    monkeypatch.delenv("db_user", raising=False)
    monkeypatch.setenv("DB_USER", "admin")
    assert load_text(folder, KEYS_TEXT, keys="db_user") == {"a": {"db_user": "admin"}}
    monkeypatch.setenv("db_user", "42")
    assert load_text(folder, KEYS_TEXT, keys="db_user") == {"a": {"db_user": 42}}
    # An empty variable counts as set, and evaluates to None.
    monkeypatch.setenv("db_user", "")
    assert load_text(folder, KEYS_TEXT, keys="db_user", defaults={"db_user": 1}) == {"a": {"db_user": None}}


def test_environment_upper_casing_is_ascii_only(folder, monkeypatch):
    monkeypatch.setenv("STRASSE", "ascii")
    monkeypatch.delenv("straße", raising=False)
    assert load_text(folder, KEYS_TEXT, keys="straße") == {"a": {}}
    monkeypatch.setenv("STRAßE", "kept")
    assert load_text(folder, KEYS_TEXT, keys="straße") == {"a": {"straße": "kept"}}


def test_the_environment_is_looked_up_by_the_pattern(folder, monkeypatch):
    monkeypatch.delenv("service_host", raising=False)
    monkeypatch.delenv("group", raising=False)
    monkeypatch.setenv("SERVICE_HOST", "from-env")
    monkeypatch.delenv("host", raising=False)
    monkeypatch.delenv("HOST", raising=False)
    assert load_text(folder, KEYS_TEXT, keys={"h": "service_host"}) == {"a": {"h": "from-env"}}
    # In list and group mode the pattern is the entry name.
    monkeypatch.setenv("GROUP", "7")
    assert load_text(folder, KEYS_TEXT, keys={"group": "**"}) == {"a": {"group": 7}}


def test_defaults_are_used_as_given_and_looked_up_by_entry_name(folder, monkeypatch):
    monkeypatch.delenv("service_port", raising=False)
    monkeypatch.delenv("SERVICE_PORT", raising=False)
    marker = ["not", "evaluated"]
    result = load_text(folder, KEYS_TEXT, keys={"sp": "service_port", "m": "nothing", "n": "nothing2"},
                       defaults={"sp": "5", "m": marker, "service_port": 1, "n": None})
    assert result == {"a": {"sp": "5", "m": marker, "n": None}}
    assert result["a"]["m"] is marker


def test_keys_from_defaults(folder, monkeypatch):
    monkeypatch.delenv("timeout", raising=False)
    monkeypatch.setenv("TIMEOUT", "1.5")
    monkeypatch.delenv("retries", raising=False)
    monkeypatch.delenv("RETRIES", raising=False)
    text = "[a]\nport = 1\n[b]\nother = 2\n"
    monkeypatch.delenv("port", raising=False)
    monkeypatch.delenv("PORT", raising=False)
    result = load_text(folder, text, keys=None, defaults={"port": 5432, "timeout": 9, "retries": 3, b"raw": 1})
    # Only str keys of defaults become key patterns.
    assert result == {"a": {"port": 1, "timeout": 1.5, "retries": 3},
                      "b": {"port": 5432, "timeout": 1.5, "retries": 3}}


def test_fallback_runs_after_each_pattern_and_stores_through_get(folder, monkeypatch):
    monkeypatch.setenv("N2", "3")
    for name in ("n1", "N1", "n2", "v", "V"):
        monkeypatch.delenv(name, raising=False)
    # The default set after the first pattern is overridden by a hit of the second.
    assert load_text(folder, KEYS_TEXT, keys={"v": ["n1", "host"]}, defaults={"v": 0}) == {"a": {"v": 2}}
    # A stored None stays None: the environment value of the second pattern does not replace it.
    assert load_text(folder, KEYS_TEXT, keys={"v": ["n1", "n2"]}, defaults={"v": None}) == {"a": {"v": None}}
    # A text hit of None is a value like any other for the fallback test.
    text = "[a]\nv = null\n"
    assert load_text(folder, text, keys=["v"], defaults={"v": 1}) == {"a": {"v": None}}


def test_mode_clashes_raise_python_errors(folder):
    with pytest.raises(AttributeError):
        load_text(folder, KEYS_TEXT, keys={"port": ["port", "*"]})
    with pytest.raises(TypeError):
        load_text(folder, KEYS_TEXT, keys={"db": ["nohit", "**"]}, defaults={"db": "scalar"})


def test_list_mode_adds_to_a_copy_of_the_default_object(folder, monkeypatch):
    monkeypatch.delenv("nohit", raising=False)
    monkeypatch.delenv("NOHIT", raising=False)
    # The fallback after the first pattern stores the given list; list mode then
    # adds to a copy of it, never to the caller's own list.
    given = [0]
    result = load_text(folder, KEYS_TEXT, keys={"port": ["nohit", "*"]}, defaults={"port": given})
    assert result == {"a": {"port": [0, "5 # comment", 6]}}
    assert given == [0] and result["a"]["port"] is not given


@pytest.mark.parametrize("keys, line, given, grown", [
    ({"hosts": "*"}, "hosts = h1", ["h0"], ["h0", "h1"]),
    ({"db": "**"}, "db_hosts = h1", {"db_x": 0}, {"db_x": 0, "db_hosts ": "h1"}),
])
def test_a_default_grown_in_one_section_stays_the_same_elsewhere(folder, monkeypatch, keys, line, given, grown):
    for name in ("hosts", "HOSTS", "db", "DB"):
        monkeypatch.delenv(name, raising=False)
    name = next(iter(keys))
    # [a] falls back to the default first; its second region then finds the line.
    text = f"[a]\n[b]\n[a]\n{line}\n"
    result = load_text(folder, text, keys=keys, defaults={name: given})
    assert result == {"a": {name: grown}, "b": {name: given}}
    # The caller's object is unchanged, and a section that only received it keeps the object itself.
    assert given == ({"db_x": 0} if name == "db" else ["h0"])
    assert result["b"][name] is given and result["a"][name] is not given
    # The same through two files of one target.
    folder("one.ini", "[a]\n")
    folder("two.ini", f"[a]\n{line}\n")
    assert ini_load({None: ["one.ini", "two.ini"]}, keys=keys, defaults={name: given}) == {"a": {name: grown}}
    assert given == ({"db_x": 0} if name == "db" else ["h0"])


def test_defaults_only_pass(folder, warnings, monkeypatch):
    monkeypatch.delenv("port", raising=False)
    monkeypatch.delenv("PORT", raising=False)
    assert ini_load(keys=None, defaults={"port": 5432}) == {"port": 5432}
    assert warnings() == ["no sections or files to load, loading default values only."]
    # Without a key filter the pass adds nothing, but still warns.
    assert ini_load(defaults={"port": 5432}) == {}
    assert len(warnings()) == 2
    # A missing file for a single top-level target leaves the result empty: the pass runs too.
    assert ini_load({None: "missing.ini"}, keys=None, defaults={"port": 1}) == {"port": 1}
    assert warnings()[2:] == ["skipping file 'missing.ini', because not exists!",
                              "no sections or files to load, loading default values only."]


def test_defaults_only_pass_with_selected_sections(folder, warnings, monkeypatch):
    monkeypatch.delenv("port", raising=False)
    monkeypatch.delenv("PORT", raising=False)
    # The empty text has no [db]: db gets an empty region, so its fallbacks act.
    assert ini_load(sections="db", keys=None, defaults={"port": 1}) == {"db": {"port": 1}}
    assert ini_load({"cfg": None}, sections=["db", "web"], keys=["port"], defaults={"port": 1}) == \
        {"cfg": {"db": {"port": 1}, "web": {"port": 1}}}
    assert warnings() == ["no sections or files to load, loading default values only."]


def test_ini_load_without_arguments_logs_nothing(warnings):
    assert ini_load() == {}
    assert ini_load(None, None, None, None) == {}
    assert warnings() == []


# --- Files and warnings ------------------------------------------------------------------------

def test_a_missing_file_warns_with_the_resolved_path(folder, warnings):
    assert ini_load({"cfg": "./missing.ini"}) == {"cfg": {}}
    assert warnings() == ["skipping file 'missing.ini', because not exists!"]


def test_home_expansion(folder, warnings, monkeypatch):
    monkeypatch.setenv("HOME", "/home/u")
    ini_load(["~/x.ini", "~x.ini", "./~/y.ini"])
    assert warnings() == ["skipping file '/home/u//y.ini', because not exists!",
                          "skipping file '/home/u//x.ini', because not exists!",
                          "skipping file '/home/u/x.ini', because not exists!"]
    monkeypatch.setenv("HOME", str(folder.path))
    folder("real.ini", APP)
    assert ini_load(["~/real.ini"]) == {"~/real.ini": {"db": {"host": "x", "port": 5432}}}
    monkeypatch.delenv("HOME")
    ini_load(["~/z.ini"])
    assert warnings()[-1] == "skipping file '~/z.ini', because not exists!"


def test_things_that_are_not_regular_files_are_skipped_with_a_warning(folder, warnings):
    os.mkfifo(folder.path / "pipe")
    (folder.path / "dir").mkdir()
    assert ini_load({"cfg": ["pipe", "dir", "/dev/null"]}) == {"cfg": {}}
    assert warnings() == ["skipping file 'pipe', because not exists!",
                          "skipping file 'dir', because not exists!",
                          "skipping file '/dev/null', because not exists!"]


def test_a_symbolic_link_to_a_file_is_followed(folder):
    folder("real.ini", APP)
    os.symlink("real.ini", folder.path / "link.ini")
    assert ini_load("link.ini") == {"link.ini": {"db": {"host": "x", "port": 5432}}}


def test_null_word_paths_are_skipped_silently(folder, warnings):
    assert ini_load({"cfg": [None, "null", "NA", "./none"]}) == {"cfg": {}}
    assert warnings() == []
    # A null word that names a real file is read like any path.
    folder("None", APP)
    assert ini_load({"cfg": [None]}) == {"cfg": {"db": {"host": "x", "port": 5432}}}


def test_a_path_holding_a_nul_character_names_no_file(folder, warnings):
    folder("a.ini", APP)
    assert ini_load({"cfg": "a.ini\0junk"}) == {"cfg": {}}
    assert warnings() == ["skipping file 'a.ini\0junk', because not exists!"]


def test_a_regular_file_that_fails_to_read_raises_os_error():
    # Reading the process's own memory file at offset 0 fails (EIO), whoever runs the test.
    with pytest.raises(OSError) as raised:
        ini_load("/proc/self/mem")
    assert raised.value.filename == "/proc/self/mem"
    assert ini_load({"cfg": None}) == {"cfg": {}}


UNREADABLE_CHILD = """
import os, sys
from morvane import ini_load
if os.geteuid() == 0:  # root reads every file: drop to an unprivileged user
    os.setgid(65534)
    os.setuid(65534)
path = sys.argv[1]
try:
    ini_load({"cfg": [path]})
except PermissionError as error:
    print("PermissionError", error.filename == path)
print(ini_load({"cfg": None}))
"""


def test_an_unreadable_file_raises_permission_error_and_the_process_goes_on(tmp_path):
    folder = tempfile.mkdtemp()
    try:
        os.chmod(folder, 0o755)
        path = os.path.join(folder, "locked.ini")
        with open(path, "w") as f:
            f.write(APP)
        os.chmod(path, 0)
        done = subprocess.run([sys.executable, "-c", UNREADABLE_CHILD, path], capture_output=True, text=True,
                              timeout=60)
    finally:
        shutil.rmtree(folder)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "PermissionError True\n{'cfg': {}}\n"


def test_the_logger_is_looked_up_for_each_warning(folder, caplog):
    caplog.set_level(logging.WARNING, logger=LOGGER)
    logger = logging.getLogger(LOGGER)
    old = logger.level
    try:
        logger.setLevel(logging.ERROR)
        ini_load("missing.ini")
        assert [r for r in caplog.records if r.name == LOGGER] == []
        logger.setLevel(logging.WARNING)
        ini_load("missing.ini")
        assert [r.levelno for r in caplog.records if r.name == LOGGER] == [logging.WARNING]
    finally:
        logger.setLevel(old)


def test_an_error_raised_by_logging_propagates(folder):
    class Refuse(logging.Handler):
        def emit(self, record):
            raise ValueError("handler refused")

        def handleError(self, record):
            raise

    logger = logging.getLogger(LOGGER)
    handler = Refuse()
    logger.addHandler(handler)
    try:
        with pytest.raises(ValueError, match="handler refused"):
            ini_load("missing.ini")
    finally:
        logger.removeHandler(handler)


# --- Bad input -----------------------------------------------------------------------------------

def test_crlf_bom_and_nul_bytes(folder):
    assert load_text(folder, b"[a]\r\nx = 1\r\n") == {"a": {"x": 1}}
    # A byte-order mark before the first header is never read; without headers it starts the first key.
    assert load_text(folder, b"\xef\xbb\xbf[a]\nx = 1\n") == {"a": {"x": 1}}
    assert load_text(folder, b"\xef\xbb\xbfx = 1\n") == {"\ufeffx": 1}
    assert load_text(folder, b"[a\0b]\nk\0 = v\0w\n") == {"a\0b": {"k\0": "v\0w"}}


def test_a_line_of_megabytes(folder):
    value = "v" * (4 << 20)
    assert load_text(folder, "[s]\nbig = " + value + "\nafter = 1\n") == {"s": {"big": value, "after": 1}}
    assert load_text(folder, "[s]\nbig = " + value + "\n", keys={"big": "*"}) == {"s": {"big": [value]}}
    # A long line with a hit at every other byte.
    line = "k=" * (1 << 20)
    assert load_text(folder, "[s]\n" + line + "\n", keys="k") == {"s": {"k": line[2:]}}
    # One line of many headers after spaces.
    line = " [x]" * 200000
    assert load_text(folder, "[s] " + line + "\n") == {"s": {}, "x": {}}


def test_thousands_of_sections(folder):
    text = "".join(f"[s{i}]\nk = {i}\nname = n{i}\n" for i in range(5000))
    result = load_text(folder, text)
    assert len(result) == 5000
    assert result["s4999"] == {"k": 4999, "name": "n4999"}
    selected = load_text(folder, text, sections=[f"s{i}" for i in range(0, 5000, 7)], keys="k")
    assert selected["s4998"] == {"k": 4998}


def test_many_headers_before_one_far_bracket(folder):
    # Every name runs over the following headers to the one "]".
    text = "[s\n" * 3000 + "]\n"
    result = load_text(folder, text)
    assert len(result) == 3000
    assert "s\n" in result and result["s\n"] == {}


def test_binary_files_give_a_result_or_a_decode_error(folder):
    rng = random.Random(4)
    for size in (1, 100, 10000, 200000):
        for data in (rng.randbytes(size), bytes(rng.randrange(128) for _ in range(size))):
            for keys in (0, {"a": "*"}):
                try:
                    result = load_text(folder, data, keys=keys)
                except UnicodeDecodeError:
                    continue
                assert isinstance(result, dict)


@pytest.mark.parametrize("seed", range(40))
def test_brackets_everywhere_match_the_reference(folder, seed):
    rng = random.Random(seed)
    alphabet = b"[] \n=ab1#\t"
    for _ in range(25):
        text = bytes(rng.choice(alphabet) for _ in range(rng.randrange(60)))
        file_text = text if text.endswith(b"\n") else text + b"\n"
        assert load_text(folder, text) == ref_read_all(file_text), text


@pytest.mark.parametrize("seed", range(5))
def test_brackets_everywhere_with_every_reader(folder, seed):
    rng = random.Random(seed)
    alphabet = b"[] \n=ab#"
    for _ in range(50):
        path = folder("t.ini", bytes(rng.choice(alphabet) for _ in range(rng.randrange(80))))
        for sections in (0, "a", {None: None}, {"x": ["b", "null"]}, {"y": []}):
            for keys in (0, "a", {"a": "*"}, {"b": "**"}, {"a": ["", "=", "b"]}):
                try:
                    assert isinstance(ini_load({None: path}, sections=sections, keys=keys), dict)
                except (AttributeError, TypeError):
                    pass  # list or group mode meeting a value of another mode


def test_real_configuration_files_match_the_reference(corpus):
    checked = 0
    for path in sorted((corpus / "ini").iterdir()):
        data = path.read_bytes()
        file_text = data if data.endswith(b"\n") else data + b"\n"
        try:
            expected = ref_read_all(file_text)
        except UnicodeDecodeError:
            with pytest.raises(UnicodeDecodeError):
                ini_load({None: str(path)})
            continue
        assert ini_load({None: str(path)}) == expected, path.name
        checked += 1
    assert checked >= 10


# --- Where a refused value came from --------------------------------------------------------------

BAD = "1.5abcdefghijklme-3"  # read as a decimal number, which decimal refuses


def check_against_the_reference(path, data, bad_line):
    """ini_load of the file `data` at `path` (top level), whose only refusable
    value is on line `bad_line`: it raises where the reference raises, with
    that line, and gives the reference's result where it does not."""
    file_text = data if data.endswith(b"\n") else data + b"\n"
    try:
        expected = ref_read_all(file_text)
    except decimal.InvalidOperation as refused:
        with pytest.raises(decimal.InvalidOperation) as raised:
            ini_load({None: path})
        assert (raised.value.ini_path, raised.value.ini_line, raised.value.ini_value) == \
            (path, bad_line, BAD.encode()), data
        assert raised.value.args == refused.args
        return True
    assert ini_load({None: path}) == expected, data
    return False


@pytest.mark.parametrize("seed", range(8))
def test_a_refused_value_names_the_line_the_reference_reads_it_from(folder, seed):
    rng = random.Random(seed)
    plain = ["[a]", "[b] k = 1", "k = 1", "x = y [c]", "k = 2 # [d]", "", " ", "junk", "=", "k = 'q'"]
    # Lines whose value, when it is read, is BAD; the rules read some of them and not others.
    refusable = [f"k = {BAD}", f" k\t=  {BAD}  ", f"k={BAD} # note", f"x = {BAD} # [e]", f"[f] k = {BAD}",
                 f"# {BAD}", f"k = {BAD} [g]", f"k = {BAD}\r"]
    raised = 0
    for _ in range(40):
        lines = [rng.choice(plain) for _ in range(rng.randrange(8))]
        at = rng.randrange(len(lines) + 1)
        lines.insert(at, rng.choice(refusable))
        data = (rng.choice(["\n", "\r\n"]).join(lines) + rng.choice(["", "\n", "\r\n"])).encode()
        raised += check_against_the_reference(folder("t.ini", data), data, at + 1)
    assert raised >= 5


@pytest.mark.parametrize("name", ["odbc.ini", "php.ini-production", "hg_win32_mercurial.ini", "smb.conf.default",
                                  "uwsgi_vassal_cc.ini", "gunicorn_logging.conf"])
def test_a_refused_value_put_into_a_real_file_names_its_line(corpus, folder, name):
    lines = (corpus / "ini" / name).read_bytes().split(b"\n")
    rng = random.Random(name)
    raised = 0
    for at in sorted(rng.sample(range(len(lines)), min(15, len(lines)))):
        crlf = b"\r" if lines[at].endswith(b"\r") else b""
        data = b"\n".join(lines[:at] + [b"zz_bad = " + BAD.encode() + crlf] + lines[at:])
        raised += check_against_the_reference(folder("t.ini", data), data, at + 1)
    assert raised


@pytest.mark.parametrize("text, kwargs, line", [
    (f"a = 1\nb = 2\nc = {BAD}\nd = 4\n", {}, 3),  # the third value of a file without headers
    (f"[s]\nok = 1\nx = {BAD} # [t]\ny = 2\n", {}, 3),  # [t] opens on the line of the value
    (f"[s]\r\na = 1\r\n\r\nb = {BAD}\r\n", {}, 4),  # Windows line ends, an empty line
    (f"a = {BAD}\n[s]\nc = 1\n", {"sections": {None: None}}, 1),  # before the first header
    (f"[s]\nx = 1 [t] y\nz = {BAD}\n", {"sections": ["t"]}, 3),  # [t] found in the middle of a line
    (f"[s]\nport = 1\nport = {BAD}\n", {"keys": ["port"]}, 3),
    (f"[s]\n# hosts = {BAD}\nhosts = h1\n", {"keys": {"hosts": "*"}}, 2),
    (f"[s]\r\ndb_host = h\r\ndb_port = {BAD}\r\n", {"keys": {"db": "**"}}, 3),
])
def test_a_refused_value_carries_its_file_line_and_text(folder, text, kwargs, line):
    path = folder("t.ini", text)
    with pytest.raises(decimal.InvalidOperation) as raised:
        ini_load([path], **kwargs)
    assert (raised.value.ini_path, raised.value.ini_line, raised.value.ini_value) == (path, line, BAD.encode())
    assert not hasattr(raised.value, "ini_variable")


@pytest.mark.parametrize("value", [BAD, ".e-5", "2.5e-320", "9" * 5000, "2.1-release-candidate-1"])
def test_the_refusal_is_eval_types_own_exception(folder, value):
    with pytest.raises(Exception) as expected:
        eval_type(value)
    path = folder("t.ini", f"[s]\nv = {value}\n")
    with pytest.raises(Exception) as raised:
        ini_load(path)
    assert type(raised.value) is type(expected.value) and raised.value.args == expected.value.args
    assert str(raised.value) == str(expected.value) and raised.value.ini_line == 2


def test_the_refusal_names_the_file_as_given_among_several(folder, monkeypatch):
    good = folder("a.ini", "[s]\nx = 1\n")
    bad = folder("b.ini", f"[s]\n\n\nx = {BAD}\n")
    later = folder("c.ini", f"[s]\nx = {BAD}\n")
    monkeypatch.setenv("HOME", str(folder.path))
    for files, shown in [([good, bad, later], bad), ({"t": (good, bad)}, bad), ({"t": [good], None: bad}, bad),
                         (pathlib.Path(bad), bad), (bad.encode(), bad), ("~/" + bad, "~/" + bad),
                         ("./" + bad, "./" + bad)]:
        with pytest.raises(decimal.InvalidOperation) as raised:
            ini_load(files)
        assert (raised.value.ini_path, raised.value.ini_line) == (shown, 4), files


def test_a_refused_environment_value_names_its_variable(folder, monkeypatch):
    monkeypatch.delenv("port", raising=False)
    monkeypatch.setenv("PORT", BAD)
    path = folder("t.ini", f"[a]\nport = {BAD}\n[s]\nhost = x\n")
    for call in (lambda: ini_load(path, sections="s", keys=["port"]),
                 lambda: ini_load(keys=None, defaults={"port": 1})):
        with pytest.raises(decimal.InvalidOperation) as raised:
            call()
        assert (raised.value.ini_variable, raised.value.ini_value) == ("PORT", BAD.encode())
        assert not hasattr(raised.value, "ini_line") and not hasattr(raised.value, "ini_path")


# --- Windows line ends ---------------------------------------------------------------------------

CRLF_TEXT = b"[db]\r\nport = 5432\r\nhosts = h1\r\nhosts = h2 # spare\r\ndb_user = me\r\nname = a\rb\r\n"


@pytest.mark.parametrize("keys, expected", [
    (0, {"port": 5432, "hosts": "h2", "db_user": "me", "name": "a\rb"}),
    (["port", "name"], {"port": 5432, "name": "a\rb"}),
    ({"hosts": "*"}, {"hosts": ["h1", "h2 # spare"]}),
    ({"db": "**"}, {"db": {"db_user ": "me"}}),
])
def test_windows_line_ends_read_like_unix_ones(folder, keys, expected):
    # A CR directly before the line feed is part of the line break, for every
    # entry and for key patterns; a CR inside a value stays.
    assert load_text(folder, CRLF_TEXT, keys=keys) == {"db": expected}
    assert load_text(folder, CRLF_TEXT.replace(b"\r\n", b"\n"), keys=keys) == \
        load_text(folder, CRLF_TEXT, keys=keys)


@pytest.mark.parametrize("keys", [0, "port"])
def test_a_last_line_with_a_cr_and_no_line_feed(folder, keys):
    assert load_text(folder, b"port = 5432\r", keys=keys) == {"port": 5432}
    assert load_text(folder, b"[s]\nport = 5432\r", keys=keys) == {"s": {"port": 5432}}


def test_a_windows_file_from_the_corpus(corpus):
    path = str(corpus / "ini" / "hg_win32_mercurial.ini")
    assert b"\r\n" in (corpus / "ini" / "hg_win32_mercurial.ini").read_bytes()
    result = ini_load({None: path})
    values = [value for section in result.values() for value in section.values()]
    assert len(values) > 10 and not any(isinstance(value, str) and value.endswith("\r") for value in values)
    # Typed as on a Unix file: "; verbose = True" (a ";" line is an entry) is a bool, not the str "True\r".
    assert result["ui"]["editor"] == "notepad" and result["ui"]["; verbose"] is True
    assert ini_load({None: path}, sections="ui", keys="editor") == {"ui": {"editor": "notepad"}}


def test_real_files_section_and_key_selection(corpus):
    odbc = str(corpus / "ini" / "odbc.ini")
    result = ini_load({None: odbc}, sections=["PostgreSQL ANSI"])
    assert list(result) == ["PostgreSQL ANSI"] and result["PostgreSQL ANSI"]
    php = str(corpus / "ini" / "php.ini-production")
    result = ini_load({None: php}, sections="PHP", keys=["memory_limit", "short_open_tag"])
    assert result == {"PHP": {"memory_limit": "128M", "short_open_tag": "Off"}}
