#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs, under ThreadSanitizer, the test that shares one archive reader and one legacy
# data file between threads looking entries up at once (tsan preset; only the dat library and
# that test are built).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/tests/dat_thread_tests
