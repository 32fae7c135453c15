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


def peak_growth(path):
    done = subprocess.run([sys.executable, "-c", MEASURE, str(path)], capture_output=True, check=True, timeout=300)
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
