"""Speed of eval_type and eval_csv against what a user would otherwise write.

Run by hand (not part of the tests):

    .venv/bin/pip install pandas
    .venv/bin/python bench/bench_eval.py

Prints, in one run:
- eval_type: nanoseconds per value on 100,000 mixed cell texts, beside a
  pure-Python cascade (int, float, Decimal, booleans, null words, uuid.UUID,
  ipaddress.ip_address, datetime fromisoformat/strptime) on the same texts;
- eval_csv: MB/s on generated CSV texts of 1 MB and 20 MB, beside
  pandas.read_csv and csv.Sniffer (sniff + has_header) on the same texts.
Ratios are peer time / morvane time (above 1: morvane is faster).
"""

import csv
import datetime
import decimal
import io
import ipaddress
import random
import time
import uuid

from morvane import eval_csv, eval_type

try:
    import pandas
except ImportError:  # the benchmark environment installs it; say so if missing
    pandas = None

WORDS = ["alpha", "beta", "gamma", "delta", "Berlin", "Zürich", "n/a", "hello world", "x", "ok",
         "pending", "São Paulo", "foo_bar", "ID-1234", "green"]


def random_cell(rng):
    roll = rng.random()
    if roll < 0.25:
        return str(rng.randrange(-1000, 100000))
    if roll < 0.40:
        return f"{rng.uniform(-1000, 1000):.{rng.randrange(1, 6)}f}"
    if roll < 0.52:
        return rng.choice(WORDS)
    if roll < 0.60:
        return f"{rng.randrange(1990, 2030)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}"
    if roll < 0.65:
        return (f"{rng.randrange(1990, 2030)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d} "
                f"{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}")
    if roll < 0.68:
        return f"{rng.randrange(1, 29):02d}/{rng.randrange(1, 13):02d}/{rng.randrange(1990, 2030)}"
    if roll < 0.71:
        return f"{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}"
    if roll < 0.76:
        return rng.choice(["true", "false", "TRUE", "False"])
    if roll < 0.82:
        return rng.choice(["", "null", "NA", "None"])
    if roll < 0.85:
        return str(uuid.UUID(int=rng.getrandbits(128), version=4))
    if roll < 0.89:
        return ".".join(str(rng.randrange(256)) for _ in range(4))
    if roll < 0.92:
        return str(rng.randrange(10 ** 12, 10 ** 20))
    if roll < 0.95:
        return f"{rng.randrange(10 ** 9)}.{rng.randrange(10 ** 10):010d}"
    return '"' + rng.choice(WORDS) + '"'


# ---------------------------------------------------------------------------
# The pure-Python cascade a user would write for the same job.

NULL_WORDS = {"na", "none", "null", "undefined", ""}
DATE_FORMATS = ("%d/%m/%Y", "%d.%m.%Y", "%Y/%m/%d", "%a, %d %b %Y %H:%M:%S %Z")


def python_cascade(text):
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'":
        text = text[1:-1]
    try:
        return int(text)
    except ValueError:
        pass
    try:
        if "." in text and len(text) > 18:
            return decimal.Decimal(text)
        return float(text)
    except (ValueError, decimal.InvalidOperation):
        pass
    lower = text.lower()
    if lower in ("true", "t"):
        return True
    if lower in ("false", "f"):
        return False
    if lower in NULL_WORDS:
        return None
    if len(text) == 36:
        try:
            return uuid.UUID(text)
        except ValueError:
            pass
    try:
        return ipaddress.ip_address(text)
    except ValueError:
        pass
    for parse in (datetime.date.fromisoformat, datetime.datetime.fromisoformat, datetime.time.fromisoformat):
        try:
            return parse(text)
        except ValueError:
            pass
    for layout in DATE_FORMATS:
        try:
            return datetime.datetime.strptime(text, layout)
        except ValueError:
            pass
    return text


def best_times(functions, repeat):
    """The best time of each function, the runs interleaved so that a busy
    machine slows all of them alike."""
    best = [float("inf")] * len(functions)
    for _ in range(repeat):
        for i, function in enumerate(functions):
            start = time.perf_counter()
            function()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def bench_eval_type():
    rng = random.Random(1)
    cells = [random_cell(rng) for _ in range(100_000)]
    ours, theirs = best_times([lambda: [eval_type(cell) for cell in cells],
                               lambda: [python_cascade(cell) for cell in cells]], 3)
    per_ours, per_theirs = ours / len(cells) * 1e9, theirs / len(cells) * 1e9
    print("eval_type, 100,000 mixed cell texts")
    print(f"  morvane.eval_type    {per_ours:8.0f} ns/value")
    print(f"  Python cascade       {per_theirs:8.0f} ns/value   ratio {per_theirs / per_ours:6.1f}x")


# ---------------------------------------------------------------------------
# CSV texts: a header and mixed columns, about 100 bytes a line.

def csv_text(size, seed):
    rng = random.Random(seed)
    header = "id,name,score,day,stamp,flag,amount,note,ip,ref\n"
    lines, total = [header], len(header)
    while total < size:
        line = ",".join([
            str(rng.randrange(10 ** 6)),
            rng.choice(WORDS).replace(" ", "_"),
            f"{rng.uniform(0, 100):.3f}",
            f"{rng.randrange(1990, 2030)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}",
            f"{rng.randrange(1990, 2030)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d} "
            f"{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}",
            rng.choice(["true", "false"]),
            rng.choice(["", str(rng.randrange(10 ** 5)) + "." + f"{rng.randrange(100):02d}"]),
            rng.choice(["ok", "late delivery", "", "n/a", "NULL"]),
            ".".join(str(rng.randrange(256)) for _ in range(4)),
            str(rng.randrange(10 ** 9)),
        ]) + "\n"
        lines.append(line)
        total += len(line)
    return "".join(lines)


def sniff(text):
    sniffer = csv.Sniffer()
    return sniffer.sniff(text), sniffer.has_header(text)


def bench_eval_csv():
    print("eval_csv, generated CSV (10 columns, header, mixed values)")
    for size in (1_000_000, 20_000_000):
        text = csv_text(size, seed=size)
        megabytes = len(text.encode()) / 1e6
        repeat = 5 if size <= 1_000_000 else 3
        peers = [lambda: eval_csv(text)]
        if pandas is not None:
            peers.append(lambda: pandas.read_csv(io.StringIO(text)))
        times = best_times(peers, repeat)
        sniffer = best_times([lambda: sniff(text)], 1)[0]
        ours = times[0]
        print(f"  {megabytes:5.1f} MB   morvane.eval_csv     {megabytes / ours:8.1f} MB/s")
        if pandas is not None:
            print(f"  {megabytes:5.1f} MB   pandas.read_csv      {megabytes / times[1]:8.1f} MB/s"
                  f"   ratio {times[1] / ours:6.2f}x")
        else:
            print("           pandas is not installed: .venv/bin/pip install pandas")
        print(f"  {megabytes:5.1f} MB   csv.Sniffer          {megabytes / sniffer:8.1f} MB/s"
              f"   ratio {sniffer / ours:6.2f}x")


if __name__ == "__main__":
    bench_eval_type()
    bench_eval_csv()
