#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build tree into a scratch prefix and uses it as someone else would: a host program
# built through the CMake package and through pkg-config, the installed executable's version,
# its manual pages and its bash completion. The host is built without optimisation: this checks
# that it compiles and links, and a few seconds matter more than its speed.
#   install_check.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

# The example host prints one line per step; its last line shows the whole world at work.
host_source=$source/examples/host_example.cpp
expected_last="tick: RuntimeBodyRemoved EntityDespawned"
check_host() {
  local how=$1 exe=$2 last
  last=$("$exe" | tail -n 1)
  if [[ "$last" != "$expected_last" ]]; then
    echo "install: the host built with $how printed '$last', expected '$expected_last'" >&2
    exit 1
  fi
}

# Through CMake: find_package(Sorrelwick VERSION EXACT).
cmake -S "$source/tests/install/consumer" -B "$scratch/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_PREFIX_PATH="$prefix" -DEXPECTED_VERSION="$version" -DHOST_SOURCE="$host_source" >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
check_host "find_package" "$scratch/cmake-build/host"

# Through pkg-config, with nothing but the installed prefix.
pc_dir=$(dirname "$(find "$prefix" -name sorrelwick.pc)")
export PKG_CONFIG_PATH=$pc_dir
pc_version=$(pkg-config --modversion sorrelwick)
[[ "$pc_version" == "$version" ]] || { echo "install: sorrelwick.pc says version $pc_version, expected $version" >&2; exit 1; }
# shellcheck disable=SC2046
c++ -std=c++20 "$host_source" -o "$scratch/host-pc" $(pkg-config --cflags --libs sorrelwick)
check_host "pkg-config" "$scratch/host-pc"

# The installed executable, its manual pages and its completion.
reported=$("$prefix/bin/sorrelwick" --version)
[[ "$reported" == "sorrelwick $version" ]] || { echo "install: --version printed '$reported'" >&2; exit 1; }
if [[ -n "${EXPECT_MAN_PAGES:-}" ]]; then
  chmod 755 "$scratch"  # man may read the pages as its own user
  for page in sorrelwick sorrelwick-dat-list sorrelwick-archive-extract sorrelwick-sky sorrelwick-replay sorrelwick-snapshot; do
    # Rendered as plain text (backspace overstrikes removed): the NAME line, the usage and the
    # EXAMPLES section with a command of the page's own.
    text=$(MANPATH="$prefix/share/man" MANWIDTH=100 man "$page" 2>&1 | sed 's/.\x08//g') || true
    usage="${page//-/ }"
    if ! grep -q "^ *$page - " <<<"$text" || ! grep -q "$usage" <<<"$text" ||
      ! sed -n '/^EXAMPLES/,$p' <<<"$text" | grep -q "^ *$usage"; then
      echo "install: man $page does not render its name, usage and examples:" >&2
      head -n 20 <<<"$text" >&2
      exit 1
    fi
  done
fi
completion=$prefix/share/bash-completion/completions/sorrelwick
words=$(bash -c 'source "$1"; COMP_WORDS=(sorrelwick dat ""); COMP_CWORD=2; _sorrelwick; echo "${COMPREPLY[*]}"' _ "$completion")
[[ "$words" == "list extract" ]] || { echo "install: completion of 'sorrelwick dat ' gave '$words'" >&2; exit 1; }
for doc in README.md CHANGELOG.md LICENSE replay-format.md; do
  [[ -f "$prefix/share/doc/sorrelwick/$doc" ]] || { echo "install: share/doc/sorrelwick/$doc is missing" >&2; exit 1; }
done
# The Python package, imported from the prefix's site-packages with the source tree out of reach.
if [[ -n "${PYTHON_SITE_DIR:-}" ]]; then
  site="$prefix/$PYTHON_SITE_DIR"
  [[ -f "$site/sorrelwick/__init__.pyi" && -f "$site/sorrelwick/py.typed" ]] ||
    { echo "install: the Python package is not in $site" >&2; exit 1; }
  got=$(cd "$scratch" && PYTHONPATH="$site" "${PYTHON:-python3}" -c \
    'import sorrelwick; print(sorrelwick.__version__, sorrelwick.__file__.startswith("'"$site"'"))')
  [[ "$got" == "$version True" ]] || { echo "install: the installed Python package printed '$got'" >&2; exit 1; }
fi
echo "install: package $version builds a host through CMake and pkg-config; man pages, completion and docs in place"
