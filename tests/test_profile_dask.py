"""morvane.dask on a real two-process LocalCluster: the same profiles as one machine."""

import errno
import random

import pytest

import morvane

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
morvane_dask = pytest.importorskip("morvane.dask")


def write_files(folder):
    """Files of different separators, headers and line ends, several blocks each."""
    rng = random.Random(12)
    cells = ["12", "3.25", "2021-03-04", "hello", "", "true", "1.0e-99999", "192.168.0.1", "NA", "0.12345678901234567"]
    specs = [("a.csv", ",", "\n", True), ("b.csv", ";", "\r\n", True), ("c.csv", "\t", "\r", False),
             ("d.csv", ",", "\n", True)]
    paths = []
    for name, separator, line_break, header in specs:
        lines = [separator.join(["id", "value", "when", "note"])] if header else []
        for _ in range(3000):
            lines.append(separator.join(rng.choice(cells) for _ in range(rng.randint(1, 5))))
        path = folder / name
        path.write_bytes(line_break.join(lines).encode() + (line_break.encode() if rng.random() < 0.5 else b""))
        paths.append(path)
    # A file with a byte order mark and an empty one.
    (folder / "e.csv").write_bytes(b"\xef\xbb\xbfid,value,when,note\n1,2,3,4\n5\n")
    (folder / "f.csv").write_bytes(b"")
    return paths


def test_cluster_profiles_equal_the_single_machine_ones(tmp_path, dask_client):
    write_files(tmp_path)
    result = morvane_dask.profile_csv(str(tmp_path / "*.csv"), blocksize="7KiB")
    assert len(result) == 6
    for path, profile in result.items():
        assert profile == morvane.profile_csv(path), path
    assert any(profile and profile["columns"][0]["errors"] for profile in result.values())


def test_combine_sums_files_that_agree_and_names_the_first_that_differs(tmp_path, dask_client):
    write_files(tmp_path)
    a, d = str(tmp_path / "a.csv"), str(tmp_path / "d.csv")
    combined = morvane_dask.profile_csv([a, d], blocksize="5KiB", combine=True)
    one, two = morvane.profile_csv(a), morvane.profile_csv(d)
    assert combined["line_count"] == one["line_count"] + two["line_count"]
    assert combined["column_count"] == max(one["column_count"], two["column_count"])
    for k, column in enumerate(combined["columns"]):
        expected = {}
        for profile in (one, two):
            if k < len(profile["columns"]):
                for name, count in profile["columns"][k]["counts"].items():
                    expected[name] = expected.get(name, 0) + count
        assert column["counts"] == expected
    with pytest.raises(ValueError, match="b.csv"):
        morvane_dask.profile_csv([a, str(tmp_path / "b.csv")], combine=True)


def test_types_are_those_of_read_csv_per_file_and_of_all_the_files_combined(tmp_path, dask_client):
    write_files(tmp_path)
    a, d = tmp_path / "a.csv", tmp_path / "d.csv"
    result = morvane_dask.profile_csv([str(a), str(d)], blocksize="5KiB", types=True)
    for path, profile in result.items():
        assert profile == morvane.profile_csv(path, types=True), path
    combined = morvane_dask.profile_csv([str(a), str(d)], blocksize="5KiB", combine=True, types=True)
    both = tmp_path / "both.csv"
    both.write_bytes(a.read_bytes().rstrip(b"\n") + b"\n" + d.read_bytes().split(b"\n", 1)[1])
    expected = morvane.profile_csv(str(both), types=True)
    assert [column["type"] for column in combined["columns"]] == [column["type"] for column in expected["columns"]]


def test_without_a_client_the_default_scheduler_runs_the_blocks(tmp_path):
    paths = write_files(tmp_path)
    with dask.config.set(scheduler="threads"):
        result = morvane_dask.profile_csv([str(p) for p in paths[:2]], blocksize=4096)
    for path, profile in result.items():
        assert profile == morvane.profile_csv(path)


def test_a_file_reached_twice_is_profiled_once(tmp_path, dask_client, monkeypatch):
    (tmp_path / "part-1.csv").write_bytes(b"n\n1\n2\n")
    (tmp_path / "part-2.csv").write_bytes(b"n\n3\nx\n")
    monkeypatch.chdir(tmp_path)
    one, two = str(tmp_path / "part-1.csv"), str(tmp_path / "part-2.csv")
    result = morvane_dask.profile_csv([str(tmp_path / "part-*.csv"), one, "./part-1.csv"], blocksize=4)
    assert list(result) == [one, two]
    assert result[one]["columns"][0]["counts"] == {"int": 2}
    twice = morvane_dask.profile_csv([one, one], blocksize=4, combine=True)
    assert twice == morvane.profile_csv(one)


@pytest.mark.parametrize("data", [b"1,2\r\n3,4\r\n5,x\r\n", b"\xef\xbb\xbf1;2\r3;4\r5", b"a\nb\n\nc"])
def test_any_block_size_gives_the_file_profile(tmp_path, data):
    path = tmp_path / "small.csv"
    path.write_bytes(data)
    expected = morvane.profile_csv(path)
    with dask.config.set(scheduler="sync"):
        for blocksize in range(1, len(data) + 2):
            assert morvane_dask.profile_csv(str(path), blocksize=blocksize)[str(path)] == expected, blocksize


@pytest.mark.parametrize("names, blocksize, expected", [
    # The glob reaches part-1.csv before its name does (a glob's files are named by their paths);
    # the workers run in another folder than this one.
    (["part-*.csv", "part-1.csv"], "64MiB", {"{dir}/part-1.csv": {"int": 2}, "{dir}/part-2.csv": {"int": 1, "str": 1}}),
    (["part-1.csv", "./part-1.csv", "part-1.csv"], 4, {"part-1.csv": {"int": 2}}),
    (["./part-2.csv", "part-*.csv"], 1, {"./part-2.csv": {"int": 1, "str": 1}, "{dir}/part-1.csv": {"int": 2}}),
])
def test_relative_names_reached_twice_count_once(tmp_path, dask_client, monkeypatch, names, blocksize, expected):
    (tmp_path / "part-1.csv").write_bytes(b"n\n1\n2\n")
    (tmp_path / "part-2.csv").write_bytes(b"n\n3\nx\n")
    monkeypatch.chdir(tmp_path)
    result = morvane_dask.profile_csv(names, blocksize=blocksize)
    assert list(result) == [key.format(dir=tmp_path) for key in expected]
    for key, counts in expected.items():
        assert result[key.format(dir=tmp_path)]["columns"][0]["counts"] == counts
        assert result[key.format(dir=tmp_path)]["line_count"] == 3
    combined = morvane_dask.profile_csv(["part-1.csv", "part-1.csv"], blocksize=4, combine=True)
    assert combined["line_count"] == 3 and combined["columns"][0]["counts"] == {"int": 2}


def test_collected_errors_name_each_file_as_given_and_the_others_are_profiled(tmp_path, dask_client, monkeypatch):
    (tmp_path / "good.csv").write_bytes(b"a,b\n1,2\n")
    (tmp_path / "cell.csv").write_bytes(b"a,b\n1,\xff\n")          # a cell that is not UTF-8: counted
    (tmp_path / "head.csv").write_bytes(b"a\xff,b\n1,2\n")         # a first line that is not UTF-8: fails
    (tmp_path / "empty.csv").write_bytes(b"")
    (tmp_path / "folder.csv").mkdir()
    monkeypatch.chdir(tmp_path)
    names = ["good.csv", "missing.csv", "cell.csv", "head.csv", "empty.csv", "folder.csv"]
    result = morvane_dask.profile_csv(names, blocksize=3, errors="collect")
    assert list(result) == names
    for name in ("good.csv", "cell.csv", "empty.csv"):
        assert result[name] == morvane.profile_csv(name), name
    assert isinstance(result["missing.csv"], FileNotFoundError) and result["missing.csv"].errno == errno.ENOENT
    assert isinstance(result["folder.csv"], OSError)
    with pytest.raises(UnicodeDecodeError) as single:
        morvane.profile_csv("head.csv")
    assert type(result["head.csv"]) is UnicodeDecodeError
    assert result["head.csv"].input_offset == single.value.input_offset == 1
    with pytest.raises(FileNotFoundError):
        morvane_dask.profile_csv(names)
    with pytest.raises(ValueError, match="combine"):
        morvane_dask.profile_csv(names, combine=True, errors="collect")
    with pytest.raises(ValueError, match="errors"):
        morvane_dask.profile_csv(names, errors="ignore")


@pytest.mark.parametrize("options", [{"header": False}, {"header": True, "skip_lines": 2}, {"comment": "#"},
                                     {"skip_lines": 1, "comment": "#", "header": None}])
def test_the_csv_options_are_those_of_profile_csv(tmp_path, options):
    path = tmp_path / "opts.csv"
    path.write_bytes(b"title line\n# a note\nx;y\n1;2\n# another\n3;4.5\n5\n")
    with dask.config.set(scheduler="sync"):
        for blocksize in (1, 5, 100):
            assert morvane_dask.profile_csv(path, blocksize=blocksize, **options) == \
                {str(path): morvane.profile_csv(path, **options)}, blocksize


def test_an_fsspec_url_with_storage_options_reads_like_a_local_file(tmp_path):
    # The memory file system stands in for object storage; it lives in this process, so no cluster here.
    fsspec = pytest.importorskip("fsspec")
    paths = write_files(tmp_path)
    memory = fsspec.filesystem("memory")
    for path in paths:
        memory.pipe(f"/bucket/logs/{path.name}", path.read_bytes())
    try:
        with dask.config.set(scheduler="sync"):
            result = morvane_dask.profile_csv("memory://bucket/logs/*.csv", blocksize="3KiB",
                                              storage_options={"skip_instance_cache": True})
        assert [key.rsplit("/", 1)[-1] for key in result] == [path.name for path in paths]
        for key, path in zip(result, paths):
            assert result[key] == morvane.profile_csv(path)
    finally:
        memory.rm("/bucket", recursive=True)

def write_varied(path, seed, lines):
    """Many different values of every ordered class, cells the interpreter decides and cells that raise."""
    rng = random.Random(seed)
    rows = ["id,amount,when,note"]
    for i in range(lines):
        day = f"20{rng.randrange(10, 30)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}"
        rows.append(",".join([
            str(rng.randrange(-10 ** 20, 10 ** 20)),
            rng.choice([f"{rng.uniform(-1e4, 1e4):.2f}", f"{rng.random():.19f}", "-0.0", "0.0",
                        "0.0000000000000000001e-1234567890123456789", "2.5e-320"]),
            rng.choice([day, f"{day}T{rng.randrange(24):02d}:00:00.{rng.randrange(1000):03d}Z", "12:30:00", ""]),
            rng.choice(["x", "NA", f"n{i}"]),
        ]))
    path.write_bytes(("\n".join(rows) + "\n").encode())
    return str(path)


# A block of 600 KiB is read and scanned in several pieces, its lines crossing their edges.
@pytest.mark.parametrize("blocksize", ["64KiB", "600KiB"])
def test_cluster_statistics_equal_the_single_machine_ones(tmp_path, dask_client, blocksize):
    write_files(tmp_path)
    write_varied(tmp_path / "g.csv", 1, 30_000)
    assert (tmp_path / "g.csv").stat().st_size > 1_200_000
    result = morvane_dask.profile_csv(str(tmp_path / "*.csv"), blocksize=blocksize, stats=True)
    assert len(result) == 7
    for path, profile in result.items():
        assert profile == morvane.profile_csv(path, stats=True), path
    assert not result[str(tmp_path / "g.csv")]["columns"][0]["distinct_exact"]


def test_combine_merges_the_statistics_of_every_file(tmp_path, dask_client):
    one = write_varied(tmp_path / "one.csv", 2, 12_000)
    two = write_varied(tmp_path / "two.csv", 3, 3_000)
    combined = morvane_dask.profile_csv([one, two], blocksize="32KiB", combine=True, stats=True)
    # The same cells in one input: the second file's data lines after the first's.
    first, second = (tmp_path / "one.csv").read_bytes(), (tmp_path / "two.csv").read_bytes()
    whole = morvane.profile_csv(first + second.split(b"\n", 1)[1], stats=True)
    keys = ("counts", "range", "length", "distinct", "distinct_exact", "layouts")
    assert [{k: c[k] for k in keys} for c in combined["columns"]] == [{k: c[k] for k in keys} for c in whole["columns"]]
    assert not combined["columns"][0]["distinct_exact"]
    assert "range" not in morvane_dask.profile_csv([one, two], blocksize="32KiB", combine=True)["columns"][0]


def test_any_block_size_gives_the_file_statistics(tmp_path):
    path = tmp_path / "small.csv"
    path.write_bytes(b"a,b\n1,0.0000000000000000001e-1234567890123456789\n-0.0,2021-03-04\n0.0,x\n2.5e-320,04.03.2021")
    expected = morvane.profile_csv(path, stats=True)
    with dask.config.set(scheduler="sync"):
        for blocksize in range(1, 40):
            assert morvane_dask.profile_csv(str(path), blocksize=blocksize, stats=True)[str(path)] == expected
