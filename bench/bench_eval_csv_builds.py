"""Speed of eval_csv (and profile_csv on one thread) in this build beside another build.

Run by hand (not part of the tests). To compare a change with the code it
started from, install that code into a second virtual environment and name
its interpreter:

    python3.10 -m venv /tmp/morvane-base
    /tmp/morvane-base/bin/pip install scikit-build-core "pybind11>=2.11,<2.12" cmake ninja
    git archive BASE_COMMIT | tar -x -C /tmp/morvane-base-src
    /tmp/morvane-base/bin/pip install --no-build-isolation /tmp/morvane-base-src
    .venv/bin/python bench/bench_eval_csv_builds.py --baseline /tmp/morvane-base/bin/python

Without --baseline it measures this build alone. Each build runs in its own
child process (two builds of the extension cannot share one interpreter);
the children alternate, round after round (each build first in every other
round), so that both see the same machine load, and each workload keeps its
best time over the rounds.
Workloads: a generated CSV of mixed column kinds (50 MB by default, see
write_mixed_csv in bench_profile.py), and the shared corpus of real CSV
files when present (files eval_csv refuses still cost their time), once as
a whole and once its small files only, each inspected 100 times (the fixed
cost of a call). The
children also report a digest of eval_csv's results (classes by name,
exceptions by type and message), so a comparison shows whether both builds
answer alike. Ratios are baseline time / this build's time (above 1: this
build is faster). On a shared machine, a run with the same interpreter on
both sides shows how far ratios stray with no change at all.
"""

import argparse
import hashlib
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

MB = 1_000_000
HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE.parents[1] / "shared" / "corpus" / "csv"
# Small texts show the fixed cost of a call: each is inspected this many times.
SMALL_FILE = 16_000
SMALL_ROUNDS = 100


def load() -> str:
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


# ---------------------------------------------------------------- child


def outcome(function, data):
    try:
        return function(data)
    except Exception as error:  # noqa: BLE001 - a refusal is part of the answer
        return f"{type(error).__name__}: {error}"


def digest(results) -> str:
    def name(cls):
        return "None" if cls is None else f"{cls.__module__}.{cls.__qualname__}"

    hasher = hashlib.sha256()
    for result in results:
        if isinstance(result, dict):
            for key, value in result.items():
                if key != "schema":
                    hasher.update(repr((key, value)).encode())
            for entry in result["schema"]:
                hasher.update(repr((entry["name"], entry["position"])).encode())
                hasher.update("|".join(map(name, entry["types"])).encode())
        else:
            hasher.update(repr(result).encode())
    return hasher.hexdigest()[:16]


def child(paths, repeats, check):
    import morvane

    datas = {path: pathlib.Path(path).read_bytes() for path in paths}
    mixed = datas[paths[0]]
    corpus = [datas[path] for path in paths[1:]]

    def best(function):
        times = []
        for _ in range(repeats):
            start = time.perf_counter()
            function()
            times.append(time.perf_counter() - start)
        return min(times)

    def each(function):
        def run():
            for data in corpus:
                outcome(function, data)
        return run

    report = {
        "eval_csv mixed": best(lambda: morvane.eval_csv(mixed)),
        "profile_csv mixed (1 thread)": best(lambda: morvane.profile_csv(mixed, threads=1)),
    }
    if corpus:
        report["eval_csv corpus"] = best(each(morvane.eval_csv))
        small = [data for data in corpus if len(data) <= SMALL_FILE]

        def small_files():
            for _ in range(SMALL_ROUNDS):
                for data in small:
                    outcome(morvane.eval_csv, data)
        report["eval_csv small corpus files"] = best(small_files)
        report["profile_csv corpus (1 thread)"] = best(each(lambda data: morvane.profile_csv(data, threads=1)))
    if check:
        report["digest mixed"] = digest([outcome(morvane.eval_csv, mixed)])
        report["digest corpus"] = digest([outcome(morvane.eval_csv, data) for data in corpus])
    print(json.dumps(report))


# ---------------------------------------------------------------- parent


def run_child(python, paths, repeats, check):
    command = [python, str(pathlib.Path(__file__).resolve()), "--child", "--repeats", str(repeats)]
    if check:
        command.append("--check")
    output = subprocess.run(command + [str(p) for p in paths], check=True, capture_output=True, text=True).stdout
    return json.loads(output.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--baseline", help="the interpreter of the other build")
    parser.add_argument("--size-mb", type=int, default=50, help="size of the generated file (default 50)")
    parser.add_argument("--rounds", type=int, default=5, help="alternations of the two builds (default 5)")
    parser.add_argument("--repeats", type=int, default=2, help="timed calls per workload and round (default 2)")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--check", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("paths", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.paths, args.repeats, args.check)
        return

    sys.path.insert(0, str(HERE))
    from bench_profile import write_mixed_csv

    corpus = sorted(p for p in CORPUS.glob("*") if p.is_file()) if CORPUS.is_dir() else []
    builds = {"this build": sys.executable}
    if args.baseline:
        builds["baseline"] = args.baseline
    with tempfile.TemporaryDirectory() as folder:
        mixed = pathlib.Path(folder) / "mixed.csv"
        size = write_mixed_csv(mixed, args.size_mb * MB)
        sizes = {"mixed": size, "corpus": sum(p.stat().st_size for p in corpus),
                 "small": SMALL_ROUNDS * sum(p.stat().st_size for p in corpus if p.stat().st_size <= SMALL_FILE)}
        print(f"mixed file {size / MB:.1f} MB, corpus {len(corpus)} files {sizes['corpus'] / MB:.1f} MB, "
              f"{os.cpu_count()} cores, {args.rounds} rounds x {args.repeats} calls, {load()}", flush=True)
        best = {name: {} for name in builds}
        digests = {}
        for round_index in range(args.rounds):
            # Each build goes first in every other round: on a busy machine
            # the first child of a round was seen to fare better.
            order = list(builds.items())
            if round_index % 2:
                order.reverse()
            for name, python in order:
                report = run_child(python, [mixed, *corpus], args.repeats, check=round_index == 0)
                for key, value in report.items():
                    if key.startswith("digest"):
                        digests.setdefault(key, {})[name] = value
                    else:
                        best[name][key] = min(value, best[name].get(key, value))
    print(f"after: {load()}")
    for key, seconds in best["this build"].items():
        size = sizes["small" if "small" in key else "corpus" if "corpus" in key else "mixed"]
        line = f"  {key:<32} this build {size / MB / seconds:7.1f} MB/s"
        if "baseline" in best:
            base = best["baseline"][key]
            line += f"   baseline {size / MB / base:7.1f} MB/s   ratio {base / seconds:5.2f}"
        print(line)
    for key, values in digests.items():
        same = "same" if len(set(values.values())) == 1 else "DIFFERENT"
        print(f"  {key}: {same} ({', '.join(f'{name} {value}' for name, value in values.items())})")


if __name__ == "__main__":
    main()
