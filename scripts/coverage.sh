#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line and branch coverage of libs/dat and libs/protocol by the test suite (GCC --coverage,
# gcovr), in build/coverage: their unit tests, every scenario and the fuzz regression replays.
# Only the two libraries are instrumented (and unoptimised); everything else is the release build.
#   scripts/coverage.sh            summary per file
#   scripts/coverage.sh --html     also build/coverage/html/index.html
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/coverage
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DSORRELWICK_COVERAGE_LIBS="dat;protocol" -DSORRELWICK_BUILD_BENCH=OFF -DSORRELWICK_BUILD_APP=ON \
  -DSORRELWICK_FUZZ_REPLAY=ON >/dev/null
replays=$(sed -n 's/^sorrelwick_fuzzer(\([a-z0-9_]*_fuzz\).*/\1_replay/p' fuzz/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build "$build" --target dat_tests protocol_tests dat_thread_tests sorrelwick cli_tests $replays
find "$build" -name '*.gcda' -delete
"$build/tests/dat_tests" --gtest_brief=1
"$build/tests/protocol_tests" --gtest_brief=1
"$build/tests/dat_thread_tests" --gtest_brief=1
"$build/apps/sorrelwick/sorrelwick" >/dev/null
"$build/tests/cli_tests" --gtest_brief=1
ctest --test-dir "$build" -L fuzz -j2 >/dev/null
args=(--root . --object-directory "$build" --filter 'libs/dat/' --filter 'libs/protocol/'
      --exclude-unreachable-branches --exclude-throw-branches --print-summary)
if [[ "${1:-}" == "--html" ]]; then
  mkdir -p "$build/html"
  args+=(--html-details "$build/html/index.html")
fi
gcovr "${args[@]}" --txt "$build/lines.txt"
gcovr --root . --object-directory "$build" --filter 'libs/dat/' --filter 'libs/protocol/' \
  --exclude-unreachable-branches --exclude-throw-branches --branches --txt "$build/branches.txt"
echo "per file: $build/lines.txt (lines), $build/branches.txt (branches)"
