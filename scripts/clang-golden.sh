#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the executable with Clang (release flags, nothing else) and checks that every golden
# replay session gives exactly the bytes the GCC build is checked against: the event stream is
# the same whichever compiler built the library.
#   scripts/clang-golden.sh            build/clang, then compare
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --fuzz   # Clang comes with the fuzzing tools
build=build/clang
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release \
  -DSORRELWICK_BUILD_TESTS=OFF -DSORRELWICK_BUILD_BENCH=OFF -DSORRELWICK_BUILD_APP=ON >/dev/null
cmake --build "$build" --target sorrelwick
failed=0
count=0
for input in tests/data/replay/*.input.jsonl; do
  expected=${input%.input.jsonl}.expected.jsonl
  count=$((count + 1))
  if ! "$build/apps/sorrelwick/sorrelwick" replay --summary "$input" | cmp -s - "$expected"; then
    echo "clang-golden: $(basename "$input") differs from $(basename "$expected")"
    "$build/apps/sorrelwick/sorrelwick" replay --summary "$input" | diff "$expected" - | head -20 || true
    failed=$((failed + 1))
  fi
done
echo "clang-golden: $((count - failed)) passed, $failed failed"
((failed == 0))
