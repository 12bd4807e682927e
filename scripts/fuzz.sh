#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (fuzz preset: Clang 14, ASan + UBSan) and runs each one for a
# bounded time over a scratch copy of its seeds and regression inputs, one per core at a time. Fails on the first target
# that crashes, leaks, times out or breaks an invariant; the input that did it is left in
# build/fuzz/findings/<target>/.
#   scripts/fuzz.sh            every target for 20 seconds
#   scripts/fuzz.sh 120        every target for 120 seconds
#   scripts/fuzz.sh 60 region_roundtrip_fuzz     only the targets named
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true
scripts/setup.sh --fuzz
cmake --preset fuzz >/dev/null

if (($# > 0)); then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^sorrelwick_fuzzer(\([a-z0-9_]*_fuzz\).*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build --preset fuzz --target "${targets[@]}"

scratch=build/fuzz/corpus-run
findings=build/fuzz/findings
# One target per core at a time (at most four): each still runs for the whole time given, and on a
# two-core machine the run takes half as long as one target after another.
parallel=$(nproc)
((parallel > 4)) && parallel=4
((parallel < 1)) && parallel=1

run_target() {
  local target=$1 inputs="${1%_fuzz}"
  # -rss_limit_mb and -timeout catch runaway allocations and walks; stats go to the log.
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target/" "$scratch/$inputs" \
    >"$findings/$target.log" 2>&1
}

report() {
  local target=$1 code=$2
  if ((code != 0)); then
    tail -n 60 "$findings/$target.log"
    echo "fuzz: $target failed; inputs in $findings/$target/"
    return 1
  fi
  echo "fuzz: $target for ${seconds}s"
  grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$findings/$target.log" || true
}

for target in "${targets[@]}"; do
  inputs="${target%_fuzz}"
  rm -rf "${scratch:?}/$inputs" "${findings:?}/$target"
  mkdir -p "$scratch/$inputs" "$findings/$target"
  for dir in "fuzz/corpus/$inputs" "fuzz/regressions/$inputs"; do
    if [[ -d "$dir" ]]; then cp -r "$dir/." "$scratch/$inputs/"; fi
  done
done

failed=0
for ((i = 0; i < ${#targets[@]}; i += parallel)); do
  batch=("${targets[@]:i:parallel}")
  pids=()
  for target in "${batch[@]}"; do
    run_target "$target" &
    pids+=($!)
  done
  for j in "${!batch[@]}"; do
    code=0
    wait "${pids[j]}" || code=$?
    report "${batch[j]}" "$code" || failed=1
  done
  ((failed == 0)) || exit 1
done
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a finding"
