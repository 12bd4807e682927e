#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds (release preset) and runs the main job: every named scenario. Only the
# executable and what it links are built; scripts/test.sh builds the rest.
# Extra arguments go to the executable, e.g. scripts/run.sh --filter 'archive/*'
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target sorrelwick
exec build/release/apps/sorrelwick/sorrelwick "$@"
