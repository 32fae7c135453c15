"""ini_load against configparser on a generated file of 2,000 sections of 10 keys.

Both sides read the file from disk and end with a dict of dicts; configparser's
values stay strings, while ini_load evaluates every value (ints, floats, booleans,
None, dates, addresses, strings). Prints the best of a few runs of each and the ratio,
for the mixed file and for the same file with the IPv4 column replaced by a word
(each address is built by Python's ipaddress.ip_address, which costs microseconds).

    .venv/bin/python bench/bench_ini.py
"""

import configparser
import os
import tempfile
import time

from morvane import ini_load

SECTIONS = 2000
KEYS = 10
REPEATS = 5

VALUES = ["{i}", "{i}.25", "true", "worker-{i}", "null", "2021-03-04", "10.0.{m}.{m}", "-{i}",
          "/var/lib/app/{i}/data", "'quoted {i}'"]
NO_ADDRESSES = [v if v != "10.0.{m}.{m}" else "host-{m}" for v in VALUES]


def generate(path, values):
    lines = []
    for s in range(SECTIONS):
        lines.append(f"[section_{s}]")
        for k in range(KEYS):
            lines.append(f"key_{k} = " + values[k].format(i=s * KEYS + k, m=s % 250))
        lines.append("")
    with open(path, "w") as f:
        f.write("\n".join(lines))


def with_configparser(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.read(path)
    return {name: dict(parser[name]) for name in parser.sections()}


def with_ini_load(path):
    return ini_load({None: path})


def best_time(function, path):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        function(path)
        best = min(best, time.perf_counter() - start)
    return best


def compare(label, values):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "generated.ini")
        generate(path, values)
        ours, theirs = with_ini_load(path), with_configparser(path)
        assert list(ours) == list(theirs) and all(len(ours[s]) == KEYS for s in ours)
        size = os.path.getsize(path)
        ini_time = best_time(with_ini_load, path)
        cp_time = best_time(with_configparser, path)
    print(f"{label}: {SECTIONS} sections x {KEYS} keys, {size / 1e6:.2f} MB; best of {REPEATS} runs")
    print(f"  ini_load      {ini_time * 1e3:8.2f} ms")
    print(f"  configparser  {cp_time * 1e3:8.2f} ms")
    print(f"  ratio: ini_load is {cp_time / ini_time:.1f}x faster than configparser")


def main():
    compare("mixed values", VALUES)
    compare("mixed values, no IP addresses", NO_ADDRESSES)


if __name__ == "__main__":
    main()
