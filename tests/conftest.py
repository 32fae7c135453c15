import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent


@pytest.fixture(scope="session")
def cpp_build():
    """The build folder of the plain C++ core's tests and tools (MORVANE_CPP_BUILD), built if needed.

    Without it, as when the suite runs against an installed wheel, the tests that drive those tools are
    skipped: the rest of the suite needs nothing but the installed package.
    """
    if not os.environ.get("MORVANE_CPP_BUILD"):
        pytest.skip("no build of the C++ core's tools (make py-test sets MORVANE_CPP_BUILD)")
    build = pathlib.Path(os.environ["MORVANE_CPP_BUILD"])
    if not (build / "build.ninja").exists() and not (build / "Makefile").exists():
        bin_dir = pathlib.Path(sys.executable).parent
        cmake = bin_dir / "cmake" if (bin_dir / "cmake").exists() else "cmake"
        subprocess.run([str(cmake), "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DMORVANE_MODULE=OFF", "-DMORVANE_CPP_TESTS=ON"], check=True, capture_output=True)
    bin_dir = pathlib.Path(sys.executable).parent
    cmake = bin_dir / "cmake" if (bin_dir / "cmake").exists() else "cmake"
    subprocess.run([str(cmake), "--build", str(build), "-j", "2"], check=True, capture_output=True)
    return build


@pytest.fixture(scope="session")
def corpus():
    """The shared corpus of real files, when the checkout has it beside it."""
    path = ROOT.parent / "shared" / "corpus"
    if not path.is_dir():
        pytest.skip("shared corpus not present")
    return path


@pytest.fixture(scope="module")
def dask_client():
    """A real cluster of two worker processes for one test module (small, and started once there)."""
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  death_timeout=30) as cluster, distributed.Client(cluster, timeout=60) as client:
        yield client
