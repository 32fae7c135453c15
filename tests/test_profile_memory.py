"""profile_csv's memory does not grow with the file: a 1 GB file needs what a 100 MB file needs."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

MIB = 1024 * 1024

# Peak resident memory of a fresh interpreter that profiles one file, measured
# after the import (the baseline) and after the call.
MEASURE = textwrap.dedent("""
    import json, resource, sys
    import morvane
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    profile = morvane.profile_csv(sys.argv[1], threads=2)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"growth_kib": after - before, "lines": profile["line_count"]}))
""")


def write_mixed_csv(path, size):
    line = b"12,3.25,2021-03-04,hello,192.168.0.1,true,,0.12345678901234567,2021-03-04 05:06:07\n"
    block = line * (MIB // len(line))
    with open(path, "wb") as file:
        file.write(b"a,b,c,d,e,f,g,h,i\n")
        while file.tell() < size:
            file.write(block)
    return path


def write_varied_csv(path, size):
    """Lines of many different values: an id that never repeats, and in the other columns (ints,
    floats, Decimals, dates, datetimes, words) some 20,000 texts each."""
    line = b"%05d,%d,%d.%02d,0.%017d,20%02d-%02d-%02d,%02d.%02d.20%02d,2021-03-04 %02d:%02d:%02d.%03d,w%d\n"
    template = []
    for i in range(20000):
        template.append(line % (
            i, i * 7919 - 10 ** 7, i - 10000, i % 100, i * 104729, i % 30, i % 12 + 1, i % 28 + 1,
            i % 28 + 1, i % 12 + 1, i % 30, i % 24, i % 60, (i * 7) % 60, i % 1000, i * 31))
    with open(path, "wb") as file:
        file.write(b"id,n,price,share,day,tag,stamp,word\n")
        block = 0
        while file.tell() < size:
            prefix = b"%d" % block
            file.write(b"".join([prefix + line for line in template]))
            block += 1
    return path


def peak_growth(path):
    done = subprocess.run([sys.executable, "-c", MEASURE, str(path)], capture_output=True, check=True, timeout=300)
    return json.loads(done.stdout)


# The same, with the peak measured over the call alone: Linux resets the
# peak (VmHWM) to the current size on writing 5 to clear_refs.
MEASURE_CALL = textwrap.dedent("""
    import json, sys
    import morvane

    def status(field):
        with open("/proc/self/status") as lines:
            return next(int(line.split()[1]) for line in lines if line.startswith(field + ":"))

    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status("VmRSS")
    profile = morvane.profile_csv(sys.argv[1], threads=2, stats=sys.argv[2] == "stats")
    print(json.dumps({"growth_kib": status("VmHWM") - before, "lines": profile["line_count"]}))
""")


def call_growth(path, stats):
    command = [sys.executable, "-c", MEASURE_CALL, str(path), "stats" if stats else "plain"]
    done = subprocess.run(command, capture_output=True, check=True, timeout=600)
    return json.loads(done.stdout)


@pytest.mark.skipif(sys.platform != "linux", reason="ru_maxrss in KiB is Linux's")
@pytest.mark.skipif(bool(os.environ.get("MORVANE_SANITIZED")),
                    reason="the sanitizer runtime keeps freed memory in quarantine")
def test_a_1gb_file_needs_the_memory_of_a_100mb_file(tmp_path):
    small = peak_growth(write_mixed_csv(tmp_path / "small.csv", 100 * MIB))
    (tmp_path / "small.csv").unlink()
    large = peak_growth(write_mixed_csv(tmp_path / "large.csv", 1024 * MIB))
    (tmp_path / "large.csv").unlink()
    assert large["lines"] > 9 * small["lines"]
    # At most 64 MiB above the interpreter with the package loaded, whatever the size...
    assert large["growth_kib"] < 64 * 1024
    # ...and the same for both files, within the allocator's noise.
    assert large["growth_kib"] - small["growth_kib"] < 8 * 1024


@pytest.mark.skipif(sys.platform != "linux", reason="ru_maxrss in KiB is Linux's")
@pytest.mark.skipif(bool(os.environ.get("MORVANE_SANITIZED")),
                    reason="the sanitizer runtime keeps freed memory in quarantine")
def test_statistics_of_a_1gb_file_need_little_memory_beside_the_counts(tmp_path):
    if not os.access("/proc/self/clear_refs", os.W_OK):
        pytest.skip("the peak memory cannot be reset here")
    path = write_varied_csv(tmp_path / "large.csv", 1024 * MIB)
    stats = call_growth(path, stats=True)
    plain = call_growth(path, stats=False)
    print(f"peak growth over the call, 1 GiB: {stats['growth_kib']} KiB with statistics, "
          f"{plain['growth_kib']} KiB without")
    assert stats["lines"] == plain["lines"] > 9_000_000
    # The statistics are a few records per column and worker (a set of at most
    # 128 KiB, then 16 KiB of registers), whatever the number of lines or values.
    assert stats["growth_kib"] < 64 * 1024
    assert stats["growth_kib"] - plain["growth_kib"] < 6 * 1024
