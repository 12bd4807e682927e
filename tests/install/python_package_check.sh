#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as a user installs it: `pip install .` into a fresh virtual environment made
# from Debian's interpreter, offline and without build isolation (Debian's setuptools and wheel),
# then `import sorrelwick` from outside the tree, the example bot and the pytest suite against
# the installed package; then a wheel from `python3 -m build`, installed into a second
# environment. Both reuse the build tree's extension (SORRELWICK_BUILD_DIR), so nothing is
# compiled twice.
#   python_package_check.sh BUILD_DIR SOURCE_DIR PYTHON
# The environment passes on SORRELWICK_EXE and SORRELWICK_SAMPLE_DATA for the pytest suite.
set -euo pipefail
build=$1
source=$2
python=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SORRELWICK_BUILD_DIR=$build PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1
unset PYTHONPATH

# Everything happens in a copy of the tree's package sources, so that the install leaves nothing
# in the source tree (setuptools writes its metadata beside the package).
mkdir "$scratch/src"
cp -r "$source/pyproject.toml" "$source/setup.py" "$source/README.md" "$source/CMakeLists.txt" "$scratch/src/"
mkdir -p "$scratch/src/bindings/python"
cp -r "$source/bindings/python/sorrelwick" "$scratch/src/bindings/python/"

"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-build-isolation --no-index "$scratch/src"

cd "$scratch"
where=$("$scratch/venv/bin/python" -c "import sorrelwick; print(sorrelwick.__file__)")
case "$where" in
  "$scratch/venv/"*) ;;
  *) echo "python-package: sorrelwick was imported from $where, not from the virtual environment" >&2; exit 1 ;;
esac
"$scratch/venv/bin/python" "$source/examples/python/follow_bot.py" >/dev/null
"$scratch/venv/bin/python" -m pytest -q -p no:cacheprovider "$source/tests/python"

# A wheel, built the standard way, installs the same way.
(cd "$scratch/src" && "$scratch/venv/bin/python" -m build --wheel --no-isolation --outdir "$scratch/dist" >/dev/null)
wheel=$(ls "$scratch"/dist/sorrelwick-*.whl)
"$python" -m venv --system-site-packages "$scratch/venv2"
"$scratch/venv2/bin/pip" install --quiet --no-index "$wheel"
"$scratch/venv2/bin/python" -c "import sorrelwick; w = sorrelwick.World.synthetic(); print('wheel:', sorrelwick.__version__)"
