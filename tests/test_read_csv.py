"""read_csv against eval_type and eval_csv: every value of every column is eval_type's value of its cell,
moved into the column's type, and every type is the verdict's over all the column's cells; the same table
from every kind of source, through every Arrow consumer, with types given, named and counted."""

import datetime
import decimal
import io
import os
import random
import subprocess
import sys
import uuid

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import _morvane
import morvane
from morvane import _profile, _typed
from reference import (
    Refused,
    arrow_type_name,
    arrow_value,
    csv_data_rows,
    decided_type,
    evaluated,
    generated_cells,
    read_back,
    same_value,
)
from sources import Unseekable

pa = pytest.importorskip("pyarrow")

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)


@pytest.fixture
def small_pieces(monkeypatch):
    """Reads, pieces and batches of a few hundred bytes or lines, so that every input is cut many times."""
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 257)
    monkeypatch.setattr(_profile, "FILE_PIECE_BYTES", 257)
    monkeypatch.setattr(_profile, "STREAM_MEMORY_BYTES", 100)
    monkeypatch.setattr(_typed, "MIN_PIECE_BYTES", 300)
    monkeypatch.setattr(_typed, "ONE_PASS_PIECE_BYTES", 300)
    monkeypatch.setattr(_typed, "BATCH_ROWS", 7)


# How read_csv made its table: from the one pass, the types guessed from the first lines having held; or
# again in a second pass, because a guessed type refused a cell, or because the verdict over every cell is
# not the guess though no cell was refused (ints beyond 2**53 after floats, more cells on a later line).
HELD, REFUSED, OVERRULED = "held", "a cell refused", "the verdict overruled"


class PassSpy:
    """_morvane as read_csv calls it, keeping the one-pass load it makes and counting the conversions it
    starts after it (a second pass)."""

    def __init__(self):
        self.loads = []
        self.conversions = 0

    def __getattr__(self, name):
        return getattr(_morvane, name)

    def _CsvLoad(self, *args, **options):
        self.loads.append(_morvane._CsvLoad(*args, **options))
        return self.loads[-1]

    def _CsvConvert(self, *args, **options):
        self.conversions += 1
        return _morvane._CsvConvert(*args, **options)

    def reset(self):
        self.loads, self.conversions = [], 0

    def path(self):
        """How the last read_csv went since reset: HELD, REFUSED or OVERRULED (None: no guess was made)."""
        if not self.loads:
            return None
        assert len(self.loads) == 1 and self.conversions <= 1
        if self.conversions == 0:
            return HELD
        return REFUSED if self.loads[0].missed else OVERRULED


@pytest.fixture
def pass_spy(monkeypatch):
    spy = PassSpy()
    monkeypatch.setattr(_typed, "_morvane", spy)
    return spy


# The first bytes of the data that the guess reads: the whole input, no whole line, a few lines.
GUESS_SIZES = [1 << 40, 1, 48]
GUESS_IDS = ["whole input", "1 byte", "48 bytes"]


def guess_from(monkeypatch, guess_bytes):
    """The guess reads the data's first guess_bytes (all of it when it is shorter), whatever its size."""
    monkeypatch.setattr(_typed, "GUESS_BYTES", guess_bytes)
    monkeypatch.setattr(_typed, "MIN_GUESS_BYTES", guess_bytes)


def data_rows(data, skip_lines=0, comment=None, header=None):
    """(line number, cells) of each data line, split by the reference with the plan's separators."""
    profile = morvane.profile_csv(data, skip_lines=skip_lines, comment=comment, header=header)
    return csv_data_rows(data, profile["line_separator"], profile["column_separator"], profile["header"],
                         skip_lines, comment)


def check_against_reference(data, table, forced=None, **options):
    """Each column's type is the verdict's over its cells (or the forced one), each value eval_type's value
    of its cell moved into that type, and a line without the cell a null."""
    forced = forced or {}
    rows = data_rows(data, **options)
    arrow = pa.table(table)
    assert arrow.num_rows == table.num_rows == len(rows)
    assert arrow.column_names == table.column_names
    assert [arrow_type_name(field.type) for field in arrow.schema] == [type_name for _, type_name in table.schema]
    for k, (name, type_name) in enumerate(table.schema):
        cells = [cells[k] for _, cells in rows if k < len(cells)]
        assert type_name == forced.get(k, decided_type(cells)), (name, cells[:20])
        for (line, cells), actual in zip(rows, arrow.column(k).to_pylist()):
            expected = arrow_value(cells[k], type_name) if k < len(cells) else None
            assert same_value(read_back(actual), expected), (line, name, type_name, cells[k], actual, expected)


def check_nulls_against_eval_csv(data, table):
    """Nulls exactly where eval_csv gives NoneType or None, and eval_type's class of each reference cell
    is eval_csv's class of that cell (the reference splits lines and cells as the rules do)."""
    inspection = morvane.eval_csv(data)
    rows = data_rows(data)
    arrow = pa.table(table)
    for k, column in enumerate(inspection["schema"]):
        classes = [type(evaluated(cells[k])) if k < len(cells) else None for _, cells in rows]
        assert classes == column["types"], column["name"]
        nulls = [value is None for value in arrow.column(k).to_pylist()]
        assert nulls == [cls in (type(None), None) for cls in column["types"]], column["name"]


def corpus_files(corpus):
    return sorted(path for path in (corpus / "csv").iterdir() if path.is_file())


def eval_csv_or_error(data):
    try:
        return morvane.eval_csv(data), None
    except Exception as error:  # noqa: BLE001 - any failure means no classes to compare with
        return None, error


# ---------------------------------------------------------------- values and types, against eval_type


def test_corpus_tables_hold_eval_types_values_in_the_verdicts_types(corpus, small_pieces):
    compared = 0
    for path in corpus_files(corpus):
        data = path.read_bytes()
        try:
            table = morvane.read_csv(data, threads=4)
        except UnicodeDecodeError:
            with pytest.raises(UnicodeDecodeError, match="the first line is not UTF-8"):
                morvane.profile_csv(data)
            continue
        if morvane.profile_csv(data) is None:
            assert table.num_rows == 0 and table.column_names == []
            continue
        check_against_reference(data, table)
        assert table.profile == morvane.profile_csv(data, types=True), path.name
        inspection, error = eval_csv_or_error(data)
        if error is None and inspection is not None and not data.startswith(b"\xef\xbb\xbf"):
            check_nulls_against_eval_csv(data, table)
            compared += 1
    assert compared > 20


def cells_by_class():
    """The probing cells by the class of eval_type's value (or the exception it raises), without the bytes
    that separate cells or lines, plus quoted cells that hold a separator."""
    groups = {}
    for cell in generated_cells():
        cell = cell if isinstance(cell, bytes) else cell.encode()
        if any(byte in cell for byte in b",;\t|\r\n\b"):
            continue
        groups.setdefault(type(evaluated(cell)).__name__, []).append(cell)
    groups["str"] += [b'"a,b"', b"'x;y'", b'"1|2"']
    return groups


def generated_csv(rng, groups):
    """A CSV text of a few columns, each drawn from one or two classes with nulls, some lines short."""
    separator = rng.choice([b",", b";", b"\t", b"|"])
    line_end = rng.choice([b"\n", b"\r\n", b"\r"])
    column_count = rng.randint(1, 6)
    pools = []
    for _ in range(column_count):
        classes = rng.sample(sorted(groups), rng.randint(1, 2))
        pools.append([cell for name in classes for cell in groups[name]] + [b"", b"NA", b"null"])
    lines = [separator.join(b"h%d" % k for k in range(column_count))] if rng.random() < 0.7 else []
    for _ in range(rng.randint(1, 60)):
        count = column_count if rng.random() < 0.9 else rng.randint(1, column_count)
        lines.append(separator.join(rng.choice(pools[k]) for k in range(count)))
    return line_end.join(lines) + (line_end if rng.random() < 0.8 else b"")


@pytest.mark.parametrize("seed", range(6))
def test_generated_tables_hold_eval_types_values_in_the_verdicts_types(seed, small_pieces):
    rng = random.Random(seed)
    groups = cells_by_class()
    for _ in range(40):
        data = generated_csv(rng, groups)
        table = read_or_refuse_the_first_line(data, threads=rng.choice([1, 4]))
        if table is None:
            continue
        check_against_reference(data, table)
        inspection, error = eval_csv_or_error(data)
        if error is None and inspection is not None:
            check_nulls_against_eval_csv(data, table)


def read_or_refuse_the_first_line(data, **options):
    """read_csv's table, or None when it refuses a first line that is not UTF-8 (as profile_csv does)."""
    try:
        return morvane.read_csv(data, **options)
    except UnicodeDecodeError:
        with pytest.raises(UnicodeDecodeError, match="the first line is not UTF-8"):
            morvane.profile_csv(data, **{key: value for key, value in options.items() if key != "types"})
        return None


@pytest.mark.parametrize("options", [{"skip_lines": 2}, {"comment": "#"}, {"skip_lines": 1, "comment": "//"},
                                     {"header": False}, {"header": True}])
def test_generated_tables_with_the_csv_options(options, small_pieces):
    rng = random.Random(str(options))
    groups = cells_by_class()
    comment = options.get("comment", "#").encode()
    checked = 0
    for _ in range(25):
        lines = generated_csv(rng, groups).split(b"\n")
        for _ in range(rng.randint(0, 4)):  # comment lines anywhere, kept or left out
            lines.insert(rng.randint(0, len(lines)), comment + b" note")
        data = b"\n".join(lines)
        table = read_or_refuse_the_first_line(data, threads=4, **options)
        if table is None:
            continue
        if not table.column_names:  # every line left out
            assert morvane.profile_csv(data, **options) is None
            continue
        check_against_reference(data, table, **options)
        checked += 1
    assert checked > 10


@pytest.mark.parametrize("data, expected", [
    (b"a\n1\n-2\n\n9223372036854775807\n", "int64"),
    (b"a\n9223372036854775808\n1\n", "decimal128(38, 0)"),
    (b"a\n" + b"9" * 39 + b"\n", "string"),
    (b"a\n1\n1.5\nNA\n", "float64"),
    (b"a\n9007199254740992\n1.5\n", "float64"),
    (b"a\n9007199254740993\n1.5\n", "string"),
    (b"a\n0.12345678901234567\n12.5\n-3\n", "decimal128(19, 17)"),
    (b"a\n0\n0.12345678901234567\n", "decimal128(17, 17)"),
    (b"a\n0.12345678901234567\n2.1-release-candidate-1\n", "string"),
    (b"a\ntrue\nFALSE\n", "bool"),
    (b"a\n12345678-1234-5678-9abc-def012345678\n", "uuid"),
    (b"a\n2021-03-04\n04.03.2021\n", "date32"),
    (b"a\n12:34:56\n", "time64[us]"),
    (b"a\n2021-03-04 05:06:07\n2021-03-04T05:06:07.250+01:00\n", "timestamp[us, tz=UTC]"),
    (b"a\n2021-03-04\n2021-03-04 05:06:07\n", "string"),
    (b"a\n192.168.0.1\n", "string"),
    (b"a\n\n\nNULL\n", "null"),
    (b"a,b\n1\n2\n", "null"),
])
def test_each_rule_of_the_verdict(data, expected):
    table = morvane.read_csv(data)
    assert table.schema[-1][1] == expected
    check_against_reference(data, table)


def test_the_fields_name_the_classes_their_type_was_decided_from():
    data = b"a,b,c,d\n2021-03-04,2.1-release-candidate-1,x,\n,1.5,1,\n"
    table = morvane.read_csv(data)
    classes = [field.metadata[b"morvane.classes"].decode().split(",") if field.metadata else []
               for field in pa.table(table).schema]
    for column, listed in zip(table.profile["columns"], classes):
        assert sorted(listed) == sorted(set(column["counts"]) - {"NoneType"} | set(column["errors"]))
    assert classes[:3] == [["datetime.date"], ["float", "InvalidOperation"], ["int", "str"]]


def sampled_guess_csv():
    """200,000 lines: an integer column whose one float is on the last line, and a UUID column empty on
    the first 100,000 lines. A type guessed from a sample of the head gets both wrong."""
    lines = ["n,id"]
    rng = random.Random(7)
    for i in range(200_000):
        number = "2.5" if i == 199_999 else str(i)
        identifier = str(uuid.UUID(int=rng.getrandbits(128), version=4)) if i >= 100_000 else ""
        lines.append(f"{number},{identifier}")
    return ("\n".join(lines) + "\n").encode()


def test_a_type_is_decided_from_every_cell_not_from_a_sample():
    data = sampled_guess_csv()
    table = morvane.read_csv(data)
    assert table.schema == [("n", "float64"), ("id", "uuid")]
    arrow = pa.table(table)
    numbers = arrow.column("n").to_pylist()
    assert numbers[:3] == [0.0, 1.0, 2.0] and numbers[-1] == 2.5
    ids = arrow.column("id").to_pylist()
    assert ids[99_999] is None and read_back(ids[100_000]) == uuid.UUID(data.split(b"\n")[100_001][-36:].decode()).bytes
    assert table.profile["columns"][1]["first_line"]["uuid.UUID"] == 100_002


# ---------------------------------------------------------------- sources


class BufferedSubclass(io.BufferedReader):
    """A reader of a class of its own, read through its methods (the scan is fed block by block)."""


def every_source(data, path):
    path.write_bytes(data)
    return {
        "bytes": lambda: data,
        "bytearray": lambda: bytearray(data),
        "path": lambda: path,
        "str path": lambda: str(path),
        "file": lambda: open(path, "rb"),
        "subclass": lambda: BufferedSubclass(io.FileIO(path)),
        "BytesIO": lambda: io.BytesIO(data),
        "stream": lambda: Unseekable(data),
    }


def read(source, **options):
    if isinstance(source, io.IOBase):
        with source:
            return morvane.read_csv(source, **options)
    return morvane.read_csv(source, **options)


@pytest.mark.parametrize("options", [{}, {"types": {"n": "string"}}, {"types": {"n": "float64", 1: "string",
                                                                                 2: "string", 3: "string"}}])
@pytest.mark.parametrize("guess_bytes", [GUESS_SIZES[0], 48], ids=["guess held", "guess missed"])
def test_every_source_and_thread_count_gives_the_same_table(corpus, tmp_path, small_pieces, pass_spy, monkeypatch,
                                                            options, guess_bytes):
    # From its first 48 bytes, the guess misses the generated columns: each source is read a second time.
    guess_from(monkeypatch, guess_bytes)
    rng = random.Random(3)
    groups = cells_by_class()
    generated = b"n,a,b,c\n" + b"".join(b"%d,%s,%s,%s\n" % (i, rng.choice(groups["Decimal"]), rng.choice(
        groups["datetime"]), rng.choice(groups["str"])) for i in range(3000))
    inputs = [generated, (corpus / "csv" / "vega_seattle-weather.csv").read_bytes()]
    paths = []
    for data in inputs:
        given = options if data is generated else {}
        pass_spy.reset()
        expected = pa.table(morvane.read_csv(data, threads=1, **given))
        paths.append(pass_spy.path())
        for kind, make in every_source(data, tmp_path / "in.csv").items():
            for threads in (1, 4):
                pass_spy.reset()
                table = read(make(), threads=threads, **given)
                assert pa.table(table).equals(expected, check_metadata=True), (kind, threads)
                assert pass_spy.path() == paths[-1], (kind, threads)
    assert expected.num_rows > 1000
    if guess_bytes == GUESS_SIZES[0]:
        assert set(paths) - {None} == {HELD}
    elif paths[0] is not None:  # None: types named every column, and nothing was guessed
        assert paths[0] == REFUSED


def test_a_file_object_is_read_from_its_position(tmp_path, small_pieces):
    body = b"a,b\n" + b"".join(b"%d,%d.5\n" % (i, i) for i in range(500))
    path = tmp_path / "in.csv"
    path.write_bytes(b"not,part\nof,it\n" + body)
    expected = pa.table(morvane.read_csv(body))
    for opener in (lambda: open(path, "rb"), lambda: BufferedSubclass(io.FileIO(path))):
        with opener() as file:
            file.seek(len(b"not,part\nof,it\n"))
            assert pa.table(morvane.read_csv(file, threads=3)).equals(expected, check_metadata=True)


def test_a_cell_longer_than_every_piece_and_read(tmp_path, small_pieces):
    long = b"y" * 3_000_000
    data = b"a,b\n" + b"".join(b"%d,x\n" % i for i in range(50)) + b"1," + long + b"\n" + \
        b"".join(b"%d,\n" % i for i in range(50))
    for kind, make in every_source(data, tmp_path / "in.csv").items():
        for types in (None, {"a": "int64", "b": "string"}):
            column = pa.table(read(make(), threads=4, types=types)).column("b").to_pylist()
            assert column[50] == long.decode() and column[49] == "x" and column[51] is None, kind
            assert len(column) == 101


# ---------------------------------------------------------------- other consumers


EVERY_TYPE_CSV = (b"i,f,d,big,b,u,day,t,ts,s,z\n"
                  b"1,1.5,1.25,99999999999999999999,true,12345678-1234-5678-9abc-def012345678,2021-03-04,"
                  b"12:34:56.789,2021-03-04T05:06:07+01:00,x,\n"
                  b",,,,,,,,,,\n"
                  b"-3,-0.5,0.12345678901234567,1,false,,1969-12-31,00:00:01,2021-03-04 05:06:07.250,caf\xe9!,\n"
                  b"4,-2,7,-5,FALSE,00000000-0000-0000-0000-000000000000,0001-01-01,23:59:59,"
                  b"9999-12-31 23:59:59.999999,'quoted',NA\n")


def comparable(value):
    """A value as every consumer can give it: a UUID as its bytes, an instant as microseconds since the
    epoch, a float as its repr (nan equals nan)."""
    if isinstance(value, uuid.UUID):
        return value.bytes
    if isinstance(value, datetime.datetime):
        return (value - EPOCH) // datetime.timedelta(microseconds=1)
    if isinstance(value, float):
        return repr(value)
    return value


def consumer_inputs(corpus):
    inputs = [EVERY_TYPE_CSV]
    for path in corpus_files(corpus):
        data = path.read_bytes()
        try:
            if morvane.profile_csv(data) is not None:
                inputs.append(data)
        except UnicodeDecodeError:
            pass
    return inputs


def test_polars_reads_the_same_values(corpus):
    pl = pytest.importorskip("polars")
    for data in consumer_inputs(corpus):
        table = morvane.read_csv(data)
        arrow = pa.table(table)
        frame = pl.DataFrame(table)
        assert frame.columns == table.column_names
        for name in table.column_names:
            assert [comparable(v) for v in frame[name].to_list()] == \
                [comparable(v) for v in arrow.column(name).to_pylist()], name


def test_duckdb_reads_the_same_values(corpus):
    duckdb = pytest.importorskip("duckdb")
    connection = duckdb.connect()
    for data in consumer_inputs(corpus):
        table = morvane.read_csv(data)
        arrow = pa.table(table)
        # Instants as microseconds: a Python value of a zoned timestamp needs a time-zone library.
        selected = ", ".join(f'epoch_us("{name}")' if type_name.startswith("timestamp") else f'"{name}"'
                             for name, type_name in table.schema)
        connection.register("loaded", table)
        rows = connection.execute(f"SELECT {selected} FROM loaded").fetchall()
        connection.unregister("loaded")
        for k, name in enumerate(table.column_names):
            assert [comparable(row[k]) for row in rows] == \
                [comparable(v) for v in arrow.column(name).to_pylist()], name
    loaded = morvane.read_csv(EVERY_TYPE_CSV)  # noqa: F841 (found by its name)
    assert duckdb.sql("SELECT count(*), count(u) FROM loaded").fetchall() == [(4, 2)]
    assert duckdb.sql("SELECT count(*) FROM loaded").fetchall() == [(4,)]  # read again


def test_to_pyarrow_to_polars_and_to_pandas():
    table = morvane.read_csv(EVERY_TYPE_CSV)
    assert table.to_pyarrow().equals(pa.table(table), check_metadata=True)
    pl = pytest.importorskip("polars")
    assert table.to_polars().equals(pl.DataFrame(table))
    pd = pytest.importorskip("pandas")
    frame = table.to_pandas()
    assert frame.equals(pa.table(table).to_pandas())
    assert list(frame.columns) == table.column_names and len(frame) == 4
    assert frame["d"].tolist()[2] == decimal.Decimal("0.12345678901234567")
    assert str(frame["ts"].dtype) == "datetime64[us, UTC]"
    typed = table.to_pandas(types_mapper=pd.ArrowDtype)  # options reach pyarrow's to_pandas
    assert str(typed["i"].dtype) == "int64[pyarrow]" and typed["i"].tolist()[:2] == [1, pd.NA]
    if hasattr(pd.DataFrame, "from_arrow"):  # pandas 3 takes the table itself, without pyarrow's to_pandas
        direct = pd.DataFrame.from_arrow(table)
        assert list(direct.columns) == table.column_names
        assert direct.astype(object).where(direct.notna(), None).values.tolist() == \
            frame.astype(object).where(frame.notna(), None).values.tolist()


# ---------------------------------------------------------------- types given


@pytest.mark.parametrize("types, expected", [
    ({"id": "string"}, [("id", "string"), ("amount", "float64"), ("when", "date32")]),
    ({0: "string", 2: "string"}, [("id", "string"), ("amount", "float64"), ("when", "string")]),
    ({"amount": "decimal128(12,4)"}, [("id", "int64"), ("amount", "decimal128(12, 4)"), ("when", "date32")]),
    ({"id": "float64", 1: "string"}, [("id", "float64"), ("amount", "string"), ("when", "date32")]),
    ({"id": "decimal128(38, 0)", "amount": "string", "when": "string"},
     [("id", "decimal128(38, 0)"), ("amount", "string"), ("when", "string")]),
])
def test_given_types_convert_the_columns_they_name(types, expected, small_pieces):
    data = b"id,amount,when\n" + b"".join(b"%d,%d.25,2021-03-%02d\n" % (i, i, i % 28 + 1) for i in range(100)) + \
        b"007,,\n"
    table = morvane.read_csv(data, types=types)
    assert table.schema == expected
    forced = {k: type_name for k, (_, type_name) in enumerate(expected)
              if k in types or expected[k][0] in types}
    check_against_reference(data, table, forced)


def test_string_takes_every_cell_of_every_column(corpus, small_pieces):
    for path in corpus_files(corpus):
        data = path.read_bytes()
        try:
            plain = morvane.read_csv(data)
        except UnicodeDecodeError:
            continue
        if not plain.column_names:
            continue
        every = {k: "string" for k in range(len(plain.column_names))}
        try:
            table = morvane.read_csv(data, types=every, threads=4)
        except ValueError as error:  # one pass: a line with more cells than the first one has columns
            assert "more than the" in str(error), path.name
            table = morvane.read_csv(data, types={name: "string" for name in plain.column_names}, threads=4)
        check_against_reference(data, table, {k: "string" for k in range(len(table.column_names))})


@pytest.mark.parametrize("data, options, line", [
    (b"a,b\n1,2\n3,x\n", {}, 3),
    (b"a,b\r\n1,2\r\n3,x\r\n", {}, 3),
    (b"\xef\xbb\xbfa,b\n1,2\n3,x\n", {}, 3),
    (b"1,2\n3,x\n", {"header": False}, 2),
    (b"title\n# note\na,b\n1,2\n# more\n\n3,x\n", {"skip_lines": 1, "comment": "#"}, 7),
    (b"#a\n#b\n#c\na,b\n1,2\n3,x\n", {"comment": "#"}, 6),
    (b"skip\nskip\na,b\n" + b"1,2\n" * 5000 + b"3,x\n" + b"4,y\n" * 10, {"skip_lines": 2}, 5004),
])
@pytest.mark.parametrize("types", [{"b": "int64"}, {"a": "int64", "b": "int64"}])
def test_a_refused_cell_names_its_line_in_the_file_its_column_and_text(data, options, line, types, tmp_path,
                                                                       small_pieces):
    # The line counts skipped lines, comment lines and the header; the first refused line is named, in one
    # pass and in two, from every source.
    names = {"a": "column0", "b": "column1"} if "header" in options else {"a": "a", "b": "b"}
    column = names["b"]
    given = {names[key]: value for key, value in types.items()}
    for kind, make in every_source(data, tmp_path / "in.csv").items():
        with pytest.raises(ValueError, match=rf"^line {line}, column '{column}': 'x' cannot be held by int64$"):
            read(make(), types=given, threads=4, **options)


def test_a_forced_type_names_text_that_is_not_utf8_by_its_escapes():
    with pytest.raises(ValueError, match=r"^line 3, column 'b': 'caf\\\\xe9' cannot be held by float64$"):
        morvane.read_csv(b"a,b\n1,2\n3,caf\xe9\n", types={"b": "float64"})


@pytest.mark.parametrize("types, error, message", [
    ({"a": "int"}, _typed.TypesError, r"unknown column type 'int' for column 'a'"),
    ({0: "decimal128(39, 0)"}, _typed.TypesError, r"unknown column type 'decimal128\(39, 0\)' for column 0"),
    ({"zz": "int64"}, _typed.TypesError, r"^types names no column 'zz' \(the columns are 'a', 'b'\)$"),
    ({"column5": "int64"}, _typed.TypesError, r"^types names no column 'column5' \(the columns are 'a', 'b', "
                                              r"'column2'\)$"),
    ({7: "int64"}, _typed.TypesError, r"^types names column 7, but the input has 3 columns$"),
    ({-1: "int64"}, _typed.TypesError, r"^types names column -1, but the input has 2 columns$"),
    ({"a": "int64", 0: "string"}, _typed.TypesError, r"^types names column 0 \('a'\) twice$"),
    ({True: "string"}, TypeError, r"a column of types is a name or a position, not True"),
    ({"a": str}, TypeError, r"the type of column 'a' is a type name"),
    ([("a", "int64")], TypeError, r"types maps column names or positions to type names"),
])
def test_unknown_types_and_columns_are_refused(types, error, message):
    with pytest.raises(error, match=message):
        morvane.read_csv(b"a,b\n1,2\n3,4,5\n", types=types)
    assert issubclass(_typed.TypesError, ValueError)


def test_type_names_are_checked_before_the_input_is_opened(tmp_path):
    with pytest.raises(_typed.TypesError, match="unknown column type"):
        morvane.read_csv(tmp_path / "missing.csv", types={"a": "text"})


@pytest.mark.parametrize("types", [{2: "string"}, {"column2": "string"}, {"b": "int64", 2: "string"}])
def test_types_may_name_a_column_only_later_lines_have(types):
    table = morvane.read_csv(b"a,b\n1,2\n3,4,5\n", types=types)
    assert table.schema == [("a", "int64"), ("b", "int64"), ("column2", "string")]
    assert pa.table(table).column("column2").to_pylist() == [None, "5"]


# ---------------------------------------------------------------- one pass


def test_types_for_every_column_take_one_pass_and_no_profile(tmp_path):
    data = b"a,b\n1,x\n2\n3,y\n"
    calls = []
    table = morvane.read_csv(data, types={"a": "int64", 1: "string"}, progress=lambda *call: calls.append(call))
    assert table.profile is None and table.schema == [("a", "int64"), ("b", "string")]
    assert pa.table(table).to_pylist() == [{"a": 1, "b": "x"}, {"a": 2, "b": None}, {"a": 3, "b": "y"}]
    assert calls[-1] == (len(data), len(data))  # the input read once
    two_passes = morvane.read_csv(data, types={"a": "int64"})
    assert two_passes.profile is not None
    assert pa.table(two_passes).cast(pa.table(table).schema).equals(pa.table(table))


def test_one_pass_refuses_a_line_with_more_cells_than_columns(small_pieces):
    data = b"a,b\n" + b"1,2\n" * 300 + b"1,2,3\n"
    with pytest.raises(ValueError, match=r"^line 302 has 3 cells, more than the 2 columns given types$"):
        morvane.read_csv(data, types={"a": "int64", "b": "int64"}, threads=4)
    assert morvane.read_csv(data, types={"a": "int64"}).schema[2] == ("column2", "int64")


# ---------------------------------------------------------------- the guess, against scan_csv's two passes


def scanned(data, **options):
    """scan_csv's two passes, the profile and then the conversion: the scanner and its whole table."""
    scanner = morvane.scan_csv(data, **options)
    return scanner, pa.RecordBatchReader.from_stream(scanner).read_all() if scanner.column_names else None


def check_one_pass_against_two(data, pass_spy, **options):
    """read_csv's table (values, schema, the fields' classes) and profile are those of scan_csv's two passes,
    or both raise the same error. Returns how read_csv went (PassSpy.path)."""
    pass_spy.reset()
    try:
        table = morvane.read_csv(data, **options)
    except ValueError as error:  # a refused cell, a first line that is not UTF-8
        path = pass_spy.path()
        with pytest.raises(ValueError) as two_passes:
            scanned(data, **options)
        assert str(error) == str(two_passes.value)
        return path
    path = pass_spy.path()
    scanner, expected = scanned(data, **options)
    assert (table.schema, table.profile) == (scanner.schema, scanner.profile)
    if expected is not None:
        assert pa.table(table).equals(expected, check_metadata=True)
    return path


def lines(template, count, start=0):
    """count lines of the template, each of its fields filled with the line's index."""
    return b"".join(template % ((i,) * template.count(b"%")) + b"\n" for i in range(start, start + count))


# An input whose first lines show one type of each column and whose later lines, past the few bytes a tiny
# guess reads, another; with the way read_csv goes for each of GUESS_SIZES (from no whole line, each column
# of the first line is guessed to hold nulls).
LATE_CASES = {
    "a float after ints": (b"n,w\n" + lines(b"%d,w", 80) + lines(b"%d.5,w", 3), {}, (HELD, REFUSED, REFUSED)),
    "a word after ints": (b"n,w\n" + lines(b"%d,w", 80) + b"x,w\n" + lines(b"%d,w", 20), {},
                          (HELD, REFUSED, REFUSED)),
    "values in a column empty in the head": (b"n,when\n" + lines(b"%d,", 70) + lines(b"%d,2021-03-04", 30), {},
                                             (HELD, REFUSED, REFUSED)),
    "ints beyond int64 after ints": (b"n\n" + lines(b"%d", 80) + b"9223372036854775808\n-1\n", {},
                                     (HELD, REFUSED, REFUSED)),
    "ints beyond 2**53 after floats": (b"x\n" + lines(b"%d.5", 80) + b"9007199254740993\n", {},
                                       (HELD, REFUSED, OVERRULED)),
    "ints within 2**53 after floats": (b"x\n" + lines(b"%d.5", 80) + b"9007199254740992\n-9007199254740992\n", {},
                                       (HELD, REFUSED, HELD)),
    "a decimal's precision grows late": (b"d\n" + lines(b"0.%017d", 80, 10**16) + b"123456.12345678901234567\n",
                                         {}, (HELD, REFUSED, HELD)),
    "a decimal's scale grows late": (b"d\n" + lines(b"0.%017d", 80, 10**16) + b"0.123456789012345678\n", {},
                                     (HELD, REFUSED, REFUSED)),
    "a float after decimals": (b"d\n" + lines(b"0.%017d", 80, 10**16) + b"2.5\n12\n", {}, (HELD, REFUSED, HELD)),
    "a time-like text with an offset after times": (b"t\n" + lines(b"12:%02d:00", 50) + b"12:00:00+01:00\n", {},
                                                    (HELD, REFUSED, REFUSED)),
    "date-times with offsets late": (b"at\n" + lines(b"2021-03-04 05:06:%02d", 50) +
                                     lines(b"2021-03-04T05:06:%02d.250+01:00", 5), {}, (HELD, REFUSED, HELD)),
    "a date-time after dates": (b"day\n" + lines(b"2021-03-%02d", 28, 1) + b"2021-03-04 05:06:07\n", {},
                                (HELD, REFUSED, REFUSED)),
    "a word after booleans and UUIDs": (b"b,u\n" + lines(b"true,12345678-1234-5678-9abc-def0123456%02d", 60) +
                                        b"maybe,x\n", {}, (HELD, REFUSED, REFUSED)),
    "quoted numbers, a quoted float late": (b"q\n" + lines(b'"%d"', 60) + b"'2.5'\n", {}, (HELD, REFUSED, REFUSED)),
    "nothing but nulls": (b"a,b\n" + lines(b"NA,", 40) + lines(b"null,NULL", 40), {}, (HELD, HELD, HELD)),
    "a header wider than every line": (b"a,b,c\n" + lines(b"%d", 60), {}, (HELD, REFUSED, HELD)),
    "more cells than the header late": (b"a,b\n" + lines(b"%d,%d", 80) + lines(b"%d,1,2", 3), {},
                                        (HELD, REFUSED, OVERRULED)),
    "comment lines in the head and late": (b"# a note\nn,w\n# more\n" + lines(b"%d,w", 40) + b"# late\n" +
                                           lines(b"%d.5,w", 3), {"comment": "#"}, (HELD, REFUSED, REFUSED)),
    "no header": (lines(b"%d;w", 80) + b"x;w\n", {"header": False}, (HELD, REFUSED, REFUSED)),
    "skipped lines": (b"title\n\xff\nn\twhen\n" + lines(b"%d\t2021-03-04", 60) + b"0.5\t\n", {"skip_lines": 2},
                      (HELD, REFUSED, REFUSED)),
    "max_bytes before the change": (b"n\n" + lines(b"%d", 100) + b"x\n", {"max_bytes": 200},
                                    (HELD, REFUSED, HELD)),
    "max_bytes after the change": (b"n\n" + lines(b"%d", 60) + b"x\n" + lines(b"%d", 40), {"max_bytes": 200},
                                   (HELD, REFUSED, REFUSED)),
    "crlf lines": (b"n,w\r\n" + lines(b"%d,w", 80).replace(b"\n", b"\r\n") + b"2.5,w\r\n", {},
                   (HELD, REFUSED, REFUSED)),
    "a given type beside a float after ints": (b"n,w\n" + lines(b"%d,w", 80) + b"2.5,w\n", {"types": {"w": "string"}},
                                               (HELD, REFUSED, REFUSED)),
    "a given type of a column only later lines have": (b"a,b\n" + lines(b"%d,%d", 60) + lines(b"%d,1,2", 3),
                                                       {"types": {2: "string"}}, (OVERRULED, REFUSED, OVERRULED)),
    "a given type that refuses a late cell": (b"n,w\n" + lines(b"%d,w", 80) + b"x,w\n" + b"y,w\n",
                                              {"types": {"n": "int64"}}, (HELD, REFUSED, HELD)),
}


@pytest.mark.parametrize("guess_bytes", GUESS_SIZES, ids=GUESS_IDS)
@pytest.mark.parametrize("name", LATE_CASES)
def test_late_changes_load_as_scan_csv_loads_them(name, guess_bytes, pass_spy, small_pieces, monkeypatch):
    data, options, paths = LATE_CASES[name]
    guess_from(monkeypatch, guess_bytes)
    for threads in (1, 2, 4):
        path = check_one_pass_against_two(data, pass_spy, threads=threads, **options)
        assert path == paths[GUESS_SIZES.index(guess_bytes)], threads


def late_change_csv(rng, groups):
    """A CSV text of a few columns, each drawn from one class (or nulls alone) on its first lines and from
    another from a later line on; some lines short, some with a cell more, a line "# note" here and there."""
    separator = rng.choice([b",", b";", b"\t", b"|"])
    line_end = rng.choice([b"\n", b"\r\n"])
    column_count = rng.randint(1, 5)
    nulls = [b"", b"NA", b"null"]
    classes = sorted(groups)
    early = [nulls if rng.random() < 0.2 else groups[rng.choice(classes)] + nulls for _ in range(column_count)]
    late = [pool if rng.random() < 0.3 else groups[rng.choice(classes)] + nulls for pool in early]
    change = rng.randint(3, 80)
    lines = [separator.join(b"h%d" % k for k in range(column_count))] if rng.random() < 0.7 else []
    for i in range(change + rng.randint(1, 20)):
        pools = early if i < change else late
        count = column_count if rng.random() < 0.9 else rng.randint(1, column_count)
        cells = [rng.choice(pools[k]) for k in range(count)]
        if i >= change and rng.random() < 0.1:
            cells.append(rng.choice(groups[rng.choice(classes)]))
        lines.append(separator.join(cells))
        if rng.random() < 0.03:
            lines.append(b"# note")
    return line_end.join(lines) + line_end


@pytest.mark.parametrize("seed", range(4))
def test_generated_late_changes_load_as_scan_csv_loads_them(seed, pass_spy, small_pieces, monkeypatch):
    rng = random.Random(seed)
    groups = cells_by_class()
    paths = {guess: set() for guess in ("whole input", "tiny")}
    for _ in range(30):
        data = late_change_csv(rng, groups)
        options = rng.choice([{}, {}, {"header": False}, {"skip_lines": 1}, {"comment": "#"},
                              {"max_bytes": rng.randint(20, len(data))}])
        for guess, guess_bytes in (("whole input", GUESS_SIZES[0]), ("tiny", rng.randint(1, 64))):
            guess_from(monkeypatch, guess_bytes)
            paths[guess].add(check_one_pass_against_two(data, pass_spy, threads=rng.choice([1, 2, 4]), **options))
    # A guess that read the whole input holds; one from its first bytes takes every way.
    assert paths["whole input"] - {None} == {HELD}
    assert {HELD, REFUSED, OVERRULED} <= paths["tiny"]


@pytest.mark.parametrize("guess_bytes, expected_paths", list(zip(GUESS_SIZES, [{HELD}, {REFUSED}, {HELD, REFUSED}])),
                         ids=GUESS_IDS)
def test_corpus_files_load_as_scan_csv_loads_them(corpus, guess_bytes, expected_paths, pass_spy, small_pieces,
                                                  monkeypatch):
    guess_from(monkeypatch, guess_bytes)
    paths = set()
    for path in corpus_files(corpus):
        paths.add(check_one_pass_against_two(path.read_bytes(), pass_spy, threads=4))
    assert paths - {None} == expected_paths


# The first line whose cell the given type refuses, counting the header.
REFUSED_LINE = 201


def given_refusal_csv(miss, given_first):
    """A guessed column "a" of ints but for a float on line `miss` (None: none), and a column "b" whose given
    type, int64, refuses "x" on REFUSED_LINE and "y" 40 lines later; "b" before "a" when given_first."""
    rows = [b"b,a" if given_first else b"a,b"]
    for line in range(2, REFUSED_LINE + 80):
        guessed = b"2.5" if line == miss else b"%d" % line
        given = {REFUSED_LINE: b"x", REFUSED_LINE + 40: b"y"}.get(line, b"%d" % line)
        rows.append(given + b"," + guessed if given_first else guessed + b"," + given)
    return b"\n".join(rows) + b"\n"


@pytest.mark.parametrize("given_first", [False, True], ids=["guessed column first", "given column first"])
@pytest.mark.parametrize("miss, paths", [
    (None, (HELD, HELD)),                      # the one pass names the line
    (12, (REFUSED, REFUSED)),                  # pieces before: the second pass names it
    (REFUSED_LINE - 1, (REFUSED, REFUSED)),    # the line before, in the same piece
    (REFUSED_LINE, (REFUSED, OVERRULED)),      # the same line: the cell first in it stops the conversion
    (REFUSED_LINE + 1, (OVERRULED, OVERRULED)),  # the line after, left unconverted in the refused line's piece
    (REFUSED_LINE + 70, (REFUSED, REFUSED)),   # a later piece
], ids=["no miss", "miss pieces before", "miss on the line before", "miss on the line", "miss on the line after",
        "miss pieces after"])
def test_a_given_type_names_its_first_refused_line_whenever_the_guess_misses(miss, paths, given_first, tmp_path,
                                                                             pass_spy, small_pieces, monkeypatch):
    guess_from(monkeypatch, 48)
    data = given_refusal_csv(miss, given_first)
    message = rf"^line {REFUSED_LINE}, column 'b': 'x' cannot be held by int64$"
    path = paths[given_first]
    assert check_one_pass_against_two(data, pass_spy, types={"b": "int64"}, threads=4) == path
    for kind, make in every_source(data, tmp_path / "in.csv").items():
        for threads in (1, 4):
            pass_spy.reset()
            with pytest.raises(ValueError, match=message):
                read(make(), types={"b": "int64"}, threads=threads)
            assert pass_spy.path() == path, (kind, threads)


# ---------------------------------------------------------------- names, empty inputs, progress


@pytest.mark.parametrize("data, options, names", [
    (b"a,b\n1,2\n", {}, ["a", "b"]),
    (b"\"a\",'b',\"c'\n1,2,3\n", {}, ["a", "b", "\"c'"]),
    (b"a,a,a\n1,2,3\n", {}, ["a", "a_1", "a_2"]),
    (b"a,a,a_1\n1,2,3\n", {}, ["a", "a_1", "a_1_1"]),
    (b"a,column2\n1,2,3\n", {}, ["a", "column2", "column2_1"]),
    (b"1,2\n3,4\n", {}, ["column0", "column1"]),
    (b"a,b\n1,2\n", {"header": False}, ["column0", "column1"]),
    (b"a,,b\n1,2,3\n", {"header": True}, ["a", "column1", "b"]),
    (b"a\n1,2,3\n", {}, ["a", "column1", "column2"]),
    (b"a,NA,b\n1,2,3\n", {}, ["a", "NA", "b"]),
    (b"a\x00b,a\x00c,\x00\n1,2,3\n", {"header": True}, ["a\ufffdb", "a\ufffdc", "\ufffd"]),  # NUL ends Arrow's names
])
def test_column_names(data, options, names):
    table = morvane.read_csv(data, **options)
    assert table.column_names == names == pa.table(table).column_names


def test_an_empty_input_is_a_table_of_nothing(tmp_path):
    (tmp_path / "empty.csv").write_bytes(b"")
    for source in (b"", tmp_path / "empty.csv", Unseekable(b""), b"x\n1\n"):
        options = {"skip_lines": 5} if source == b"x\n1\n" else {}
        table = morvane.read_csv(source, **options)
        assert (table.num_rows, len(table), table.column_names, table.schema, table.profile) == (0, 0, [], [], None)
        assert repr(table) == "morvane.Table(0 rows; no columns)"
        with pytest.raises(ValueError, match="an empty input has no columns"):
            pa.table(table)


def test_a_header_alone_gives_columns_of_no_rows():
    table = morvane.read_csv(b"a,b\n")
    assert table.schema == [("a", "null"), ("b", "null")] and table.num_rows == 0
    assert pa.table(table).schema.types == [pa.null(), pa.null()]
    assert table.profile["line_count"] == 1
    given = morvane.read_csv(b"a,b\n", types={"a": "int64", "b": "string"})
    assert pa.table(given).schema.types == [pa.int64(), pa.string()] and given.num_rows == 0


@pytest.mark.parametrize("types, guess_bytes, line_count, last_line, path", [
    (None, GUESS_SIZES[0], 100000, b"", HELD),
    (None, 48, 40000, b"2.5,x\n", REFUSED),  # fewer lines: each is read twice
    (None, 48, 40000, b"1,2.5,3\n", OVERRULED),
    ({"n": "int64", "x": "float64"}, GUESS_SIZES[0], 100000, b"", None),
], ids=["guess held", "a cell refused", "verdict overruled", "types given"])
def test_progress_counts_both_passes_and_ends_with_the_total(tmp_path, small_pieces, pass_spy, monkeypatch, types,
                                                             guess_bytes, line_count, last_line, path):
    guess_from(monkeypatch, guess_bytes)
    data = b"\xef\xbb\xbfskip\nn,x\n" + b"".join(b"%d,%d.5\n" % (i, i) for i in range(line_count)) + last_line
    passes = 1 if types else 2
    for kind, make in every_source(data, tmp_path / "in.csv").items():
        calls = []
        pass_spy.reset()
        read(make(), types=types, skip_lines=1, progress=lambda *call: calls.append(call))
        assert pass_spy.path() == path, kind
        length = morvane.profile_csv(data, skip_lines=1)["content_length"]
        total = passes * length
        assert calls[-1] == (total, total), kind
        assert (length, total) in calls, kind  # the end of the first pass
        assert all(t == total for _, t in calls), kind
        assert all(a <= b for (a, _), (b, _) in zip(calls, calls[1:])), kind


def test_max_bytes_reads_the_whole_lines_of_the_first_bytes():
    data = b"a,b\n1,2\n3,4.5\n5,x\n"
    table = morvane.read_csv(data, max_bytes=15)
    assert pa.table(table).equals(pa.table(morvane.read_csv(data[:14])), check_metadata=True)
    assert table.schema == [("a", "int64"), ("b", "float64")]


def test_the_profile_is_profile_csvs_with_the_types_of_the_table():
    data = b"a,b,c\n1,2.5,x\n2,,y\n"
    table = morvane.read_csv(data, types={"c": "string", "b": "decimal128(4, 2)"})
    expected = morvane.profile_csv(data, types=True)
    expected["columns"][1]["type"] = "decimal128(4, 2)"
    assert table.profile == expected
    assert [column["type"] for column in morvane.profile_csv(data, types=True)["columns"]] == \
        ["int64", "float64", "string"]
    assert all("type" not in column for column in morvane.profile_csv(data)["columns"])


def test_a_table_is_read_any_number_of_times():
    table = morvane.read_csv(EVERY_TYPE_CSV)
    first = pa.table(table)
    assert pa.table(table).equals(first) and pa.RecordBatchReader.from_stream(table).read_all().equals(first)
    assert pa.schema(table) == first.schema


def test_the_reference_refuses_what_the_type_cannot_hold():
    # The reference's own rules, which the tests above lean on.
    assert arrow_value(b"1.5", "decimal128(3, 1)") == decimal.Decimal("1.5")
    with pytest.raises(Refused):
        arrow_value(b"1.55", "decimal128(3, 1)")
    assert decided_type([b"1", b"", b"1.5"]) == "float64" and decided_type([b"NA"]) == "null"


def test_instants_beyond_the_years_python_holds_are_kept_to_the_microsecond():
    # A date-time at the calendar's ends with an offset is an instant outside years 1 to 9999: Arrow holds
    # it, though Python's datetime cannot show it (pyarrow's to_pylist then refuses).
    cells = [b"0001-01-01T00:00:00+01:00", b"9999-12-31T23:59:59-01:00", b"0001-01-01T00:00:00.250+05:30",
             b"9999-12-31 23:59:59.999999", b"1970-01-01 00:00:00"]
    table = pa.table(morvane.read_csv(b"at\n" + b"\n".join(cells) + b"\n"))
    assert arrow_type_name(table.schema.field("at").type) == "timestamp[us, tz=UTC]"
    micro = datetime.timedelta(microseconds=1)
    expected = []
    for cell in cells:
        value = evaluated(cell)
        local = (value.replace(tzinfo=None) - datetime.datetime(1970, 1, 1)) // micro
        expected.append(local - value.utcoffset() // micro)
    assert table.column("at").cast(pa.int64()).to_pylist() == expected
    assert expected[0] == -62135600400000000


@pytest.mark.parametrize("method, missing, advice", [
    ("to_pyarrow", "pyarrow", "pip install 'morvane[arrow]'"),
    ("to_polars", "polars", "pip install polars"),
    ("to_pandas", "pandas", "pip install pandas"),
])
def test_a_missing_consumer_says_how_to_install_it(method, missing, advice):
    code = (f"import sys\nsys.modules[{missing!r}] = None\nimport morvane\n"
            f"try:\n    morvane.read_csv(b'a\\n1\\n').{method}()\n"
            f"except ImportError as error:\n    print(error)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.stdout == f"this needs {missing}: {advice}\n", done.stderr


# Pieces that steer generated lines into the rules' corners: separators, quotes, line breaks, numbers,
# dates, null words and bytes that are not UTF-8.
PIECES = [b"0", b"1", b"12", b"-", b".", b"5", b"e-", b"9223372036854775808", b"0.12345678901234567", b":",
          b"2021-03-04", b"05:06:07", b"+01:00", b" ", b"T", b"'", b'"', b",", b";", b"\t", b"|", b"\n", b"\r",
          b"\r\n", b"true", b"NA", b"null", b"x", b"\xe9", b"\xff", b"12345678-1234-5678-9abc-def012345678"]
pieced = st.lists(st.sampled_from(PIECES), max_size=40).map(b"".join)


# READ_CSV_EXAMPLES=100000 for a longer run by hand.
@settings(max_examples=int(os.environ.get("READ_CSV_EXAMPLES", "300")), deadline=None, database=None,
          suppress_health_check=[HealthCheck.too_slow])
@given(st.one_of(st.binary(max_size=200), pieced), st.sampled_from([1, 3]))
def test_any_bytes_load_by_the_reference_or_refuse_the_first_line(data, threads):
    try:
        table = morvane.read_csv(data, threads=threads)
    except UnicodeDecodeError:
        with pytest.raises(UnicodeDecodeError, match="the first line is not UTF-8"):
            morvane.profile_csv(data)
        return
    if not table.column_names:
        assert morvane.profile_csv(data) is None
        return
    check_against_reference(data, table)


@settings(max_examples=int(os.environ.get("READ_CSV_EXAMPLES", "300")), deadline=None, database=None,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture])
@given(st.one_of(st.binary(max_size=200), pieced), st.sampled_from([1, 3]), st.sampled_from([1, 8, 24, 64]))
def test_any_bytes_load_in_one_pass_as_in_two(pass_spy, monkeypatch, data, threads, guess_bytes):
    # One spy and one monkeypatch serve every example; each sets the size of its own guess.
    guess_from(monkeypatch, guess_bytes)
    check_one_pass_against_two(data, pass_spy, threads=threads)
