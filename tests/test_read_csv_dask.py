"""morvane.dask.read_csv on a real two-process LocalCluster: the frames and types of morvane.read_csv."""

import random
import uuid

import pytest

import morvane

dask = pytest.importorskip("dask")
dd = pytest.importorskip("dask.dataframe")
pd = pytest.importorskip("pandas")
pa = pytest.importorskip("pyarrow")
pq = pytest.importorskip("pyarrow.parquet")
morvane_dask = pytest.importorskip("morvane.dask")

HEADER = "id,score,key,when,name"
TRAP_TYPES = {"id": "int64", "score": "double", "key": "extension<arrow.uuid>", "when": "date32[day]",
              "name": "string"}


def trap_lines(rng, first, count, empty_when):
    for line in range(first, first + count):
        score = str(rng.randint(-10**6, 10**6))
        key = str(uuid.UUID(int=rng.getrandbits(128), version=4)) if line > 100_000 and rng.random() < 0.9 else ""
        when = "" if empty_when or rng.random() < 0.1 else f"2021-{rng.randint(1, 12):02}-{rng.randint(1, 28):02}"
        yield f"{line},{score},{key},{when},{rng.choice(['ann', 'bob', 'NA', ''])}"


@pytest.fixture(scope="module")
def traps(tmp_path_factory):
    """Three files, many blocks each, whose first lines mislead a reader that samples them: `score`
    holds a float on the very last line only, `key` holds its first UUID after line 100,000, and
    `when` is empty all through the first file. all.csv holds the same lines as one file."""
    folder = tmp_path_factory.mktemp("traps")
    rng = random.Random(5)
    everything, first = [], 1
    for name, count in (("part-0.csv", 60_000), ("part-1.csv", 60_000), ("part-2.csv", 30_000)):
        lines = list(trap_lines(rng, first, count, empty_when=name == "part-0.csv"))
        first += count
        if name == "part-2.csv":
            lines[-1] = lines[-1].replace(lines[-1].split(",")[1], "2.5", 1)
        (folder / name).write_text("\n".join([HEADER, *lines]) + "\n")
        everything += lines
    (folder / "all.csv").write_text("\n".join([HEADER, *everything]) + "\n")
    return folder


def frame(table):
    return pa.table(table).to_pandas(types_mapper=pd.ArrowDtype)


def arrow_types(frame):
    return {name: str(dtype.pyarrow_dtype) for name, dtype in frame.dtypes.items()}


def check_equal(ddf, expected):
    """The partitions, each of exactly the meta's types, concatenate to the expected Arrow table.
    (Compared as Arrow tables: pandas cannot compare or print a column of Arrow's UUID type.)"""
    parts = dask.compute(*ddf.to_delayed())
    assert all(part.dtypes.equals(ddf._meta.dtypes) for part in parts)
    assert arrow_types(ddf._meta) == {field.name: str(field.type) for field in expected.schema}
    got = pa.concat_tables([pa.Table.from_pandas(part, preserve_index=False) for part in parts])
    assert got.equals(expected)
    assert pd.concat(parts, ignore_index=True).equals(frame(expected))
    return parts


# A block of 700 KiB is read and scanned in several pieces, its lines crossing their edges.
@pytest.mark.parametrize("blocksize", ["256KiB", "700KiB"])
def test_types_are_decided_over_all_files_and_blocks(traps, dask_client, tmp_path, blocksize):
    ddf = morvane_dask.read_csv(str(traps / "part-*.csv"), blocksize=blocksize)
    assert isinstance(ddf, dd.DataFrame) and ddf.npartitions > 3
    assert arrow_types(ddf._meta) == TRAP_TYPES
    expected = pa.table(morvane.read_csv(traps / "all.csv"))
    parts = check_equal(ddf, expected)
    assert len(parts) == ddf.npartitions
    assert ddf.compute().reset_index(drop=True).equals(frame(expected))

    ddf.to_parquet(str(tmp_path / "out"), write_index=False)
    files = sorted((tmp_path / "out").glob("part.*.parquet"), key=lambda path: int(path.name.split(".")[1]))
    assert len(files) == ddf.npartitions
    written = pa.concat_tables([pq.read_table(path) for path in files])
    assert [(field.name, field.type) for field in written.schema] == \
        [(field.name, field.type) for field in expected.schema]
    assert written.equals(expected)


@pytest.mark.parametrize("blocksize", ["256KiB", "700KiB"])
def test_types_override_the_verdict_and_a_refused_cell_names_its_file_and_line(traps, dask_client, blocksize):
    path = str(traps / "part-2.csv")
    types = {"key": "string", 3: "string"}
    ddf = morvane_dask.read_csv(str(traps / "part-*.csv"), blocksize=blocksize, types=types)
    assert arrow_types(ddf._meta) == dict(TRAP_TYPES, key="string", when="string")
    check_equal(ddf, pa.table(morvane.read_csv(traps / "all.csv", types=types)))
    given = morvane_dask.read_csv(path, blocksize=blocksize, types={"score": "int64"})
    with pytest.raises(ValueError) as single:
        morvane.read_csv(path, types={"score": "int64"})
    with pytest.raises(ValueError) as refused:
        given.compute()
    assert str(refused.value) == f"{path}: {single.value}"
    assert str(single.value).startswith("line 30001, column 'score': '2.5' cannot be held by int64")


def test_types_for_every_column_need_no_profile(traps, dask_client):
    types = {"id": "int64", "score": "float64", "key": "string", "when": "string", "name": "string"}
    paths = [str(traps / "part-1.csv"), str(traps / "part-2.csv")]
    ddf = morvane_dask.read_csv(paths, blocksize="256KiB", types=types)
    check_equal(ddf, pa.concat_tables([pa.table(morvane.read_csv(path, types=types)) for path in paths]))


def test_files_that_disagree_are_refused_naming_the_first_that_differs(tmp_path):
    (tmp_path / "a.csv").write_text("x,y\n1,2\n")
    (tmp_path / "b.csv").write_text("")
    (tmp_path / "c.csv").write_text("x,z\n1,2\n")
    (tmp_path / "d.csv").write_text("x;y\n1;2\n")
    with pytest.raises(ValueError, match=r"c\.csv: its separators or column names differ from those of .*a\.csv"):
        morvane_dask.read_csv(str(tmp_path / "*.csv"))
    with pytest.raises(ValueError, match=r"d\.csv"):
        morvane_dask.read_csv([str(tmp_path / "a.csv"), str(tmp_path / "d.csv")])
    with pytest.raises(ValueError, match="types names no column 'q'"):
        morvane_dask.read_csv(str(tmp_path / "a.csv"), types={"q": "int64"})


@pytest.mark.parametrize("data, options", [
    (b"1,2\r\n3,4\r\n5,x\r\n", {}),
    (b"\xef\xbb\xbf1;2\r3;4.5\r5", {}),
    (b"a\nb\n\nc", {}),
    (b"id,when\n1,2021-03-04\n\n2,\n#,x\n3,2021-03-05 10:00:00\n", {"comment": "#"}),
    (b"junk\nn,v\n-1,1e5\n99999999999999999999,x\n", {"skip_lines": 1}),
    (b"n,v\n1,2\n", {"header": False}),
    (b"n,v\n", {}),
])
def test_any_block_size_gives_the_single_machine_frame(tmp_path, data, options):
    path = tmp_path / "small.csv"
    path.write_bytes(data)
    expected = pa.table(morvane.read_csv(path, **options))
    with dask.config.set(scheduler="sync"):
        for blocksize in range(1, len(data) + 2):
            ddf = morvane_dask.read_csv(str(path), blocksize=blocksize, **options)
            parts = check_equal(ddf, expected)
            assert blocksize > 1 or len(parts) > 1 or len(expected) <= 1


@pytest.mark.parametrize("read_bytes", [1, 2, 3, 1 << 24])
def test_a_refusal_counts_blank_and_comment_lines_in_every_block(tmp_path, monkeypatch, read_bytes):
    # Reads of one to three bytes cut the CRLF separators that the count looks for.
    monkeypatch.setattr(morvane_dask, "LINE_COUNT_READ_BYTES", read_bytes)
    lines = ["a,b", "# a note"] + [f"{k},x" if k % 7 else "" for k in range(1, 60)] + ["#", "61,y", "1.5,z"]
    path = tmp_path / "late.csv"
    path.write_text("\r\n".join(lines) + "\r\n")
    with pytest.raises(ValueError) as single:
        morvane.read_csv(path, types={"a": "int64"}, comment="#")
    with dask.config.set(scheduler="sync"):
        for blocksize in (1, 2, 3, 10, 64, 1000):
            with pytest.raises(ValueError) as refused:
                morvane_dask.read_csv(str(path), blocksize=blocksize, types={"a": "int64"}, comment="#").compute()
            assert str(refused.value) == f"{path}: {single.value}", blocksize
    extra = tmp_path / "extra.csv"
    extra.write_text("a,b\n" + "1,2\n" * 50 + "3,4,5\n")
    with pytest.raises(ValueError) as single:
        morvane.read_csv(extra, types={"a": "int64", "b": "int64"})
    with dask.config.set(scheduler="sync"), pytest.raises(ValueError) as refused:
        morvane_dask.read_csv(str(extra), blocksize=16, types={"a": "int64", "b": "int64"}).compute()
    assert str(refused.value) == f"{extra}: {single.value}" and "has 3 cells" in str(single.value)


def test_empty_files_add_nothing_and_no_data_gives_an_empty_frame(tmp_path):
    (tmp_path / "a.csv").write_text("")
    (tmp_path / "b.csv").write_text("n,when\n")
    (tmp_path / "c.csv").write_text("n,when\n1,2021-03-04\n")
    with dask.config.set(scheduler="sync"):
        assert morvane_dask.read_csv(str(tmp_path / "a.csv")).compute().empty
        header_only = morvane_dask.read_csv([str(tmp_path / "a.csv"), str(tmp_path / "b.csv")])
        check_equal(header_only, pa.table(morvane.read_csv(tmp_path / "b.csv")))
        both = morvane_dask.read_csv(str(tmp_path / "*.csv"), blocksize=4)
        check_equal(both, pa.table(morvane.read_csv(tmp_path / "c.csv")))


def test_corpus_files_give_the_single_machine_frames(corpus):
    with dask.config.set(scheduler="sync"):
        for path in sorted((corpus / "csv").iterdir()):
            try:
                expected = pa.table(morvane.read_csv(path))
            except (ValueError, UnicodeDecodeError) as exc:
                with pytest.raises(type(exc)):
                    morvane_dask.read_csv(str(path), blocksize=max(path.stat().st_size // 5, 1)).compute()
                continue
            if expected.num_columns > 1000:  # a file whose lines this reading does not split (pandas is slow there)
                continue
            ddf = morvane_dask.read_csv(str(path), blocksize=max(path.stat().st_size // 5, 1))
            check_equal(ddf, expected)


def test_an_fsspec_url_reads_like_local_files(traps):
    fsspec = pytest.importorskip("fsspec")
    memory = fsspec.filesystem("memory")
    for name in ("part-1.csv", "part-2.csv"):
        memory.pipe(f"/bucket/{name}", (traps / name).read_bytes())
    try:
        with dask.config.set(scheduler="sync"):
            ddf = morvane_dask.read_csv("memory://bucket/part-*.csv", blocksize="1MiB",
                                        storage_options={"skip_instance_cache": True})
            local = morvane_dask.read_csv([str(traps / "part-1.csv"), str(traps / "part-2.csv")], blocksize="1MiB")
            assert ddf.compute().equals(local.compute())
    finally:
        memory.rm("/bucket", recursive=True)
