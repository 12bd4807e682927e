#!/usr/bin/env bash
# Line and branch coverage of libs/dat and libs/protocol by their unit tests (GCC --coverage,
# gcovr), in build/coverage. Builds only the two test executables; only the two libraries are
# instrumented (and unoptimised), everything else is the release build.
#   scripts/coverage.sh            summary per file
#   scripts/coverage.sh --html     also build/coverage/html/index.html
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/coverage
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DSORRELWICK_COVERAGE_LIBS="dat;protocol" -DSORRELWICK_BUILD_BENCH=OFF -DSORRELWICK_BUILD_APP=OFF -DSORRELWICK_FUZZ_REPLAY=OFF >/dev/null
cmake --build "$build" --target dat_tests protocol_tests
find "$build" -name '*.gcda' -delete
"$build/tests/dat_tests" --gtest_brief=1
"$build/tests/protocol_tests" --gtest_brief=1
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
