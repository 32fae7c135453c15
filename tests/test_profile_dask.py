"""morvane.dask on a real two-process LocalCluster: the same profiles as one machine."""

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


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  death_timeout=30) as cluster, distributed.Client(cluster, timeout=60) as c:
        yield c


def test_cluster_profiles_equal_the_single_machine_ones(tmp_path, client):
    write_files(tmp_path)
    result = morvane_dask.profile_csv(str(tmp_path / "*.csv"), blocksize="7KiB")
    assert len(result) == 6
    for path, profile in result.items():
        assert profile == morvane.profile_csv(path), path
    assert any(profile and profile["columns"][0]["errors"] for profile in result.values())


def test_combine_sums_files_that_agree_and_names_the_first_that_differs(tmp_path, client):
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


def test_without_a_client_the_default_scheduler_runs_the_blocks(tmp_path):
    paths = write_files(tmp_path)
    with dask.config.set(scheduler="threads"):
        result = morvane_dask.profile_csv([str(p) for p in paths[:2]], blocksize=4096)
    for path, profile in result.items():
        assert profile == morvane.profile_csv(path)
