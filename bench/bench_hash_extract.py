"""Hashing and extraction against the standard library, printed as ratios.

A ratio is the peer's time divided by morvane's: above 1 morvane is faster,
0.9 means morvane reaches 90 % of the peer's throughput.

    .venv/bin/python bench/bench_hash_extract.py
"""
import hashlib
import hmac
import random
import re
import threading
import time
import timeit

import _morvane as m


def best_time(call, min_seconds=0.2, repeats=7):
    """Seconds per call: the best of several rounds, each long enough to time."""
    number = 1
    while timeit.timeit(call, number=number) < min_seconds / 10:
        number *= 2
    return min(timeit.repeat(call, number=number, repeat=repeats)) / number


def report(label, ours, peers):
    ours_time = best_time(ours)
    cells = [f"{label:<34} {ours_time * 1e6:12.2f} us"]
    for name, peer in peers:
        cells.append(f"{name} x{best_time(peer) / ours_time:5.2f}")
    print("  ".join(cells))


def sizes_label(n):
    return f"{n >> 20} MiB" if n >= 1 << 20 else f"{n >> 10} KiB" if n >= 1 << 10 else f"{n} B"


def bench_sha256():
    print("simple_sha256 vs hashlib.sha256(data).hexdigest()")
    rng = random.Random(1)
    for n in (64, 1 << 10, 64 << 10, 16 << 20):
        data = rng.randbytes(n)
        assert m.simple_sha256(data) == hashlib.sha256(data).hexdigest()
        report(f"  bytes {sizes_label(n)}", lambda: m.simple_sha256(data),
               [("hashlib", lambda: hashlib.sha256(data).hexdigest())])
    text = "a" * (16 << 20)
    report("  str 16 MiB (ASCII)", lambda: m.simple_sha256(text),
           [("hashlib+encode", lambda: hashlib.sha256(text.encode()).hexdigest())])


def bench_hmac():
    print("simple_hmac([message, key]) vs the same two-step chain with hmac")
    key = "8f3a0c9d5e7b1f2a4c6e8d0b"
    key_bytes = key.encode()
    decoded = bytes.fromhex(key)
    for algo in ("sha256", "sha1", "md5"):
        for n in (32, 64 << 10) + ((16 << 20,) if algo == "sha256" else ()):
            message = random.Random(n).randbytes(n)

            def with_hmac_new():
                first = hmac.new(key_bytes, message, algo).hexdigest()
                return hmac.new(decoded, first.encode(), algo).hexdigest()

            def with_hmac_digest():
                first = hmac.digest(key_bytes, message, algo).hex()
                return hmac.digest(decoded, first.encode(), algo).hex()

            assert m.simple_hmac([message, key], algo) == with_hmac_new() == with_hmac_digest()
            report(f"  {algo} message {sizes_label(n)}", lambda: m.simple_hmac([message, key], algo),
                   [("hmac.new", with_hmac_new), ("hmac.digest", with_hmac_digest)])


def in_threads(call, count):
    """Seconds for count threads each making the call once, started together."""
    start = threading.Barrier(count + 1)

    def work():
        start.wait()
        call()

    threads = [threading.Thread(target=work) for _ in range(count)]
    for thread in threads:
        thread.start()
    begin = time.perf_counter()
    start.wait()
    for thread in threads:
        thread.join()
    return time.perf_counter() - begin


def bench_threads():
    print("two threads hashing 16 MiB each, time / one thread's time (2.00: no overlap)")
    data = random.Random(3).randbytes(16 << 20)
    calls = [("simple_sha256", lambda: m.simple_sha256(data)),
             ("simple_hmac", lambda: m.simple_hmac([data, "0a0b"], "SHA256")),
             ("hashlib.sha256", lambda: hashlib.sha256(data).hexdigest())]
    for name, call in calls:
        one = min(in_threads(call, 1) for _ in range(5))
        two = min(in_threads(call, 2) for _ in range(5))
        print(f"  {name:<32} one {one * 1e3:8.2f} ms   two {two * 1e3:8.2f} ms   x{two / one:5.2f}")


def bench_extract():
    print("extract_between on 10 MB vs re.findall and a bytes.find loop")
    rng = random.Random(2)
    parts = []
    size = 0
    while size < 10_000_000:
        record = f"id={rng.randrange(10**6)};name=user{rng.randrange(10**5)};score={rng.random():.4f};\n".encode()
        parts.append(record)
        size += len(record)
    data = b"".join(parts)
    pattern = re.compile(rb"name=([^;]*)")

    def with_re():
        return [value.decode() for value in pattern.findall(data)]

    def with_find():
        values, p = [], 0
        find = data.find
        while (found := find(b"name=", p)) >= 0:
            b = found + 5
            e = find(b";", b + 1)
            if e < 0:
                e = len(data)
            values.append(data[b:e].decode())
            p = b
        return values

    assert m.extract_between(data, "name=", ";") == with_re() == with_find()
    report(f"  {len(data) / 1e6:.1f} MB, {len(parts)} values", lambda: m.extract_between(data, "name=", ";"),
           [("re.findall", with_re), ("bytes.find", with_find)])
    sparse = data.replace(b"name=", b"nome=")
    sparse = sparse[: len(sparse) // 2] + b"name=last;" + sparse[len(sparse) // 2:]
    sparse_pattern = re.compile(rb"name=([^;]*)")
    report("  10 MB, one value", lambda: m.extract_between(sparse, "name=", ";"),
           [("re.findall", lambda: [v.decode() for v in sparse_pattern.findall(sparse)]),
            ("bytes.find", lambda: sparse.find(b"name="))])


def main():
    bench_sha256()
    bench_hmac()
    bench_threads()
    bench_extract()


if __name__ == "__main__":
    main()
