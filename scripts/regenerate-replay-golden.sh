#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rewrites the expected output of every golden replay session (tests/data/replay) with what the
# given sorrelwick executable prints now. Review the diff before committing it.
#   scripts/regenerate-replay-golden.sh build/release/apps/sorrelwick/sorrelwick
set -euo pipefail
exe=${1:?usage: $0 PATH/TO/sorrelwick}
dir=$(cd "$(dirname "$0")/../tests/data/replay" && pwd)
for input in "$dir"/*.input.jsonl; do
  expected=${input%.input.jsonl}.expected.jsonl
  "$exe" replay --summary "$input" >"$expected"
  echo "regenerated ${expected#"$dir"/} ($(wc -l <"$expected") lines)"
done
