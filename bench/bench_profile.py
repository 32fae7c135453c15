"""Speed of profile_csv against DuckDB, pandas and eval_csv on the same bytes.

Run by hand (not part of the tests), through make bench or:

    .venv/bin/pip install pandas duckdb
    .venv/bin/python bench/bench_profile.py [--size-mb 1024]

Prints, in one run, with the machine's load:
- a generated CSV of mixed column kinds (1 GiB by default, written to a
  temporary folder and deleted afterwards): profile_csv on every core, beside
  DuckDB's full typed scan (SELECT count(*) FROM read_csv(path)) on the same
  cores and pandas.read_csv (in chunks, so that memory stays bounded);
- the first 50 MB of it: profile_csv with one thread beside eval_csv (which
  holds one class per cell, so it cannot take the whole file);
- the shared corpus of real CSV files, when present: the same comparisons
  over all its files.
Ratios are peer time / morvane time (above 1: morvane is faster).
"""

import argparse
import os
import pathlib
import random
import tempfile
import time

import morvane

try:
    import duckdb
except ImportError:
    duckdb = None
try:
    import pandas
except ImportError:
    pandas = None

MB = 1_000_000
CORPUS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus" / "csv"


def load() -> str:
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


def best_of(runs, function):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def write_mixed_csv(path, size):
    rng = random.Random(7)
    words = ["alpha", "beta", "gamma", "delta", "Zürich", "n/a", "pending", "hello world"]
    header = "id,amount,price,day,stamp,word,flag,empty_or_null,address,uuid,code\n"
    lines = []
    for i in range(50000):
        lines.append(",".join([
            str(i * 7919 % 10 ** 7),
            f"{rng.uniform(-1000, 1000):.2f}",
            f"{rng.random():.17f}",  # 19 characters: a Decimal
            f"20{rng.randrange(10, 30)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}",
            f"2021-03-04 {rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}",
            rng.choice(words),
            rng.choice(["true", "false"]),
            rng.choice(["", "NULL", "NA", "7"]),
            f"10.{rng.randrange(256)}.{rng.randrange(256)}.{rng.randrange(256)}",
            "123e4567-e89b-12d3-a456-426614174000",
            f"X{rng.randrange(1000):03d}",
        ]))
    block = ("\n".join(lines) + "\n").encode()
    with open(path, "wb") as file:
        file.write(header.encode())
        while file.tell() < size:
            file.write(block)
    return os.path.getsize(path)


def duckdb_scan(path):
    connection = duckdb.connect()
    connection.execute(f"SET threads TO {os.cpu_count()}")
    connection.execute("SELECT count(*) FROM read_csv(?)", [str(path)]).fetchall()
    connection.close()


def pandas_scan(path):
    for _ in pandas.read_csv(path, chunksize=500_000, low_memory=False):
        pass


def row(label, seconds, size, base=None):
    ratio = f"  ratio {seconds / base:5.2f}" if base else ""
    print(f"  {label:<34} {size / MB / seconds:8.1f} MB/s{ratio}", flush=True)


def generated(size_mb):
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "mixed.csv"
        size = write_mixed_csv(path, size_mb * MB)
        print(f"generated file: {size / MB:.0f} MB, {os.cpu_count()} cores, {load()}")
        mine = best_of(2, lambda: morvane.profile_csv(path))
        row("profile_csv (all cores)", mine, size)
        if duckdb is not None:
            row("duckdb read_csv count(*)", best_of(2, lambda: duckdb_scan(path)), size, mine)
        else:
            print("  duckdb not installed")
        if pandas is not None:
            row("pandas.read_csv (chunks)", best_of(1, lambda: pandas_scan(path)), size, mine)
        else:
            print("  pandas not installed")
        head = path.read_bytes()[:50 * MB] if size > 50 * MB else path.read_bytes()
        head = head[:head.rfind(b"\n") + 1]
        print(f"first {len(head) / MB:.0f} MB, {load()}")
        one = best_of(3, lambda: morvane.profile_csv(head, threads=1))
        row("profile_csv (1 thread)", one, len(head))
        row("eval_csv", best_of(3, lambda: morvane.eval_csv(head)), len(head), one)
        print(f"after: {load()}")


def corpus():
    files = sorted(p for p in CORPUS.glob("*") if p.is_file()) if CORPUS.is_dir() else []
    if not files:
        print("shared corpus not present")
        return
    datas = [p.read_bytes() for p in files]
    size = sum(len(d) for d in datas)
    print(f"corpus: {len(files)} files, {size / MB:.1f} MB, {load()}")

    def each(function):
        def run():
            for path, data in zip(files, datas):
                try:
                    function(path, data)
                except Exception:  # noqa: BLE001 - files a peer refuses still cost their time
                    pass
        return run

    mine = best_of(3, each(lambda path, data: morvane.profile_csv(data)))
    row("profile_csv (all cores)", mine, size)
    one = best_of(3, each(lambda path, data: morvane.profile_csv(data, threads=1)))
    row("profile_csv (1 thread)", one, size)
    row("eval_csv", best_of(3, each(lambda path, data: morvane.eval_csv(data))), size, one)
    if duckdb is not None:
        row("duckdb read_csv count(*)", best_of(3, each(lambda path, data: duckdb_scan(path))), size, mine)
    if pandas is not None:
        row("pandas.read_csv", best_of(1, each(lambda path, data: pandas.read_csv(path, low_memory=False))),
            size, mine)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=int, default=1024, help="size of the generated file (default 1024)")
    args = parser.parse_args()
    generated(args.size_mb)
    corpus()


if __name__ == "__main__":
    main()
