"""Speed and memory of read_csv against pyarrow, polars, DuckDB and pandas on the same file.

Run by hand (not part of the tests), through make bench or:

    .venv/bin/pip install pyarrow polars duckdb pandas
    .venv/bin/python bench/bench_read_csv.py [--size-mb 1024] [--runs 2]

Writes the mixed file of bench_profile.py (1 GB by default, in a temporary
folder, deleted afterwards) and prints, in one run, with the machine's load:
- MB/s of each reader loading the whole file into memory on every core:
  pyarrow.table(morvane.read_csv(path)), pyarrow.csv.read_csv(path),
  polars.read_csv(path), DuckDB's SELECT * FROM read_csv(path) fetched as
  Arrow, and pandas.read_csv(path) (in chunks, whose frames are dropped);
- the ratios of morvane's speed to each (above 1: morvane is faster), and to
  the fastest of pyarrow, polars and DuckDB;
- read_csv without a guess of the types (made from no line at all here), so
  that it profiles the file, then converts it in a second pass: the most a
  file whose columns change their kind late can cost;
- the peak memory of read_csv (measured in a fresh process, its own peak
  resident memory) against the size of the Arrow table it gives.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

import morvane
from bench_profile import best_of, load, write_mixed_csv
from morvane import _typed

try:
    import pyarrow
    import pyarrow.csv
except ImportError:
    pyarrow = None
try:
    import polars
except ImportError:
    polars = None
try:
    import duckdb
except ImportError:
    duckdb = None
try:
    import pandas
except ImportError:
    pandas = None

MB = 1_000_000
MIB = 1024 * 1024

# Run in a fresh process: its peak resident memory, less what it held after
# the imports, against the buffers of the table read_csv gave. The peak is
# the process's own (VmHWM): getrusage's ru_maxrss would also carry the peak
# of the benchmark's process, which Linux keeps across the exec of a child.
MEMORY_PROBE = """
import resource, sys
import morvane, pyarrow
def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()
def peak():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:"))
before = resident()
table = morvane.read_csv(sys.argv[1])
used = peak() - before
arrow = pyarrow.table(table)
print(used, arrow.get_total_buffer_size(), arrow.num_columns)
"""


def morvane_read(path):
    return pyarrow.table(morvane.read_csv(path)).num_rows


def morvane_read_without_guess(path):
    """read_csv with its guess made from no line: the profile, then the conversion."""
    saved = _typed.GUESS_BYTES
    _typed.GUESS_BYTES = 0
    try:
        return morvane_read(path)
    finally:
        _typed.GUESS_BYTES = saved


def duckdb_read(path):
    connection = duckdb.connect()
    connection.execute(f"SET threads TO {os.cpu_count()}")
    result = connection.sql(f"SELECT * FROM read_csv('{path}')").arrow()
    # Newer DuckDB gives a reader of the batches: the table is its batches read to the end.
    rows = (result.read_all() if hasattr(result, "read_all") else result).num_rows
    connection.close()
    return rows


def pandas_read(path):
    for _ in pandas.read_csv(path, chunksize=1_000_000, low_memory=False):
        pass


def peak_memory(path):
    out = subprocess.run([sys.executable, "-c", MEMORY_PROBE, str(path)], capture_output=True, text=True, check=True)
    peak, arrow, columns = (int(x) for x in out.stdout.split())
    return peak, arrow, columns


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=int, default=1024, help="size of the generated file (default 1024)")
    parser.add_argument("--runs", type=int, default=2, help="runs of each reader, the best kept (default 2)")
    args = parser.parse_args()
    if pyarrow is None:
        sys.exit("this benchmark needs pyarrow (morvane's table is read through it)")
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "mixed.csv"
        size = write_mixed_csv(path, args.size_mb * MB)
        print(f"generated file: {size / MB:.0f} MB, {os.cpu_count()} cores, {load()}", flush=True)
        path.read_bytes()  # in the page cache for every reader alike
        readers = [("morvane.read_csv", lambda: morvane_read(path)),
                   ("pyarrow.csv.read_csv", lambda: pyarrow.csv.read_csv(path))]
        if polars is not None:
            readers.append(("polars.read_csv", lambda: polars.read_csv(path)))
        if duckdb is not None:
            readers.append(("duckdb read_csv .arrow()", lambda: duckdb_read(path)))
        if pandas is not None:
            readers.append(("pandas.read_csv (chunks)", lambda: pandas_read(path)))
        missing = [name for name, module in (("polars", polars), ("duckdb", duckdb), ("pandas", pandas))
                   if module is None]
        if missing:
            print(f"  not installed: {', '.join(missing)}")
        seconds = {}
        # Each round runs every reader once, so that a change in the machine's
        # load falls on all of them alike.
        for _ in range(args.runs):
            for name, read in readers:
                if name.startswith("pandas") and name in seconds:
                    continue  # one run is enough to see its distance
                taken = best_of(1, read)
                seconds[name] = min(seconds.get(name, taken), taken)
        mine = seconds["morvane.read_csv"]
        for name, _ in readers:
            ratio = "" if name == "morvane.read_csv" else f"  morvane {seconds[name] / mine:5.2f}x its speed"
            print(f"  {name:<26} {size / MB / seconds[name]:8.1f} MB/s{ratio}", flush=True)
        peers = [seconds[name] for name in seconds if not name.startswith(("morvane", "pandas"))]
        fastest = min(peers)
        print(f"  morvane against the fastest of pyarrow, polars, duckdb: {fastest / mine:5.2f}x")
        unguessed = best_of(1, lambda: morvane_read_without_guess(path))
        print(f"  {'morvane.read_csv, no guess':<26} {size / MB / unguessed:8.1f} MB/s  two passes: "
              f"against the fastest peer {fastest / unguessed:5.2f}x ({load()})", flush=True)
        peak, arrow, columns = peak_memory(path)
        print(f"  read_csv peak memory {peak / MIB:8.1f} MiB; Arrow table {arrow / MIB:8.1f} MiB; "
              f"over it {(peak - arrow) / MIB:8.1f} MiB ({columns} columns)")
        print(f"after: {load()}")


if __name__ == "__main__":
    main()
