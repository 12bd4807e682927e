#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every golden replay session gives, from the Clang build of the libraries, exactly
# the bytes the GCC build is checked against: the event stream is the same whichever compiler
# built the library. Uses the fuzz preset's build (Clang 14, ASan + UBSan), which CI has already
# made for the fuzz targets, so it costs one small program: fuzz/replay_golden.cpp.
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
((failed == 0))
