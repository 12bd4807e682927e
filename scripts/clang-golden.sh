#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every golden replay session gives, from the Clang build of the libraries, exactly
# the bytes the GCC build is checked against: the event stream is the same whichever compiler
# built the library. Uses the fuzz preset's build (Clang 14, ASan + UBSan), which CI has already
# made for the fuzz targets, so it costs one small program: fuzz/replay_golden.cpp. Then the same
# for snapshots, both ways (fuzz/snapshot_golden.cpp).
#   scripts/clang-golden.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target replay_golden
exe=build/fuzz/fuzz/replay_golden
failed=0
count=0
for input in tests/data/replay/*.input.jsonl; do
  expected=${input%.input.jsonl}.expected.jsonl
  count=$((count + 1))
  if ! "$exe" "$input" | cmp -s - "$expected"; then
    echo "clang-golden: $(basename "$input") differs from $(basename "$expected")"
    "$exe" "$input" | diff "$expected" - | head -20 || true
    failed=$((failed + 1))
  fi
done
echo "clang-golden: $((count - failed)) passed, $failed failed"

# Snapshots: after every line of every golden session, the GCC build (scripts/test.sh made it)
# and the Clang build write the same bytes, and each restores the other's and resumes the
# session exactly.
cmake --build --preset fuzz --target snapshot_golden
cmake --build --preset release --target snapshot_golden
gcc_exe=build/release/fuzz/snapshot_golden
clang_exe=build/fuzz/fuzz/snapshot_golden
snapshots=$(mktemp -d)
trap 'rm -rf "$snapshots"' EXIT
mkdir "$snapshots/gcc" "$snapshots/clang"
"$gcc_exe" write "$snapshots/gcc" tests/data/replay/*.input.jsonl
"$clang_exe" write "$snapshots/clang" tests/data/replay/*.input.jsonl
if ! diff -r "$snapshots/gcc" "$snapshots/clang" >/dev/null; then
  echo "clang-golden: the Clang build's snapshots differ from the GCC build's:"
  diff -rq "$snapshots/gcc" "$snapshots/clang" | head -20 || true
  failed=$((failed + 1))
fi
"$clang_exe" check "$snapshots/gcc" tests/data/replay/*.input.jsonl || failed=$((failed + 1))
"$gcc_exe" check "$snapshots/clang" tests/data/replay/*.input.jsonl || failed=$((failed + 1))
((failed == 0))
