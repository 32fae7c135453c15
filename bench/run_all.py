"""Runs every benchmark script of this folder in turn with this interpreter (make bench)."""

import pathlib
import subprocess
import sys

failed = []
for script in sorted(pathlib.Path(__file__).resolve().parent.glob("bench_*.py")):
    print(f"== {script.name}", flush=True)
    if subprocess.run([sys.executable, str(script)]).returncode != 0:
        failed.append(script.name)
if failed:
    sys.exit(f"failed: {', '.join(failed)}")
