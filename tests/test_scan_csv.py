"""scan_csv: read_csv's batches made as the consumer reads them, in line order, with bounded memory."""

import io
import json
import os
import subprocess
import sys
import textwrap

import pytest

import morvane
from morvane import _profile
from sources import Unseekable

pa = pytest.importorskip("pyarrow")

MIB = 1024 * 1024


def mixed_lines(count: int, start: int = 0) -> bytes:
    rows = [f"{i},{i / 4},2021-03-{1 + i % 28:02d},word{i % 7},,{'true' if i % 2 else 'false'}" for i in
            range(start, start + count)]
    return ("\n".join(rows) + "\n").encode()


DATA = b"id,value,day,word,empty,flag\n" + mixed_lines(5000)


class Subclass(io.BufferedReader):
    """A file object read through its own methods: the blocks are fed to the conversion."""


@pytest.fixture
def small_pieces(monkeypatch):
    monkeypatch.setattr(_profile, "CHUNK_BYTES", 1000)
    monkeypatch.setattr(_profile, "STREAM_MEMORY_BYTES", 1000)


def sources(tmp_path, data):
    path = tmp_path / "s.csv"
    path.write_bytes(data)
    return [data, bytearray(data), path, str(path), io.BytesIO(data), io.BufferedReader(Unseekable(data)),
            Subclass(io.FileIO(path)), open(path, "rb")]


@pytest.mark.parametrize("batch_rows", [1, 7, 4096, 65536])
def test_the_stream_gives_read_csv_s_rows_in_batches_of_at_most_batch_rows(tmp_path, small_pieces, batch_rows):
    expected = morvane.read_csv(DATA).to_pyarrow()
    for source in sources(tmp_path, DATA):
        scanner = morvane.scan_csv(source, batch_rows=batch_rows, threads=2)
        assert scanner.schema == morvane.read_csv(DATA).schema
        reader = pa.RecordBatchReader.from_stream(scanner)
        batches = list(reader)
        assert all(0 < batch.num_rows <= batch_rows for batch in batches), source
        assert pa.Table.from_batches(batches, reader.schema).equals(expected), source
        scanner.close()


def test_each_read_of_the_stream_reads_the_input_again(tmp_path):
    for source in sources(tmp_path, DATA)[:4]:
        scanner = morvane.scan_csv(source)
        first = pa.RecordBatchReader.from_stream(scanner).read_all()
        second = pa.RecordBatchReader.from_stream(scanner).read_all()
        assert first.equals(second) and first.num_rows == 5000


def test_a_stream_outlives_its_scanner_and_the_file_it_opened(tmp_path):
    path = tmp_path / "s.csv"
    path.write_bytes(DATA)
    scanner = morvane.scan_csv(path, batch_rows=100)
    reader = pa.RecordBatchReader.from_stream(scanner)
    first = reader.read_next_batch()
    scanner.close()
    del scanner
    rest = reader.read_all()
    assert first.num_rows + rest.num_rows == 5000


def test_consumers_read_the_stream(tmp_path):
    import pyarrow.dataset as ds

    scanner = morvane.scan_csv(DATA, batch_rows=1000)
    ds.write_dataset(scanner, tmp_path / "out", format="parquet")
    written = ds.dataset(tmp_path / "out", format="parquet").to_table()
    assert written.sort_by("id").equals(morvane.read_csv(DATA).to_pyarrow())
    duckdb = pytest.importorskip("duckdb")
    assert duckdb.sql("SELECT count(*), sum(id) FROM scanner").fetchall() == [(5000, sum(range(5000)))]


def test_a_refused_cell_fails_the_stream_at_its_batch_naming_the_line():
    data = b"n,x\n" + b"1,a\n" * 3000 + b"oops,b\n"
    scanner = morvane.scan_csv(data, types={"n": "int64"}, batch_rows=500)
    reader = pa.RecordBatchReader.from_stream(scanner)
    with pytest.raises(pa.ArrowInvalid, match=r"line 3002, column 'n': 'oops' cannot be held by int64"):
        reader.read_all()


def test_an_error_of_the_progress_callback_fails_the_stream():
    calls = []

    def progress(done, total):
        calls.append(done)
        if done > total // 2:  # the profile's calls, the first half, pass; the conversion's first fails
            raise RuntimeError("enough")

    scanner = morvane.scan_csv(DATA * 40, progress=progress, batch_rows=1000)
    with pytest.raises(OSError, match="RuntimeError: enough"):
        pa.RecordBatchReader.from_stream(scanner).read_all()


def test_an_empty_input_has_no_stream():
    scanner = morvane.scan_csv(b"")
    assert scanner.schema == [] and scanner.profile is None
    with pytest.raises(ValueError):
        pa.RecordBatchReader.from_stream(scanner)
    with pytest.raises(ValueError):
        morvane.scan_csv(b"a\n1\n", batch_rows=0)


# Peak resident memory of a fresh interpreter that streams one file's batches
# through pyarrow, keeping none, measured after the imports and after.
MEASURE = textwrap.dedent("""
    import json, resource, sys
    import pyarrow as pa
    import morvane
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    rows = 0
    for batch in pa.RecordBatchReader.from_stream(morvane.scan_csv(sys.argv[1], threads=2)):
        rows += batch.num_rows
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"growth_kib": after - before, "rows": rows}))
""")


def write_mixed_csv(path, size):
    block = mixed_lines(20000)
    with open(path, "wb") as file:
        file.write(b"id,value,day,word,empty,flag\n")
        while file.tell() < size:
            file.write(block)
    return path


def peak_growth(path):
    done = subprocess.run([sys.executable, "-c", MEASURE, str(path)], capture_output=True, check=True, timeout=600)
    return json.loads(done.stdout)


@pytest.mark.skipif(sys.platform != "linux", reason="ru_maxrss in KiB is Linux's")
@pytest.mark.skipif(bool(os.environ.get("MORVANE_SANITIZED")),
                    reason="the sanitizer runtime keeps freed memory in quarantine")
def test_a_1gb_file_streams_in_the_memory_of_a_100mb_file(tmp_path):
    small = peak_growth(write_mixed_csv(tmp_path / "small.csv", 100 * MIB))
    (tmp_path / "small.csv").unlink()
    large = peak_growth(write_mixed_csv(tmp_path / "large.csv", 1024 * MIB))
    (tmp_path / "large.csv").unlink()
    assert large["rows"] > 9 * small["rows"]
    assert large["growth_kib"] - small["growth_kib"] < 16 * 1024
    assert large["growth_kib"] < 256 * 1024
