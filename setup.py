# SPDX-License-Identifier: MIT
"""Builds the extension `sorrelwick._sorrelwick` with the project's CMake build.

pyproject.toml holds the package's metadata; this file only teaches setuptools to get the compiled
extension from CMake instead of compiling it itself:

- By default a fresh build tree (`build/python` under the source tree, or the folder named by
  SORRELWICK_PIP_BUILD_DIR) is configured with the release settings, the libraries and the
  extension alone, for the interpreter that runs the build, and the extension target is built.
- When SORRELWICK_BUILD_DIR names an existing, configured build tree (for example build/release
  after `scripts/test.sh`), that tree's extension is brought up to date and used as it is: a
  check of the packaging need not compile the extension a second time. The tree must have been
  configured for the same interpreter version.

CMake, Ninja and a C++20 compiler come from Debian (scripts/setup.sh installs them).
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*Sorrelwick\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt: no project version found")
    return match.group(1)


def run(command, **kwargs):
    print("sorrelwick build:", " ".join(str(c) for c in command), flush=True)
    subprocess.run([str(c) for c in command], check=True, **kwargs)


class CMakeBuild(build_ext):
    """Builds the one extension with CMake and copies it where setuptools packs it."""

    def build_extension(self, ext):
        given = os.environ.get("SORRELWICK_BUILD_DIR")
        if given:
            tree = pathlib.Path(given).resolve()
            if not (tree / "CMakeCache.txt").exists():
                raise RuntimeError(f"SORRELWICK_BUILD_DIR={given}: not a configured CMake build tree")
        else:
            tree = pathlib.Path(os.environ.get("SORRELWICK_PIP_BUILD_DIR", ROOT / "build" / "python")).resolve()
            configure = [
                "cmake", "-S", ROOT, "-B", tree, "-G", "Ninja",
                "-DCMAKE_BUILD_TYPE=Release",
                "-DSORRELWICK_BUILD_APP=OFF", "-DSORRELWICK_BUILD_TESTS=OFF", "-DSORRELWICK_BUILD_BENCH=OFF",
                "-DSORRELWICK_FUZZ_REPLAY=OFF", "-DSORRELWICK_INSTALL=OFF", "-DSORRELWICK_BUILD_PYTHON=ON",
                f"-DPython3_EXECUTABLE={sys.executable}",
            ]
            run(configure)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        run(["cmake", "--build", tree, "--target", "sorrelwick_python", "--parallel", jobs])

        built = sorted((tree / "bindings" / "python" / "sorrelwick").glob("_sorrelwick*.so"))
        if len(built) != 1:
            raise RuntimeError(f"{tree}: expected one built extension, found {[p.name for p in built]}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        # The enumerations are written by the build from the C++ vocabularies; they ship beside
        # the extension.
        shutil.copyfile(built[0].parent / "_vocabulary.py", target.parent / "_vocabulary.py")


setup(
    version=project_version(),
    ext_modules=[Extension("sorrelwick._sorrelwick", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
