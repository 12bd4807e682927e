#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build tree into a scratch prefix and uses it as someone else would: a host program
# built through the CMake package and through pkg-config, the installed executable's version,
# its manual pages and its bash completion. Then the libraries alone are configured and built
# again as shared libraries (SHARED_BUILD_DIR, kept between runs when given), installed into a
# second prefix, and a host linked against them through sorrelwick::sorrelwick and pkg-config
# must run; their sonames and exported symbols are checked. The hosts and the shared libraries
# are built without optimisation: this checks that they compile, link and run, and a few seconds
# matter more than their speed.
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

# Through pkg-config, with nothing but the installed prefix. The flags carry the contraction rule
# the headers' inline float maths needs (see the host guide's determinism section).
build_with_pkg_config() {
  local prefix=$1 out=$2 pc_dir pc_version
  pc_dir=$(dirname "$(find "$prefix" -name sorrelwick.pc)")
  pc_version=$(PKG_CONFIG_PATH=$pc_dir pkg-config --modversion sorrelwick)
  [[ "$pc_version" == "$version" ]] || { echo "install: sorrelwick.pc says version $pc_version, expected $version" >&2; exit 1; }
  local cflags
  cflags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags sorrelwick)
  [[ " $cflags " == *" -ffp-contract=off "* ]] || { echo "install: sorrelwick.pc's Cflags lack -ffp-contract=off: $cflags" >&2; exit 1; }
  # shellcheck disable=SC2046
  c++ -std=c++20 "$host_source" -o "$out" $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs sorrelwick)
}
build_with_pkg_config "$prefix" "$scratch/host-pc"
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

# The libraries alone as shared libraries, into a prefix of their own: unoptimised and as a unity
# build, which compiles them in about half the time and exports the same symbols. Each step is
# quiet unless it fails.
quiet() {
  local out
  if ! out=$("$@" 2>&1); then
    echo "install: $* failed:" >&2
    tail -n 40 <<<"$out" >&2
    return 1
  fi
}
shared_build=${SHARED_BUILD_DIR:-$scratch/shared-build}
shared_prefix=$scratch/shared-prefix
quiet cmake -S "$source" -B "$shared_build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_SHARED_LIBS=ON -DCMAKE_UNITY_BUILD=ON \
  -DSORRELWICK_BUILD_APP=OFF -DSORRELWICK_BUILD_TESTS=OFF -DSORRELWICK_BUILD_BENCH=OFF \
  -DSORRELWICK_BUILD_PYTHON=OFF -DSORRELWICK_FUZZ_REPLAY=OFF -DSORRELWICK_INSTALL=ON
quiet cmake --build "$shared_build"
quiet cmake --install "$shared_build" --prefix "$shared_prefix"
libdir=$(dirname "$(find "$shared_prefix" -name 'libsorrelwick_world.so*' | head -n 1)")
abi=${version%.*}  # 0.1.0 -> 0.1: a minor release may change the interface until 1.0
for lib in common protocol dat content world replay; do
  file="$libdir/libsorrelwick_$lib.so.$version"
  [[ -f "$file" && -L "$libdir/libsorrelwick_$lib.so" ]] || { echo "install: no shared libsorrelwick_$lib.so.$version with its link in $libdir" >&2; exit 1; }
  soname=$(readelf -d "$file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ "$soname" == "libsorrelwick_$lib.so.$abi" ]] || { echo "install: $file has soname '$soname', expected libsorrelwick_$lib.so.$abi" >&2; exit 1; }
  # Exported: the project's namespace only (10sorrelwick in a mangled name), never a library's
  # internal detail namespace nor the instantiations of fmt, spdlog or abseil it carries.
  exported=$(nm -D --defined-only "$file" | awk '{print $3}')
  [[ -n "$exported" ]] || { echo "install: $file exports nothing" >&2; exit 1; }
  foreign=$(grep -v '10sorrelwick' <<<"$exported" || true)
  internal=$(grep -E '10sorrelwick(3dat|6replay)6detail' <<<"$exported" || true)
  if [[ -n "$foreign$internal" ]]; then
    echo "install: $file exports symbols outside its interface:" >&2
    { [[ -n "$foreign" ]] && echo "$foreign"; [[ -n "$internal" ]] && echo "$internal"; } | head -n 10 | c++filt >&2
    exit 1
  fi
  # Nor is anything of the interface left out: a function of the namespace that is local must be
  # file-local anyway (an anonymous namespace, one taking a lambda's type, a compiler's clone) or
  # an internal hidden on purpose.
  hidden=$(nm --defined-only "$file" | awk '$2 == "t" {print $3}' | grep -E '^_ZN[KRO]*10sorrelwick' |
    grep -vE '_GLOBAL__N|10sorrelwick(3dat|6replay)6detail|Ul|[.]|10LineParser4Impl' || true)
  if [[ -n "$hidden" ]]; then
    echo "install: $file hides functions of its interface (see cmake/exports.map):" >&2
    head -n 10 <<<"$hidden" | c++filt >&2
    exit 1
  fi
done
quiet cmake -S "$source/tests/install/consumer" -B "$scratch/shared-consumer" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_PREFIX_PATH="$shared_prefix" -DEXPECTED_VERSION="$version" -DHOST_SOURCE="$host_source" \
  -DLINK=sorrelwick::sorrelwick
quiet cmake --build "$scratch/shared-consumer"
build_with_pkg_config "$shared_prefix" "$scratch/host-pc-shared"
for host in "$scratch/shared-consumer/host" "$scratch/host-pc-shared"; do
  # The host must load the installed shared library, not link a copy of it.
  resolved=$(LD_LIBRARY_PATH=$libdir ldd "$host" | awk '$1 == "libsorrelwick_world.so.'"$abi"'" {print $3}')
  [[ "$resolved" == "$libdir/libsorrelwick_world.so.$abi" ]] ||
    { echo "install: $host does not load $libdir/libsorrelwick_world.so.$abi (got '$resolved')" >&2; exit 1; }
  LD_LIBRARY_PATH=$libdir check_host "shared libraries ($(basename "$host"))" "$host"
done
echo "install: package $version builds a host through CMake (the libraries and sorrelwick::sorrelwick), pkg-config and shared libraries; man pages, completion and docs in place"
