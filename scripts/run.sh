#!/usr/bin/env bash
# Sets up, builds (release preset) and runs the main job: every named scenario.
# Extra arguments go to the executable, e.g. scripts/run.sh --filter 'archive/*'
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/apps/sorrelwick/sorrelwick "$@"
