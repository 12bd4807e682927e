#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs the whole test suite (unit tests and one CTest test per scenario).
#   scripts/test.sh          release preset
#   scripts/test.sh asan     the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
if [[ "$preset" == release ]]; then
  cmake --build --preset "$preset" --target docs   # the API reference builds from the headers
fi
ctest --preset "$preset" -j "$(nproc)"
