"""The Arrow export of typed loading: column types decided from all cells, each cell converted into its column's
type exactly as eval_type evaluates it, handed over through the Arrow PyCapsule interface.

The private hook _morvane._arrow_from_cells builds a table from cell texts; pyarrow, polars and DuckDB read it."""

import datetime
import decimal
import gc
import random
import subprocess
import sys
import uuid

import pytest

import _morvane
from reference import Refused, arrow_type_name, arrow_value, decided_type, evaluated, generated_cells, read_back
from reference import same_value as same

pa = pytest.importorskip("pyarrow")

INT_DIGITS = 4300


def table_of(columns, types=None, batch_rows=0):
    """A table of {name: cells} with a type name (or "auto") per column."""
    names = list(columns)
    types = types or ["auto"] * len(names)
    rows = [list(row) for row in zip(*columns.values())]
    return _morvane._arrow_from_cells(names, types, rows, batch_rows, INT_DIGITS)


def column_type(cells):
    return pa.table(table_of({"c": cells})).schema.field("c").type


# ---------------------------------------------------------------- the column types


@pytest.mark.parametrize("cells, expected", [
    (["", "NULL", "none"], pa.null()),
    (["1", "-42", "", "9223372036854775807"], pa.int64()),
    (["9223372036854775808", "1"], pa.decimal128(38, 0)),
    (["1" * 39], pa.string()),
    (["1.5", "NA", "-2"], pa.float64()),
    (["1.5", "9007199254740993"], pa.string()),
    (["1234567890.123456789", "1.25", "7"], pa.decimal128(19, 9)),
    (["1.000000000000000000e-5"], pa.decimal128(23, 23)),
    (["true", "FALSE"], pa.bool_()),
    (["2021-03-04", "04.03.2021"], pa.date32()),
    (["12:34:56", "12:34:56.789"], pa.time64("us")),
    (["2021-03-04 05:06:07", "2021-03-04T05:06:07+01:00", "2021-03-04 05:06:07.250"], pa.timestamp("us", tz="UTC")),
    (["hello", "1"], pa.string()),
    (["192.168.0.1"], pa.string()),
    (["1", b"\xff\xfe"], pa.string()),
    (["2021-03-04", "2021-03-04 05:06:07"], pa.string()),
])
def test_column_types_follow_the_verdict(cells, expected):
    assert column_type(cells) == expected


def test_uuid_columns_are_the_canonical_extension_type():
    table = pa.table(table_of({"id": ["12345678-1234-5678-9abc-def012345678", ""]}))
    field = table.schema.field("id")
    # pyarrow 18 and later know the extension; earlier ones keep its metadata on the storage type.
    if isinstance(field.type, pa.BaseExtensionType):
        assert field.type.extension_name == "arrow.uuid" and field.type.storage_type == pa.binary(16)
    else:
        assert field.type == pa.binary(16)
        assert field.metadata[b"ARROW:extension:name"] == b"arrow.uuid"
        assert field.metadata[b"ARROW:extension:metadata"] == b""
    assert read_back(table.column("id")[0].as_py()) == uuid.UUID("12345678-1234-5678-9abc-def012345678").bytes
    assert table.column("id")[1].as_py() is None


def test_fields_are_nullable_and_name_the_classes_they_were_decided_from():
    table = pa.table(table_of({"a": ["1", "", "x"], "b": ["1.5", "2", "NA"], "c": ["", "", ""]}))
    assert [field.nullable for field in table.schema] == [True, True, True]
    assert table.schema.field("a").metadata[b"morvane.classes"] == b"int,str"
    assert table.schema.field("b").metadata[b"morvane.classes"] == b"int,float"
    assert not (table.schema.field("c").metadata or {}).get(b"morvane.classes")


# ---------------------------------------------------------------- the values, against eval_type


def corpus_cells(corpus):
    cells = set()
    for path in sorted((corpus / "csv").glob("*.csv")) + sorted((corpus / "dates").iterdir()):
        for line in path.read_bytes().splitlines()[:200]:
            for separator in (b",", b";", b"\t", b"|"):
                cells.update(cell.strip() for cell in line.split(separator))
            cells.add(line)
    return sorted(cell for cell in cells if len(cell) < 200)


TYPE_NAMES = ["null", "int64", "float64", "decimal128(38, 0)", "decimal128(38, 10)", "decimal128(12, 3)",
              "decimal128(5, 5)", "bool", "uuid", "date32", "time64[us]", "timestamp[us, tz=UTC]", "string"]


def check_against_eval_type(cells, type_name):
    held, refused = [], []
    for cell in cells:
        try:
            held.append((cell, arrow_value(cell, type_name)))
        except Refused:
            refused.append(cell)
    values = pa.table(table_of({"c": [cell for cell, _ in held]}, [type_name], batch_rows=97)).column("c").to_pylist()
    for (cell, expected), actual in zip(held, values):
        assert same(read_back(actual), expected), (cell, type_name, actual, expected)
    for cell in refused:
        with pytest.raises(ValueError, match=r"line 1, column 'c': .* cannot be held by "):
            pa.table(table_of({"c": [cell]}, [type_name]))


@pytest.mark.parametrize("type_name", TYPE_NAMES)
def test_generated_cells_convert_as_eval_type_evaluates_them(type_name):
    check_against_eval_type(generated_cells(), type_name)


@pytest.mark.parametrize("type_name", TYPE_NAMES)
def test_corpus_cells_convert_as_eval_type_evaluates_them(corpus, type_name):
    check_against_eval_type(corpus_cells(corpus), type_name)


def test_decided_types_take_every_cell_of_their_column_as_eval_type_evaluates_it(corpus):
    # Mixed columns of generated and real cells, and columns drawn from one kind of cell: the verdict is the
    # reference's, never picks a type that refuses a cell it was decided from, and every value is
    # eval_type's, moved into it.
    cells = generated_cells() + corpus_cells(corpus)
    by_class = {}
    for cell in cells:
        by_class.setdefault(type(evaluated(cell)).__name__, []).append(cell)
    rng = random.Random(5)
    columns = {f"mixed{i}": [rng.choice(cells) for _ in range(30)] for i in range(150)}
    for name, group in by_class.items():
        for i in range(20):
            columns[f"{name}{i}"] = [rng.choice(group) for _ in range(30)]
    table = pa.table(table_of(columns, batch_rows=7))
    decided = set()
    for name, column in columns.items():
        type_name = arrow_type_name(table.schema.field(name).type)
        assert type_name == decided_type(column), (name, column)
        decided.add(type_name.split("(")[0])
        for cell, actual in zip(column, table.column(name).to_pylist()):
            assert same(read_back(actual), arrow_value(cell, type_name)), (name, cell, type_name, actual)
    assert decided == {"null", "int64", "float64", "decimal128", "bool", "uuid", "date32", "time64[us]",
                       "timestamp[us, tz=UTC]", "string"}


# ---------------------------------------------------------------- the stream and the capsules


def test_batches_arrive_in_order_through_a_record_batch_reader():
    cells = [str(i) for i in range(1000)]
    source = table_of({"n": cells, "s": ["x" + cell for cell in cells]}, batch_rows=128)
    reader = pa.RecordBatchReader.from_stream(source)
    assert reader.schema.names == ["n", "s"]
    batches = list(reader)
    assert [batch.num_rows for batch in batches] == [128] * 7 + [104]
    assert pa.Table.from_batches(batches).column("n").to_pylist() == list(range(1000))
    assert pa.table(source).column("s").to_pylist() == ["x" + cell for cell in cells]  # each export is anew


def test_an_empty_table_keeps_its_schema():
    table = pa.table(_morvane._arrow_from_cells(["a", "b"], ["int64", "string"], [], 0, INT_DIGITS))
    assert table.num_rows == 0 and table.schema.types == [pa.int64(), pa.string()]


def test_the_schema_capsule():
    source = table_of({"a": ["1"], "b": ["2021-03-04"]})
    capsule = source.__arrow_c_schema__()
    assert type(capsule).__name__ == "PyCapsule" and "arrow_schema" in repr(capsule)
    assert pa.schema(source) == pa.schema([("a", pa.int64()), ("b", pa.date32())])


def test_unconsumed_and_half_read_capsules_are_released():
    # A capsule dropped without a consumer, and a stream released after one batch of three: the
    # capsules' destructors release what is left (the leak checks of the sanitizer build see it).
    source = table_of({"n": [str(i) for i in range(30)]}, batch_rows=10)
    for _ in range(50):
        source.__arrow_c_stream__()
        source.__arrow_c_schema__()
    reader = pa.RecordBatchReader.from_stream(source)
    assert reader.read_next_batch().num_rows == 10
    reader.close()
    del reader
    gc.collect()


def test_requested_schema_is_accepted_and_may_be_declined():
    source = table_of({"n": ["1", "2"]})
    assert pa.table(source, schema=pa.schema([("n", pa.int64())])).column("n").to_pylist() == [1, 2]
    capsule = source.__arrow_c_stream__(requested_schema=pa.schema([("n", pa.float64())]).__arrow_c_schema__())
    assert pa.RecordBatchReader._import_from_c_capsule(capsule).read_all().schema.field("n").type == pa.int64()


@pytest.mark.parametrize("call, message", [
    (lambda: _morvane._arrow_from_cells(["a"], ["int64", "int64"], [], 0, INT_DIGITS), "one type per column"),
    (lambda: _morvane._arrow_from_cells(["a"], ["int"], [], 0, INT_DIGITS), "unknown column type 'int'"),
    (lambda: _morvane._arrow_from_cells(["a"], ["decimal128(39, 0)"], [], 0, INT_DIGITS), "unknown column type"),
    (lambda: _morvane._arrow_from_cells(["a", "b"], ["auto", "auto"], [["1"]], 0, INT_DIGITS),
     "one cell per column"),
])
def test_refused_arguments(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_a_refused_cell_names_its_line_column_and_text():
    source = table_of({"amount": ["1", "2", "1.5"]}, ["int64"])
    with pytest.raises(ValueError, match=r"^line 3, column 'amount': '1\.5' cannot be held by int64$"):
        pa.table(source)
    source = table_of({"b": ["true", b"\xff\xfe"]}, ["bool"])
    with pytest.raises(ValueError, match=r"^line 2, column 'b': '\\\\xff\\\\xfe' cannot be held by bool$"):
        pa.table(source)


# ---------------------------------------------------------------- other consumers


def sample_table():
    return table_of({
        "i": ["1", "", "-3"],
        "f": ["1.5", "2", "NA"],
        "d": ["1234567890.123456789", "1.5", ""],
        "b": ["true", "false", ""],
        "day": ["2021-03-04", "", "1969-12-31"],
        "t": ["12:34:56.789", "", "00:00:01"],
        "at": ["2021-03-04T05:06:07+01:00", "2021-03-04 05:06:07.250", ""],
        "s": ["x", b"caf\xe9", "'quoted'"],
        "z": ["", "", ""],
    })


def test_polars_reads_the_types_and_values():
    pl = pytest.importorskip("polars")
    frame = pl.DataFrame(sample_table())
    assert frame["i"].to_list() == [1, None, -3]
    assert frame["f"].to_list() == [1.5, 2.0, None]
    assert frame["d"].to_list() == [decimal.Decimal("1234567890.123456789"), decimal.Decimal("1.500000000"), None]
    assert frame["b"].to_list() == [True, False, None]
    assert frame["day"].to_list() == [datetime.date(2021, 3, 4), None, datetime.date(1969, 12, 31)]
    assert frame["t"].to_list() == [datetime.time(12, 34, 56, 789000), None, datetime.time(0, 0, 1)]
    utc = datetime.timezone.utc
    assert frame["at"].to_list() == [datetime.datetime(2021, 3, 4, 4, 6, 7, tzinfo=utc),
                                     datetime.datetime(2021, 3, 4, 5, 6, 7, 250000, tzinfo=utc), None]
    assert str(frame.schema["at"].time_zone) == "UTC"
    assert frame["s"].to_list() == ["x", "caf\ufffd", "quoted"]
    assert frame["z"].null_count() == 3


def test_duckdb_reads_the_types_and_values():
    duckdb = pytest.importorskip("duckdb")
    source = sample_table()  # noqa: F841 (DuckDB finds it by its name)
    connection = duckdb.connect()
    rows = connection.execute("SELECT i, f, d, b, day, t, s FROM source").fetchall()
    assert rows[0] == (1, 1.5, decimal.Decimal("1234567890.123456789"), True, datetime.date(2021, 3, 4),
                       datetime.time(12, 34, 56, 789000), "x")
    assert rows[1][:2] == (None, 2.0) and rows[1][6] == "caf\ufffd"
    instants = connection.execute('SELECT epoch_us("at") FROM source').fetchall()
    assert instants == [(1614830767000000,), (1614834367250000,), (None,)]
    ids = table_of({"id": ["12345678-1234-5678-9abc-def012345678"]})  # noqa: F841
    value = connection.execute("SELECT id FROM ids").fetchone()[0]
    assert read_back(value) == uuid.UUID("12345678-1234-5678-9abc-def012345678").bytes or \
        value == uuid.UUID("12345678-1234-5678-9abc-def012345678")


def test_morvane_imports_without_any_arrow_library():
    code = ("import sys\n"
            "for name in ('pyarrow', 'polars', 'duckdb', 'pandas', 'nanoarrow'):\n"
            "    sys.modules[name] = None\n"
            "import morvane, _morvane\n"
            "table = _morvane._arrow_from_cells(['a'], ['auto'], [['1']], 0, 4300)\n"
            "capsule = table.__arrow_c_stream__()\n"
            "print(type(capsule).__name__)")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert result.stdout.strip() == "PyCapsule", result.stderr
