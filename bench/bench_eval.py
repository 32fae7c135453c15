"""Speed of eval_type and eval_csv against what a user would otherwise write.

Run by hand (not part of the tests):

    .venv/bin/pip install pandas
    .venv/bin/python bench/bench_eval.py

Prints, in one run:
- eval_type: nanoseconds per value on 100,000 mixed cell texts, beside two
  pure-Python cascades on the same texts: a broad one (int, float, Decimal,
  booleans, null words, uuid.UUID, ipaddress.ip_address, datetime
  fromisoformat/strptime) and a tight one (the same tries gated by cheap
  tests, day-first dates by slicing); eval_types on the same list;
- eval_datetime on ISO texts (Z, offsets, a blank, 3 and 6 fraction digits),
  one call per text, beside ciso8601.parse_datetime and
  datetime.fromisoformat; eval_datetimes on the same list;
- eval_types on number texts beside fastnumbers.try_real(values, map=list);
- eval_csv: MB/s on generated CSV texts of 1 MB and 20 MB, beside
  pandas.read_csv and csv.Sniffer (sniff + has_header) on the same texts.
Ratios are peer time / morvane time (above 1: morvane is faster).
"""

import csv
import datetime
import gc
import sys
import decimal
import io
import ipaddress
import random
import time
import uuid

from morvane import eval_csv, eval_datetime, eval_datetimes, eval_type, eval_types

# pandas is imported by bench_eval_csv, which runs last: its many objects
# would make every collection of the cyclic collector slower in the other
# benchmarks, for morvane and its peers alike, which none of them would see
# in a program that does not load pandas.
try:
    import ciso8601
except ImportError:
    ciso8601 = None
try:
    import fastnumbers
except ImportError:
    fastnumbers = None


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


# The tight cascade: what a careful user writes to be fast. The same tries,
# each gated by a cheap test so that most texts meet one or two of them, and
# the day-first dates read by slicing.

TIGHT_WORDS = {"true": True, "t": True, "false": False, "f": False,
               "na": None, "none": None, "null": None, "undefined": None}
date_fromisoformat = datetime.date.fromisoformat
datetime_fromisoformat = datetime.datetime.fromisoformat
time_fromisoformat = datetime.time.fromisoformat
Decimal = decimal.Decimal
UUID = uuid.UUID
ip_address = ipaddress.ip_address
DIGITS = frozenset("0123456789")
NUMBER_LEADS = frozenset("0123456789+-.")


def tight_cascade(text):
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'":
        text = text[1:-1]
    n = len(text)
    if n == 0:
        return None
    first = text[0]
    if first in NUMBER_LEADS:
        try:
            return int(text)
        except ValueError:
            pass
        try:
            if n > 18 and "." in text:
                return Decimal(text)
            return float(text)
        except (ValueError, decimal.InvalidOperation):
            pass
    if n <= 9:
        word = TIGHT_WORDS.get(text.lower(), text)
        if word is not text:
            return word
    if n == 36:
        try:
            return UUID(text)
        except ValueError:
            pass
    if 7 <= n <= 39 and (text.count(".") == 3 or text.count(":") >= 2):
        try:
            return ip_address(text)
        except ValueError:
            pass
    if 8 <= n <= 38 and first in DIGITS:
        try:
            if n == 10 and text[2] in "/.-" and text[5] == text[2]:
                return datetime.date(int(text[6:]), int(text[3:5]), int(text[:2]))
            if n == 10:
                return date_fromisoformat(text)
            if n == 8 and text[2] == ":":
                return time_fromisoformat(text)
            return datetime_fromisoformat(text)
        except ValueError:
            pass
    return text


def best_times(functions, repeat):
    """The best time of each function, the runs interleaved so that a busy
    machine slows all of them alike."""
    best = [float("inf")] * len(functions)
    gc.collect()  # start from the same collector state as the other benchmarks
    for _ in range(repeat):
        for i, function in enumerate(functions):
            start = time.perf_counter()
            function()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def print_rows(title, count, rows):
    """rows: (label, seconds) pairs, ours first; ratios are peer time / ours."""
    print(title)
    ours = rows[0][1]
    for label, seconds in rows:
        ratio = "" if seconds is ours else f"   ratio {seconds / ours:6.2f}x"
        print(f"  {label:34} {seconds / count * 1e9:8.0f} ns/value{ratio}")


def bench_eval_type():
    rng = random.Random(1)
    cells = [random_cell(rng) for _ in range(100_000)]
    ours, batch, tight, broad = best_times([lambda: [eval_type(cell) for cell in cells],
                                            lambda: eval_types(cells),
                                            lambda: [tight_cascade(cell) for cell in cells],
                                            lambda: [python_cascade(cell) for cell in cells]], 5)
    print_rows("eval_type, 100,000 mixed cell texts (peer / morvane.eval_type)", len(cells), [
        ("morvane.eval_type", ours), ("tight Python cascade", tight), ("broad Python cascade", broad)])
    print_rows("eval_types, the same list in one call (peer / morvane.eval_types)", len(cells), [
        ("morvane.eval_types", batch), ("tight Python cascade", tight), ("eval_type, one call each", ours)])


def iso_texts(rng, count):
    texts = []
    for _ in range(count):
        day = (f"{rng.randrange(1990, 2030)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}")
        clock = f"{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}"
        zone = rng.choice(["Z", f"+{rng.randrange(14):02d}:{rng.choice(['00', '30'])}",
                           f"-{rng.randrange(12):02d}:00"])
        texts.append(rng.choice([
            f"{day}T{clock}Z", f"{day}T{clock}{zone}", f"{day} {clock}",
            f"{day}T{clock}.{rng.randrange(1000):03d}{zone}", f"{day} {clock}.{rng.randrange(1000):03d}",
            f"{day}T{clock}.{rng.randrange(10 ** 6):06d}{zone}",
        ]))
    return texts


def bench_eval_datetime():
    rng = random.Random(3)
    texts = iso_texts(rng, 100_000)
    peers = [lambda: [eval_datetime(text) for text in texts], lambda: eval_datetimes(texts)]
    if ciso8601 is not None:
        parse = ciso8601.parse_datetime
        peers.append(lambda: [parse(text) for text in texts])
    if sys.version_info >= (3, 11):  # 3.10's fromisoformat refuses "Z"
        parse_iso = datetime.datetime.fromisoformat
        peers.append(lambda: [parse_iso(text) for text in texts])
    times = best_times(peers, 5)
    rows = [("morvane.eval_datetime", times[0])]
    if ciso8601 is not None:
        rows.append(("ciso8601.parse_datetime", times[2]))
    else:
        print("  ciso8601 is not installed: .venv/bin/pip install ciso8601")
    if len(times) > 3:
        rows.append(("datetime.fromisoformat", times[3]))
    print_rows("eval_datetime, 100,000 ISO texts, one call each (peer / morvane.eval_datetime)", len(texts), rows)
    batch_rows = [("morvane.eval_datetimes", times[1])]
    if ciso8601 is not None:
        batch_rows.append(("ciso8601.parse_datetime, list comp.", times[2]))
    print_rows("eval_datetimes, the same list in one call (peer / morvane.eval_datetimes)", len(texts), batch_rows)


def bench_number_lists():
    rng = random.Random(4)
    texts = [rng.choice([str(rng.randrange(-10 ** 6, 10 ** 6)), f"{rng.uniform(-1e4, 1e4):.{rng.randrange(1, 7)}f}"])
             for _ in range(100_000)]
    peers = [lambda: eval_types(texts)]
    if fastnumbers is not None:
        peers.append(lambda: fastnumbers.try_real(texts, map=list))
    times = best_times(peers, 5)
    rows = [("morvane.eval_types", times[0])]
    if fastnumbers is not None:
        rows.append(("fastnumbers.try_real(map=list)", times[1]))
    else:
        print("  fastnumbers is not installed: .venv/bin/pip install fastnumbers")
    print_rows("eval_types, 100,000 number texts (peer / morvane.eval_types)", len(texts), rows)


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
    try:
        import pandas
    except ImportError:  # the benchmark environment installs it; say so if missing
        pandas = None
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
    bench_eval_datetime()
    bench_number_lists()
    bench_eval_csv()
