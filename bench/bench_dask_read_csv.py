"""CSV files to Parquet on a local Dask cluster: morvane.dask.read_csv against Dask's own reader.

Run by hand (not part of the tests), through make bench or:

    .venv/bin/python bench/bench_dask_read_csv.py [--size-mb 1024] [--files 8] [--runs 2]

Writes --files CSV files of about --size-mb MB in all (to a temporary folder,
deleted afterwards), starts a LocalCluster of two worker processes of one
thread each, and times, side by side in one run (alternating, best of
--runs):

- morvane.dask.read_csv(files).to_parquet(...): the types decided from every
  cell by a profile of every block on the workers, then the conversion;
- dask.dataframe.read_csv(files, engine="pyarrow", dtype=<the right types,
  written by hand>).to_parquet(...): one pass, told the types;
- for reference, morvane.dask.read_csv(files, types=<every column's type>):
  one pass too, with no profile.

Both read blocks of the same size and write Arrow-backed columns. Prints the
times, the ratio (Dask's time / morvane's: above 1, morvane is faster) and
the machine's load.
"""

import argparse
import os
import random
import shutil
import tempfile
import time

MB = 1_000_000
HEADER = "id,amount,day,stamp,word,flag,uuid,code\n"


def load() -> str:
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


def write_files(folder, size, count):
    rng = random.Random(11)
    words = ["alpha", "beta", "gamma", "delta", "Zürich", "pending", "hello world", ""]
    lines = []
    for i in range(50_000):
        lines.append(",".join([
            str(i * 7919 % 10 ** 9),
            f"{rng.uniform(-1000, 1000):.2f}",
            f"20{rng.randrange(10, 30)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}",
            f"2021-03-04 {rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}",
            rng.choice(words),
            rng.choice(["true", "false"]),
            f"{rng.getrandbits(32):08x}-e89b-42d3-a456-{rng.getrandbits(48):012x}",
            f"X{rng.randrange(1000):03d}",
        ]))
    block = ("\n".join(lines) + "\n").encode()
    paths = []
    for k in range(count):
        path = os.path.join(folder, f"part-{k}.csv")
        with open(path, "wb") as file:
            file.write(HEADER.encode())
            while file.tell() < size // count:
                file.write(block)
        paths.append(path)
    return paths, sum(os.path.getsize(path) for path in paths)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mb", type=int, default=1024)
    parser.add_argument("--files", type=int, default=8)
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--blocksize", default="64MiB")
    args = parser.parse_args()

    import dask.dataframe as dd
    import pandas as pd
    import pyarrow as pa
    import pyarrow.parquet as pq
    from dask.distributed import Client, LocalCluster

    import morvane.dask

    dtypes = {"id": pa.int64(), "amount": pa.float64(), "day": pa.date32(), "stamp": pa.timestamp("us", tz="UTC"),
              "word": pa.string(), "flag": pa.bool_(), "uuid": pa.string(), "code": pa.string()}
    morvane_types = {"id": "int64", "amount": "float64", "day": "date32", "stamp": "timestamp[us, tz=UTC]",
                     "word": "string", "flag": "bool", "uuid": "uuid", "code": "string"}
    folder = tempfile.mkdtemp(prefix="morvane-bench-dask-")
    try:
        paths, total = write_files(folder, args.size_mb * MB, args.files)
        print(f"{len(paths)} files, {total / MB:.0f} MB in all; blocks of {args.blocksize}; {load()}")
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster):

            def morvane_run(files, out):
                morvane.dask.read_csv(files, blocksize=args.blocksize).to_parquet(out, write_index=False)

            def morvane_given_run(files, out):
                morvane.dask.read_csv(files, blocksize=args.blocksize, types=morvane_types).to_parquet(
                    out, write_index=False)

            def dask_run(files, out):
                dd.read_csv(files, blocksize=args.blocksize, engine="pyarrow", dtype_backend="pyarrow",
                            dtype={name: pd.ArrowDtype(kind) for name, kind in dtypes.items()}
                            ).to_parquet(out, write_index=False)

            runs = (("morvane", morvane_run), ("dask", dask_run), ("morvane, types given", morvane_given_run))
            times = {name: [] for name, _ in runs}
            # The workers import pandas, pyarrow and the readers at their first task: not timed.
            warm = os.path.join(folder, "warm.csv")
            with open(paths[0], "rb") as source, open(warm, "wb") as head:
                head.write(source.read(1 << 20).rsplit(b"\n", 1)[0] + b"\n")
            for name, function in runs:
                function([warm], os.path.join(folder, "warm.parquet"))
                shutil.rmtree(os.path.join(folder, "warm.parquet"))
            for run in range(args.runs):
                for name, function in runs:
                    out = os.path.join(folder, f"out-{run}.parquet")
                    start = time.perf_counter()
                    function(paths, out)
                    times[name].append(time.perf_counter() - start)
                    print(f"  run {run + 1} {name:21} {times[name][-1]:7.2f} s   {load()}", flush=True)
                    if run == 0:
                        schema = pq.read_schema(sorted(os.path.join(out, f) for f in os.listdir(out)
                                                       if f.endswith(".parquet"))[0])
                        print(f"    {', '.join(f'{field.name}: {field.type}' for field in schema)}")
                    shutil.rmtree(out)
        best = {name: min(values) for name, values in times.items()}
        print(f"best of {args.runs}, {total / MB:.0f} MB:")
        for name, seconds in best.items():
            print(f"  {name:21} {seconds:7.2f} s  {total / MB / seconds:5.0f} MB/s  "
                  f"ratio dask/this {best['dask'] / seconds:.2f}x")
        print(f"  {load()}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
