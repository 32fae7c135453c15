"""Speed of profile_csv(stats=True) against DuckDB's SUMMARIZE and the plain profile.

Run by hand (not part of the tests), through make bench or:

    .venv/bin/pip install duckdb
    .venv/bin/python bench/bench_stats.py [--size-mb 1024] [--runs 2]

On the generated CSV of bench_profile.py (mixed column kinds, written to a
temporary folder and deleted afterwards), every core, side by side in one
run, with the machine's load before and after:
- profile_csv(path) (the class counts alone);
- profile_csv(path, stats=True) (also each column's range, lengths,
  distinct count and date-time layouts);
- DuckDB: SUMMARIZE SELECT * FROM read_csv(path) (min, max, approximate
  distinct count, average, quantiles and null share per column).
Ratios: stats / plain (the statistics' cost), DuckDB / stats (above 1:
morvane is faster).
"""

import argparse
import os
import pathlib
import sys
import tempfile

import morvane

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench_profile import MB, best_of, load, write_mixed_csv  # noqa: E402

try:
    import duckdb
except ImportError:
    duckdb = None


def duckdb_summarize(path):
    connection = duckdb.connect()
    connection.execute(f"SET threads TO {os.cpu_count()}")
    rows = connection.execute("SUMMARIZE SELECT * FROM read_csv(?)", [str(path)]).fetchall()
    connection.close()
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=int, default=1024, help="size of the generated file (default 1024)")
    parser.add_argument("--runs", type=int, default=2, help="runs of each, the best kept (default 2)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "mixed.csv"
        size = write_mixed_csv(path, args.size_mb * MB)
        print(f"generated file: {size / MB:.0f} MB, {os.cpu_count()} cores, {load()}", flush=True)
        # Interleaved, so that a change of the machine's load touches all alike.
        times = {"plain": [], "stats": [], "duckdb": []}
        for _ in range(args.runs):
            times["plain"].append(best_of(1, lambda: morvane.profile_csv(path)))
            times["stats"].append(best_of(1, lambda: morvane.profile_csv(path, stats=True)))
            if duckdb is not None:
                times["duckdb"].append(best_of(1, lambda: duckdb_summarize(path)))
        plain, stats = min(times["plain"]), min(times["stats"])
        print(f"  {'profile_csv (all cores)':<36} {plain:7.2f} s {size / MB / plain:8.1f} MB/s")
        print(f"  {'profile_csv stats=True (all cores)':<36} {stats:7.2f} s {size / MB / stats:8.1f} MB/s"
              f"  stats/plain {stats / plain:5.2f} (goal at most 2)")
        if times["duckdb"]:
            summarize = min(times["duckdb"])
            print(f"  {'duckdb SUMMARIZE read_csv':<36} {summarize:7.2f} s {size / MB / summarize:8.1f} MB/s"
                  f"  duckdb/stats {summarize / stats:5.2f} (goal at least 5)")
        else:
            print("  duckdb not installed")
        print(f"after: {load()}")


if __name__ == "__main__":
    main()
