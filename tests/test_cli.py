"""The morvane command, run as the installed console script in a subprocess."""

import hashlib
import json
import os
import pathlib
import selectors
import shutil
import subprocess
import sys
import sysconfig

import pytest

import _morvane
import morvane
import reference

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"


def find_script():
    script = pathlib.Path(sysconfig.get_path("scripts")) / "morvane"
    if script.exists():
        return str(script)
    found = shutil.which("morvane", path=os.path.dirname(sys.executable))
    assert found, "the morvane console script is not installed next to this Python (run make install)"
    return found


SCRIPT = find_script()

def run(*args, stdin=b"", env=None, cwd=None, prefix=()):
    """Runs the command; its output decoded, and never a traceback on standard error."""
    full_env = dict(os.environ, **(env or {}))
    done = subprocess.run([*prefix, SCRIPT, *args], input=stdin, capture_output=True, env=full_env,
                          cwd=cwd, timeout=120)
    out, err = done.stdout.decode("utf-8"), done.stderr.decode("utf-8")
    assert "Traceback" not in err, err
    return done.returncode, out, err


def write(path, data):
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    return str(path)


def class_text(cls):
    if cls is None:
        return None
    if cls.__module__ == "builtins":
        return cls.__qualname__
    module = "morvane" if cls.__module__ == "morvane._types" else cls.__module__
    return f"{module}.{cls.__qualname__}"


def csv_as_json(result):
    """eval_csv's result as the command's --json shows it: classes by name."""
    if result is None:
        return None
    return dict(result, schema=[dict(column, types=[class_text(cls) for cls in column["types"]])
                                for column in result["schema"]])


# ------------------------------------------------------------------ general


def test_usage_errors_exit_2_with_a_message():
    code, out, err = run()
    assert code == 2 and out == "" and "usage: morvane" in err
    code, _, err = run("bogus")
    assert code == 2 and "invalid choice: 'bogus'" in err


def test_version_and_help():
    code, out, _ = run("--version")
    assert (code, out) == (0, f"morvane {morvane.__version__}\n")
    code, out, _ = run("csv", "--help")
    assert code == 0 and "--json" in out


@pytest.mark.parametrize("args, usage", [
    (["csv", "--bogus"], "usage: morvane csv"),
    (["csv", "--json", "-x", "a.csv"], "usage: morvane csv"),
    (["type", "--nope", "1"], "usage: morvane type"),
    (["ini", "a.ini", "--bogus", "s"], "usage: morvane ini"),
    (["sha256", "--fast"], "usage: morvane sha256"),
])
def test_an_unknown_option_shows_the_usage_of_its_command(args, usage):
    code, out, err = run(*args)
    assert code == 2 and out == ""
    assert err.startswith(usage) and "error: unrecognized arguments: -" in err


def test_python_dash_m_runs_the_same_command():
    done = subprocess.run([sys.executable, "-m", "morvane", "sha256"], input=b"abc", capture_output=True)
    assert done.returncode == 0
    assert done.stdout.decode() == hashlib.sha256(b"abc").hexdigest() + "\n"


# ------------------------------------------------------------------ csv


def test_csv_table_summarises_the_value_classes_of_each_column(tmp_path):
    path = write(tmp_path / "scores.csv",
                 "id,when,score\n1,2021-03-04,1.5\n2,,2.5\n3,2021-03-05\n")
    code, out, err = run("csv", path)
    assert (code, err) == (0, "")
    assert out.splitlines() == [
        path,
        "  content length    51 bytes",
        "  line separator    LF",
        "  line count        4",
        "  column separator  ','",
        "  column count      3",
        "  header line       yes",
        "  columns (value classes over 3 data lines):",
        "    #  name   classes",
        "    0  id     int 3 (100.0%)",
        "    1  when   datetime.date 2 (66.7%), NoneType 1 (33.3%, first at line 3)",
        "    2  score  float 2 (66.7%), missing 1 (33.3%)",
    ]


def test_csv_without_header_reads_standard_input():
    code, out, _ = run("csv", stdin=b"1;2\r\n3;4\r\n")
    assert code == 0
    assert out.splitlines()[0] == "<stdin>"
    assert "  line separator    CRLF" in out and "  column separator  ';'" in out
    assert "  header line       no" in out
    assert "    0  -     int 2 (100.0%)" in out


def corpus_csv_files():
    names = ["csvkit_sheetsxls_converted.csv", "messytables_simple.psv", "vega_unemployment.tsv",
             "538_cabinet-turnover.csv", "538_bachelorette.csv", "atomic-red-team_macos-index.csv"]
    corpus = ROOT.parent / "shared" / "corpus" / "csv"
    return [EXAMPLES / "seattle-weather.csv"] + [corpus / name for name in names]


@pytest.mark.parametrize("path", corpus_csv_files(), ids=lambda path: path.name)
def test_csv_json_is_the_profile_and_raw_json_the_inspection_result(path):
    if not path.exists():
        pytest.skip("shared corpus not present")
    code, out, err = run("csv", "--json", str(path))
    assert (code, err) == (0, "")
    assert json.loads(out) == morvane.profile_csv(path)
    code, out, err = run("csv", "--raw-json", str(path))
    assert (code, err) == (0, "")
    assert json.loads(out) == csv_as_json(_morvane.eval_csv(path.read_bytes()))


def test_csv_data_errors_are_one_line_and_the_others_are_still_shown(tmp_path):
    # A cell of more digits than int() takes is an error of the data, not of
    # the command: the profile counts it, eval_csv's raw result cannot be made.
    huge = write(tmp_path / "huge.csv", "a,b\n1," + "9" * 5000 + "\n")
    good = write(tmp_path / "good.csv", "a\n1\n")
    code, out, err = run("csv", huge, good)
    assert code == 0 and err == "" and "errors: ValueError 1 (first at line 2)" in out
    code, out, err = run("csv", "--raw-json", huge, good)
    assert code == 1 and json.loads(out) == {good: csv_as_json(_morvane.eval_csv(b"a\n1\n"))}
    assert err.startswith(f"morvane csv: {huge}: ValueError: ") and err.count("\n") == 1


def test_csv_several_files_and_an_empty_one(tmp_path):
    first = write(tmp_path / "a.csv", "x,y\n1,2\n")
    empty = write(tmp_path / "empty.csv", "")
    code, out, _ = run("csv", first, empty)
    assert code == 0
    assert out.count("column count") == 1 and out.endswith(f"\n\n{empty}\n  empty\n")
    code, out, _ = run("csv", "--json", first, empty)
    assert code == 0
    assert json.loads(out) == {first: morvane.profile_csv(b"x,y\n1,2\n"), empty: None}
    code, out, _ = run("csv", "--raw-json", first, empty)
    assert code == 0
    assert json.loads(out) == {first: csv_as_json(_morvane.eval_csv(b"x,y\n1,2\n")), empty: None}


def test_csv_errors_name_the_file_and_the_others_are_still_shown(tmp_path):
    good = write(tmp_path / "good.csv", "a\n1\n")
    bad_utf8 = write(tmp_path / "latin1.csv", b"caf\xe9,x\n1,2\n")
    missing = str(tmp_path / "missing.csv")
    code, out, err = run("csv", missing, str(tmp_path), bad_utf8, good)
    assert code == 1
    assert f"morvane csv: {missing}: No such file or directory" in err
    assert f"morvane csv: {tmp_path}: Is a directory" in err
    assert f"morvane csv: {bad_utf8}: not valid UTF-8 text (byte 0xe9 at offset 3)" in err
    assert out.startswith(good + "\n")


def test_csv_later_lines_that_are_not_utf8_are_counted_and_the_command_succeeds(tmp_path):
    # A cell of one byte is Latin-1 text by the rules; a longer one that is not UTF-8 is refused.
    path = write(tmp_path / "late.csv", b"a,b\n1,caf\xe9!\n2,\xe9\n3,x\n")
    code, out, err = run("csv", path)
    assert (code, err) == (0, "")
    assert "    1  b     str 2 (66.7%); errors: UnicodeDecodeError 1 (first at line 2)" in out
    code, out, err = run("csv", "--json", path)
    assert (code, err) == (0, "") and json.loads(out)["columns"][1]["errors"] == {"UnicodeDecodeError": 1}
    # As the first line read, it is refused; eval_csv stops at it on any line.
    for options in (["--skip", "1"], ["--raw-json"]):
        code, out, err = run("csv", *options, path)
        assert (code, out) == (1, "") and err.startswith(f"morvane csv: {path}: not valid UTF-8 text (byte 0xe9 at")


def test_csv_counts_cells_that_raise_and_goes_on_with_the_next_file(tmp_path):
    odd = write(tmp_path / "odd.csv", "version,p\n2.1-release-candidate-1,0.5\n1.0,2.5e-320\n3.5,0.25\n")
    good = write(tmp_path / "good.csv", "a\n1\n")
    code, out, err = run("csv", odd, good)
    assert (code, err) == (0, "")
    assert "    0  version  float 2 (66.7%); errors: InvalidOperation 1 (first at line 2)" in out
    assert "    1  p        float 2 (66.7%); errors: IndexError 1 (first at line 3)" in out
    assert out.rstrip().endswith("    0  a     int 1 (100.0%)")


@pytest.mark.parametrize("options, kwargs", [
    (["--header", "no"], {"header": False}),
    (["--header", "yes", "--threads", "1"], {"header": True, "threads": 1}),
    (["--skip", "1", "--comment", "#"], {"skip_lines": 1, "comment": "#"}),
    (["--max-bytes", "20"], {"max_bytes": 20}),
])
def test_csv_options_reach_the_profile(tmp_path, options, kwargs):
    path = write(tmp_path / "o.csv", "title\n# note\nx,y\n1,2\n# more\n3,4\n5,6\n")
    code, out, err = run("csv", "--json", *options, path)
    assert (code, err) == (0, "")
    assert json.loads(out) == morvane.profile_csv(path, **kwargs)


OPTIONS_CSV = "title\n# note\nx;y;z\n1;2;a\n# more\n3;4.5;2021-03-04\n5;;b\n6;1e3\n"


@pytest.mark.parametrize("text, options, shaped", [
    (OPTIONS_CSV, ["--skip", "1", "--comment", "#"], "x;y;z\n1;2;a\n3;4.5;2021-03-04\n5;;b\n6;1e3\n"),
    (OPTIONS_CSV, ["--skip", "2"], "x;y;z\n1;2;a\n# more\n3;4.5;2021-03-04\n5;;b\n6;1e3\n"),
    (OPTIONS_CSV, ["--comment", "# m"], "title\n# note\nx;y;z\n1;2;a\n3;4.5;2021-03-04\n5;;b\n6;1e3\n"),
    (OPTIONS_CSV, ["--max-bytes", "30"], "title\n# note\nx;y;z\n1;2;a\n"),  # the LF at byte 30 is outside
    (OPTIONS_CSV, ["--max-bytes", "31", "--skip", "1", "--comment", "#"], "x;y;z\n1;2;a\n"),
    (OPTIONS_CSV, ["--max-bytes", "999", "--header", "auto", "--threads", "1"], OPTIONS_CSV),
    (OPTIONS_CSV, ["--skip", "99"], ""),
    # The line separator is the one of the bytes --max-bytes lets through, as eval_csv of them chooses it.
    ("a,b\r\n1,2\r\n3,4\r\n", ["--max-bytes", "10"], "a,b\r\n1,2\r\n"),
    ("a,b\r\n1,2\r\n3,4\r\n", ["--max-bytes", "9"], "a,b\r\n1,2\r"),  # their last break is a CR
    ("skip\ra,b\r#x\r1,2\r", ["--skip", "1", "--comment", "#"], "a,b\r1,2\r"),
    ("a,b\n1,2\n#x\r\n3,4\n", ["--comment", "#"], "a,b\n1,2\n3,4\n"),
])
def test_csv_raw_json_applies_the_options_to_the_text_eval_csv_reads(tmp_path, text, options, shaped):
    path = write(tmp_path / "o.csv", text)
    code, out, err = run("csv", "--raw-json", *options, path)
    assert (code, err) == (0, "")
    raw = json.loads(out)
    assert raw == csv_as_json(_morvane.eval_csv(shaped.encode()))
    if raw is None:
        return
    # The same lines are profiled by the same options: the same counts of each class per column.
    code, out, _ = run("csv", "--json", *options, path)
    profile = json.loads(out)
    assert code == 0 and profile["line_count"] == raw["line_count"]
    for column, profiled in zip(raw["schema"], profile["columns"]):
        named = [name for name in column["types"] if name is not None]
        assert {name: named.count(name) for name in named} == profiled["counts"]


def test_csv_raw_json_decodes_the_encoding_to_utf8_first(tmp_path):
    text = "name;ville\nZoé;Besançon\nÉmile;Nîmes\n"
    for encoding in ("latin-1", "utf-16", "cp1252", "utf-8"):
        path = write(tmp_path / "e.csv", text.encode(encoding))
        code, out, err = run("csv", "--raw-json", "--encoding", encoding, path)
        assert (code, err) == (0, ""), encoding
        assert json.loads(out) == csv_as_json(_morvane.eval_csv(text.encode("utf-8")))
    odd = write(tmp_path / "odd.csv", text.encode("utf-16") + b"x")
    good = write(tmp_path / "good.csv", "a\n1\n".encode("utf-16"))
    code, out, err = run("csv", "--raw-json", "--encoding", "utf-16", odd, good)
    assert code == 1 and json.loads(out) == {good: csv_as_json(_morvane.eval_csv(b"a\n1\n"))}
    assert err == f"morvane csv: {odd}: not valid utf-16 text (byte 0x78 at offset {len(text.encode('utf-16'))})\n"


def test_csv_raw_json_names_bad_utf8_by_its_offset_in_the_file(tmp_path):
    # Line 2 (holding 0xff at offset 5) is left out by --comment; then 0xe9 at offset 16 is the first bad byte.
    path = write(tmp_path / "b.csv", b"a,b\n#\xff\n1,2\n3,caf\xe9\n")
    for options in ([], ["--comment", "#"], ["--skip", "0", "--comment", "#"], ["--max-bytes", "16"]):
        code, out, err = run("csv", "--raw-json", *options, path)
        offset = 5 if options == [] or options == ["--max-bytes", "16"] else 16
        assert (code, out) == (1, ""), options
        assert err == f"morvane csv: {path}: not valid UTF-8 text (byte 0x{'ff' if offset == 5 else 'e9'} " \
                      f"at offset {offset})\n", options


@pytest.mark.parametrize("options, named", [
    (["--header", "yes"], "--header yes"),
    (["--header", "no"], "--header no"),
    (["--dask", "local"], "--dask"),
    (["--stats"], "--stats"),
])
def test_csv_raw_json_refuses_the_options_its_result_cannot_honour(tmp_path, options, named):
    path = write(tmp_path / "r.csv", "a,b\n1,2\n")
    code, out, err = run("csv", "--raw-json", *options, path)
    assert code == 2 and out == "" and err.startswith("usage: morvane csv")
    assert f"error: --raw-json cannot be combined with {named}\n" in err


def test_csv_raw_json_max_bytes_without_a_whole_line_is_an_error_of_the_file(tmp_path):
    long = write(tmp_path / "long.csv", "abcdefgh,ijk\n1,2\n")
    good = write(tmp_path / "good.csv", "a\n1\n")
    for mode in ("--raw-json", "--json"):
        code, out, err = run("csv", mode, "--max-bytes", "5", long, good)
        assert code == 1 and err == f"morvane csv: {long}: ValueError: max_bytes=5 holds no whole line\n"
        assert list(json.loads(out)) == [good]


def test_csv_encoding_decodes_in_chunks_and_utf16_is_suggested(tmp_path):
    text = "name,ville\nZoé,Besançon\nÉmile,Nîmes\n"
    latin = write(tmp_path / "latin.csv", text.encode("latin-1"))
    code, out, err = run("csv", "--json", "--encoding", "latin-1", latin)
    assert (code, err) == (0, "")
    assert json.loads(out) == morvane.profile_csv(text.encode("utf-8"))
    wide = write(tmp_path / "wide.csv", text.encode("utf-16"))
    code, out, err = run("csv", wide)
    assert code == 1 and "--encoding utf-16" in err
    code, out, err = run("csv", "--json", "--encoding", "utf-16", wide)
    assert (code, err) == (0, "")
    assert json.loads(out)["columns"] == morvane.profile_csv(text.encode("utf-8"))["columns"]
    code, _, err = run("csv", "--encoding", "no-such-codec", latin)
    assert code == 2 and "unknown encoding" in err


@pytest.mark.parametrize("data, note", [
    ("a,b\n1,x\ry\n", "carriage returns inside lines"),
    ('a,b\n1,"two\nlines"\n2,z\n', "quoted field seems to hold a line break"),
])
def test_csv_notes_line_breaks_the_rules_split_on(tmp_path, data, note):
    code, out, _ = run("csv", write(tmp_path / "n.csv", data))
    assert code == 0 and "note: " in out and note in out


def test_csv_bad_option_values_are_usage_errors(tmp_path):
    path = write(tmp_path / "u.csv", "a\n")
    for options in (["--threads", "0"], ["--max-bytes", "0"], ["--skip", "-1"], ["--comment", ""]):
        code, _, err = run("csv", *options, path)
        assert code == 2 and "error:" in err


def test_csv_dask_local_cluster_gives_the_same_profiles(tmp_path):
    pytest.importorskip("distributed")
    first = write(tmp_path / "a.csv", "x,y\n1,2\n3,4.5\n")
    second = write(tmp_path / "b.csv", "1;2;3\r\n")
    code, out, err = run("csv", "--json", "--dask", "local", first, second)
    assert code == 0, err
    assert json.loads(out) == {first: morvane.profile_csv(first), second: morvane.profile_csv(second)}



def test_csv_dask_reports_each_bad_file_as_without_dask_and_shows_the_others(tmp_path):
    pytest.importorskip("distributed")
    write(tmp_path / "scores.csv", "id,when,score\n1,2021-03-04,1.5\n2,,2.5\n3,2021-03-05\n")
    write(tmp_path / "head.csv", b"a\xff,b\n1,2\n")
    write(tmp_path / "wide.csv", "a\n1\n".encode("utf-16"))
    write(tmp_path / "cell.csv", b"a,b\n1,caf\xe9\n")
    write(tmp_path / "empty.csv", b"")
    names = ["scores.csv", "missing.csv", "head.csv", "wide.csv", "cell.csv", "empty.csv"]
    for mode in ([], ["--json"]):
        expected = run("csv", *mode, *names, cwd=tmp_path)
        assert expected[0] == 1 and "morvane csv: missing.csv: No such file or directory\n" in expected[2]
        assert "morvane csv: head.csv: not valid UTF-8 text (byte 0xff at offset 1)\n" in expected[2]
        assert run("csv", *mode, "--dask", "local", *names, cwd=tmp_path) == expected, mode
    code, _, err = run("csv", "--dask", "local", "--max-bytes", "10", "scores.csv", cwd=tmp_path)
    assert code == 2 and "--dask cannot be combined with --max-bytes" in err

STATS_CSV = ("id,when,amount,big\n"
             "1,2021-03-04,1.5,0.12345678901234567890123456789\n"
             "2,,-0.0,-7\n"
             "3,04.03.2021,,123456789012345678901234567890\n"
             "4,2021-03-05,2.5e-320,'x'\n")


def test_csv_stats_adds_a_line_of_statistics_under_each_column(tmp_path):
    path = write(tmp_path / "s.csv", STATS_CSV)
    code, out, err = run("csv", "--stats", path)
    assert (code, err) == (0, "")
    assert out.splitlines()[-9:] == [
        "    #  name    classes",
        "    0  id      int 4 (100.0%)",
        "               int 1..4; length 1; distinct 4",
        "    1  when    datetime.date 3 (75.0%), NoneType 1 (25.0%, first at line 3)",
        "               datetime.date 2021-03-04..2021-03-05; length 10; distinct 3; layout YYYY-MM-DD (2 of 3)",
        "    2  amount  float 2 (50.0%), NoneType 1 (25.0%, first at line 4); errors: IndexError 1 (first at line 5)",
        "               float -0.0..1.5; length 3-4; distinct 2",
        "    3  big     int 2 (50.0%), decimal.Decimal 1 (25.0%, first at line 2), str 1 (25.0%, first at line 5)",
        "               int -7..123456789012…(30 digits), decimal.Decimal 0.12345678901234567…; "
        "length 2-31; distinct 4",
    ]
    code, plain, err = run("csv", path)
    assert [line for line in out.splitlines() if not line.startswith("               ")] == plain.splitlines()


def test_csv_stats_marks_an_estimate_and_a_column_without_values(tmp_path):
    path = write(tmp_path / "many.csv", "n,e\n" + "".join(f"{i},\n" for i in range(20000)))
    code, out, err = run("csv", "--stats", path)
    assert (code, err) == (0, "")
    lines = out.splitlines()
    assert lines[-3].startswith("             int 0..19999; length 1-5; distinct ~")
    assert lines[-1] == "             no values"


def json_of(value):
    """A value as the command's JSON writes it: dates and decimals as their texts."""
    return json.loads(json.dumps(value, default=lambda v: v.isoformat() if hasattr(v, "isoformat") else str(v)))


def test_csv_stats_json_carries_the_statistics(tmp_path):
    path = write(tmp_path / "s.csv", STATS_CSV + "5,2021-03-04T05:06:07.250Z,,\n")
    code, out, err = run("csv", "--json", "--stats", path)
    assert (code, err) == (0, "")
    result = json.loads(out)
    assert result == json_of(morvane.profile_csv(path, stats=True))
    assert result["columns"][1]["range"]["datetime.datetime"] == ["2021-03-04T05:06:07.250+00:00"] * 2
    assert result["columns"][3]["range"]["decimal.Decimal"] == ["0.12345678901234567890123456789"] * 2
    code, out, err = run("csv", "--json", path)
    assert "range" not in json.loads(out)["columns"][0]


def test_csv_stats_with_dask_gives_the_same_statistics(tmp_path):
    pytest.importorskip("distributed")
    first = write(tmp_path / "a.csv", STATS_CSV)
    second = write(tmp_path / "b.csv", "1;2021-03-04;3\r\n")
    code, out, err = run("csv", "--json", "--stats", "--dask", "local", first, second)
    assert code == 0, err
    assert json.loads(out) == json_of({first: morvane.profile_csv(first, stats=True),
                                       second: morvane.profile_csv(second, stats=True)})
    code, out, err = run("csv", "--stats", "--dask", "local", first)
    assert code == 0, err
    assert "               int 1..4; length 1; distinct 4" in out.splitlines()


# ------------------------------------------------------------------ ini


def test_ini_prints_typed_values_as_json_text(tmp_path):
    path = write(tmp_path / "app.ini", "\n".join([
        "[db]",
        "host = 192.168.0.1",
        "port = 5432",
        "ratio = 0.25",
        "price = 0.12345678901234567",
        "started = 2021-03-04",
        "stamp = 2021-03-04 05:06:07.250",
        "id = 12345678-1234-4234-8234-123456789abc",
        "debug = true",
        "empty_word = null",
        "name = main",
    ]) + "\n")
    code, out, err = run("ini", path)
    assert (code, err) == (0, "")
    stamp = _morvane.eval_type("2021-03-04 05:06:07.250")
    assert json.loads(out) == {path: {"db": {
        "host": "192.168.0.1", "port": 5432, "ratio": 0.25, "price": "0.12345678901234567",
        "started": "2021-03-04", "stamp": stamp.isoformat(), "id": "12345678-1234-4234-8234-123456789abc",
        "debug": True, "empty_word": None, "name": "main"}}}


def test_ini_sections_keys_defaults_and_environment(tmp_path):
    path = write(tmp_path / "odbc.ini", (EXAMPLES / "odbc.ini").read_bytes())
    code, out, err = run("ini", path, "--section", "PostgreSQL-server", "--key", "Port",
                         "--key", "Servername", "--default", "Timeout=30", "--default", "Retries=3",
                         env={"Retries": "7"})
    assert (code, err) == (0, "")
    assert json.loads(out) == {path: {"PostgreSQL-server": {
        "Port": 5432, "Servername": "127.0.0.1", "Timeout": 30, "Retries": 7}}}


def test_ini_key_patterns_select_list_and_group_modes(tmp_path):
    path = write(tmp_path / "vassal.ini", "[uwsgi]\nsocket = /tmp/a.sock\nsocket = :0\n"
                                          "env_home = /opt\nenv_port = 8\nid = myapp\n")
    code, out, _ = run("ini", path, "--key", "socket=*", "--key", "env=**", "--key", "name=id")
    assert code == 0
    assert json.loads(out) == {path: {"uwsgi": {
        "socket": ["/tmp/a.sock", ":0"], "env": {"env_home ": "/opt", "env_port ": 8}, "name": "myapp"}}}


def test_ini_missing_file_warns_on_stderr_and_fails(tmp_path):
    good = write(tmp_path / "good.ini", "[s]\na = 1\n")
    missing = str(tmp_path / "missing.ini")
    code, out, err = run("ini", good, missing)
    assert code == 1
    assert err == f"morvane ini: warning: skipping file '{missing}', because not exists!\n"
    assert json.loads(out) == {good: {"s": {"a": 1}}, missing: {}}


def test_ini_unreadable_file_is_an_error_not_the_end_of_the_process(tmp_path):
    prefix = ()
    if os.geteuid() == 0:
        # Root reads any file; without these two capabilities it cannot.
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            pytest.skip("running as root without setpriv")
        prefix = (setpriv, "--bounding-set", "-dac_override,-dac_read_search", "--")
    locked = pathlib.Path(write(tmp_path / "locked.ini", "[s]\na = 1\n"))
    good = write(tmp_path / "good.ini", "[s]\nb = 2\n")
    locked.chmod(0)
    code, out, err = run("ini", str(locked), good, prefix=prefix)
    assert code == 1
    assert f"morvane ini: {locked}: Permission denied" in err
    assert json.loads(out) == {good: {"s": {"b": 2}}}


def test_ini_bad_utf8_and_bad_arguments(tmp_path):
    bad = write(tmp_path / "bad.ini", b"[s]\nk\xff = 1\n")
    code, _, err = run("ini", bad)
    assert code == 1 and f"morvane ini: {bad}: not valid UTF-8 text (byte 0xff" in err
    code, _, err = run("ini", bad, "--default", "novalue")
    assert code == 2 and "--default needs NAME=VALUE" in err
    code, _, err = run("ini", bad, "--key", "=port")
    assert code == 2 and "--key needs NAME or NAME=PATTERN" in err
    code, _, err = run("ini")
    assert code == 2 and "usage: morvane ini" in err


BAD_NUMBER = "1.5abcdefghijklme-3"  # read as a decimal number, which decimal refuses


def test_ini_names_the_file_and_line_of_a_value_it_cannot_evaluate(tmp_path):
    good = write(tmp_path / "a.ini", "[s]\nx = 1\n")
    bad = write(tmp_path / "d.ini", f"[s]\nv = 2 # {BAD_NUMBER}\r\nw = {BAD_NUMBER}\r\n")
    later = write(tmp_path / "e.ini", "[t]\ny = 3\n")
    code, out, err = run("ini", good, bad, later)
    assert code == 1
    assert err == (f"morvane ini: {bad}: line 3: cannot evaluate '{BAD_NUMBER}': "
                   "InvalidOperation: not a number decimal.Decimal can read\n")
    assert json.loads(out) == {good: {"s": {"x": 1}}, later: {"t": {"y": 3}}}
    # Found the same way when only that key is read.
    code, _, err = run("ini", bad, "--key", "w")
    assert code == 1 and f"{bad}: line 3: cannot evaluate" in err


def test_ini_names_the_environment_variable_of_a_value_it_cannot_evaluate(tmp_path):
    path = write(tmp_path / "a.ini", "[s]\nhost = x\n")
    code, out, err = run("ini", path, "--key", "port", env={"PORT": BAD_NUMBER})
    assert (code, out) == (1, "{}\n")
    assert err == (f"morvane ini: {path}: environment variable PORT: cannot evaluate '{BAD_NUMBER}': "
                   "InvalidOperation: not a number decimal.Decimal can read\n")


@pytest.mark.parametrize("text, args, line", [
    # The refused value is in the selected section; an unselected one holds another.
    (f"[a]\nx = {BAD_NUMBER}\n[b]\ny = 1\nz = {BAD_NUMBER}\n", ["--section", "b"], 5),
    # In key-pattern mode a comment belongs to the value, and a commented-out line is found.
    (f"[s]\nv = 1 # {BAD_NUMBER}\n# hosts = {BAD_NUMBER}\n", ["--key", "hosts=*"], 3),
    # [t] opens on the line of the value, after the comment's space.
    (f"[s]\r\nok = 1\r\nx = {BAD_NUMBER} # [t]\r\ny = 2\r\n", [], 3),
])
def test_ini_names_the_line_ini_load_read_the_value_from(tmp_path, text, args, line):
    path = write(tmp_path / "a.ini", text)
    code, out, err = run("ini", path, *args)
    assert (code, out) == (1, "{}\n")
    assert err == (f"morvane ini: {path}: line {line}: cannot evaluate '{BAD_NUMBER}': "
                   "InvalidOperation: not a number decimal.Decimal can read\n")


def test_ini_names_the_environment_variable_even_when_the_file_holds_a_bad_value(tmp_path):
    path = write(tmp_path / "a.ini", f"[a]\nport = {BAD_NUMBER}\n[b]\nhost = x\n")
    code, out, err = run("ini", path, "--section", "b", "--key", "port", env={"PORT": "2.5e-320"})
    assert (code, out) == (1, "{}\n")
    assert err == f"morvane ini: {path}: environment variable PORT: cannot evaluate '2.5e-320': IndexError: stod\n"


def test_ini_value_errors_without_a_line_name_the_file(tmp_path):
    # [a] falls back to a text default first; its second region's group entry cannot be stored into it.
    path = write(tmp_path / "a.ini", "[a]\n[b]\n[a]\ndb_host = x\n")
    code, out, err = run("ini", path, "--key", "db=**", "--default", "db=text")
    assert code == 1 and out == "{}\n"
    assert err == f"morvane ini: {path}: TypeError: 'str' object does not support item assignment\n"


@pytest.mark.parametrize("args, message", [
    (["--key", "host=host", "--key", "host=*"], "--key host: one name takes a list ('*') or one value (a key)"),
    (["--key", "db=*", "--key", "db=**"], "--key db: one name takes a group ('**') or a list ('*')"),
    (["--default", f"x={BAD_NUMBER}"], f"--default 'x={BAD_NUMBER}': InvalidOperation"),
    (["--default", "x=" + "9" * 5000], "--default 'x=99"),
])
def test_ini_argument_errors_exit_2_with_the_ini_usage(tmp_path, args, message):
    path = write(tmp_path / "a.ini", "[s]\nhost = x\n")
    code, out, err = run("ini", path, *args)
    assert code == 2 and out == ""
    assert err.startswith("usage: morvane ini") and message in err


def test_ini_refuses_what_is_not_a_regular_file(tmp_path):
    good = write(tmp_path / "good.ini", "[s]\na = 1\n")
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    code, out, err = run("ini", str(tmp_path), str(fifo), "/proc/self/fd/0", good, stdin=b"[s]\n")
    assert code == 1
    assert err.splitlines() == [f"morvane ini: {tmp_path}: not a regular file",
                                f"morvane ini: {fifo}: not a regular file",
                                "morvane ini: /proc/self/fd/0: not a regular file"]
    assert json.loads(out) == {good: {"s": {"a": 1}}}


def test_ini_reads_a_file_whose_name_is_not_utf8(tmp_path):
    name = os.fsdecode(os.fsencode(str(tmp_path)) + b"/caf\xe9.ini")
    try:
        write(pathlib.Path(name), "[s]\nx = 1\n")
    except (OSError, UnicodeError):
        pytest.skip("the file system refuses the name")
    code, out, err = run("ini", name)
    assert (code, err) == (0, "")
    # The byte is shown as the six characters \udce9, which JSON reads back as that same character.
    assert json.loads(out) == {name: {"s": {"x": 1}}}


def test_ini_empty_path_is_a_plain_error(tmp_path):
    good = write(tmp_path / "good.ini", "[s]\na = 1\n")
    code, out, err = run("ini", "", good)
    assert (code, err) == (1, "morvane ini: '': empty path\n")
    assert json.loads(out) == {good: {"s": {"a": 1}}}


# ------------------------------------------------------------------ type


@pytest.mark.parametrize("text, shown", [
    ("12", "12 (int)"),
    ("-12345678901234567890", "-12345678901234567890 (int)"),
    ("0.12345678901234567", "Decimal('0.12345678901234567') (decimal.Decimal)"),
    ("TRUE", "True (bool)"),
    ("undefined", "None (NoneType)"),
    ("2021-03-04", "datetime.date(2021, 3, 4) (datetime.date)"),
    ("192.168.0.1", "IPv4Address('192.168.0.1') (ipaddress.IPv4Address)"),
    ("hello world", "'hello world' (str)"),
])
def test_type_shows_value_and_class(text, shown):
    code, out, err = run("type", text)
    assert (code, out, err) == (0, f"{text!r} -> {shown}\n", "")


def test_type_reads_lines_of_standard_input_like_eval_type():
    data = (EXAMPLES / "dates.txt").read_bytes()
    code, out, _ = run("type", stdin=data.replace(b"\n", b"\r\n"))
    assert code == 0
    expected = []
    for line in data.decode().splitlines():
        value = _morvane.eval_type(line)
        expected.append(f"{line!r} -> {value!r} ({class_text(type(value))})")
    assert out.splitlines() == expected


def test_type_goes_on_after_a_value_it_cannot_evaluate():
    code, out, err = run("type", "1", "2.1-release-candidate-1", "3")
    assert code == 1
    assert out == "'1' -> 1 (int)\n'3' -> 3 (int)\n"
    assert err == "morvane type: '2.1-release-candidate-1': InvalidOperation: not a number decimal.Decimal can read\n"


def test_type_answers_each_line_of_standard_input_at_once():
    process = subprocess.Popen([SCRIPT, "type"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    try:
        for text, shown in [(b"12", "'12' -> 12 (int)"), (b"true\r", "'true' -> True (bool)")]:
            # Standard input stays open: the answer must come before the end of the input.
            process.stdin.write(text + b"\n")
            process.stdin.flush()
            assert selector.select(timeout=60), "no answer while standard input is open"
            assert process.stdout.readline().decode() == shown + "\n"
    finally:
        process.stdin.close()
        process.wait(timeout=60)
        selector.close()
        process.stdout.close()
        process.stderr.close()
    assert process.returncode == 0


def test_type_errors_are_reported_per_value():
    code, out, err = run("type", "1", ".e-5", os.fsdecode(b"\xe9\xe9"), "2")
    assert code == 1
    assert out == "'1' -> 1 (int)\n'2' -> 2 (int)\n"
    assert "morvane type: '.e-5': ValueError: stod" in err
    assert "not valid UTF-8 text (byte 0xe9 at offset 0)" in err


# ------------------------------------------------------------------ sha256 and hmac


def test_sha256_of_a_file_and_of_standard_input(tmp_path):
    data = bytes(range(256)) * 1000
    path = write(tmp_path / "data.bin", data)
    assert run("sha256", path) == (0, hashlib.sha256(data).hexdigest() + "\n", "")
    assert run("sha256", stdin=data) == (0, hashlib.sha256(data).hexdigest() + "\n", "")
    assert run("sha256", "-", stdin=b"") == (0, hashlib.sha256(b"").hexdigest() + "\n", "")


def test_sha256_errors(tmp_path):
    code, _, err = run("sha256", str(tmp_path / "nope"))
    assert code == 1 and err == f"morvane sha256: {tmp_path / 'nope'}: No such file or directory\n"
    code, _, err = run("sha256", "a", "b")
    assert code == 2 and "unrecognized arguments: b" in err


@pytest.mark.parametrize("algo", [None, "sha256", "SHA1", "md5"])
def test_hmac_chain_matches_the_standard_library(algo):
    items = [b"the message", b"0a0b0c", b"ff00ee", b""]
    options = [] if algo is None else ["--algo", algo]
    code, out, err = run("hmac", *options, *map(os.fsdecode, items))
    assert (code, err) == (0, "")
    assert out == reference.hmac_chain(items, algo or "SHA256") + "\n"


@pytest.mark.parametrize("args, message", [
    (["only-one"], "hmac needs at least two ITEMs"),
    (["--algo", "sha512", "m", "k"], "unknown --algo 'sha512' (choose from SHA256, SHA1, MD5)"),
    ([], "the following arguments are required: ITEM"),
])
def test_hmac_bad_arguments(args, message):
    code, out, err = run("hmac", *args)
    assert code == 2 and out == "" and message in err and "usage: morvane hmac" in err


def test_csv_progress_bar_only_on_a_terminal_and_for_large_inputs(monkeypatch, capsys):
    from morvane.cli import csv_command as cli

    class Terminal:
        def __init__(self):
            self.written = []

        def isatty(self):
            return True

        def write(self, text):
            self.written.append(text)

        def flush(self):
            pass

    terminal = Terminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    small = cli.ProgressBar("small.csv")
    small(10, cli.PROGRESS_MIN_BYTES)
    small.close()
    assert terminal.written == []
    large = cli.ProgressBar("large.csv")
    large(cli.PROGRESS_MIN_BYTES // 2, 2 * cli.PROGRESS_MIN_BYTES)
    large(cli.PROGRESS_MIN_BYTES, 2 * cli.PROGRESS_MIN_BYTES)
    assert large.bar.n == cli.PROGRESS_MIN_BYTES
    large.close()
    assert any("large.csv" in text for text in terminal.written)
    monkeypatch.setattr(terminal, "isatty", lambda: False)
    piped = cli.ProgressBar("piped.csv")
    piped(1, 2 * cli.PROGRESS_MIN_BYTES)
    assert piped.bar is None
