"""Running out of memory raises MemoryError; it never ends the process.

The C++ runtime allocates its per-thread exception storage on a thread's first
exception. Under an address-space limit that allocation can fail right when
the first std::bad_alloc (or a Python MemoryError carried as a C++ exception)
is thrown, and the runtime then aborts the whole process ("cannot allocate
memory for thread-local data", exit status 127). The module primes that
storage when it loads.

Each case runs in a fresh interpreter whose address space is capped at what
it already uses plus a margin. eval_csv on one line of 30 Mi commas needs far
more (about 17 GiB unbounded), so it runs out mid-way; with margins from 512
MiB up, the exhaustion lands in the many small allocations of the column
dicts, where the abort showed every time before the priming (smaller margins
fail earlier, in one large allocation, and never showed it).
"""

import os
import subprocess
import sys

import pytest

# Address-space limits break the sanitizers' shadow memory.
pytestmark = pytest.mark.skipif(bool(os.environ.get("MORVANE_SANITIZED")), reason="sanitized build")

CHILD = """
import resource, sys
import morvane

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

text = "," * (30 * 2**20)
limit = address_space() + int(sys.argv[1]) * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    morvane.eval_csv(text)
except MemoryError:
    print("MemoryError")
else:
    print("no error")
"""


@pytest.mark.parametrize("margin_mib", [512, 768])
def test_eval_csv_out_of_memory_raises_memory_error(margin_mib):
    done = subprocess.run([sys.executable, "-c", CHILD, str(margin_mib)], capture_output=True, text=True,
                          timeout=300)
    assert (done.returncode, done.stdout) == (0, "MemoryError\n"), done.stderr
    # While memory is short the interpreter may report lookups it had to give
    # up as "Exception ignored" (CPython 3.13 does so for hasattr checks made
    # while the error is formatted); what must never appear is a fatal end.
    assert "ABORT" not in done.stderr and "Fatal" not in done.stderr and "terminate" not in done.stderr, done.stderr
