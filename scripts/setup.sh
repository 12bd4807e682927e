#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build needs, and only those that are missing.
# Runs `apt-get update` only when something has to be installed. Safe to run again.
#   scripts/setup.sh          build, test and benchmark dependencies
#   scripts/setup.sh --fuzz   also Clang 14 for the libFuzzer preset (its runtimes are always installed)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libzstd-dev libxxhash-dev libfmt-dev libspdlog-dev libabsl-dev libcli11-dev nlohmann-json3-dev libexpected-dev libsimdjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The API reference (`docs` target).
  doxygen
  # The manual pages, generated from the --help texts; the sky picture's PNG writer.
  help2man man-db libpng-dev
  # FuzzedDataProvider.h, which the fuzz targets replayed by the test suite include.
  libclang-rt-14-dev
  # The Python package (bindings/python) and its pytest suite.
  python3-dev pybind11-dev python3-pytest
  # `pip install .` and `python3 -m build`, offline, with Debian's tools (pyproject.toml, setup.py).
  python3-setuptools python3-wheel python3-build python3-pip python3-venv
  # The package's dataframe layer (sorrelwick.analysis) and its example: pandas on one machine,
  # Dask for many sessions, matplotlib for the example's plot. numpy carries the column arrays.
  python3-numpy python3-pandas python3-dask python3-distributed python3-matplotlib
  # The session viewer's live server (HTTP, server-sent events).
  libcpp-httplib-dev
  # The session viewer's browser tests (headless, driven over the DevTools pipe).
  chromium python3
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang lld)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
