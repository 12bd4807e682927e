#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the benchmark suite with its peer comparisons, and writes BENCHMARKS.md: every
# figure beside the baseline measured in the same run, their ratio and the target.
#   scripts/bench.sh                      the whole suite
#   scripts/bench.sh --quick              shorter runs (one repetition), for a first look
#   BENCH_FILTER='^routing/' scripts/bench.sh   only some benchmarks (the table shows the rest as "-")
# Environment: BUILD_DIR (default build/release), BENCH_OUT (default BENCHMARKS.md), BENCH_RECORDED
# (default bench/recorded.json: the figures of the last run, compared with and then replaced).
#
# The peers (SQLite, Bullet; Zstandard is a dependency anyway) come from Debian packages,
# installed here when missing; the normal build never needs them. The build directory is
# configured with -DSORRELWICK_BENCH_PEERS=ON, which only adds their sources to the suite.
#
# Figures are medians of repetitions run in random interleaved order, so that a baseline and
# its figure see the same machine; on a shared machine compare the ratios, not absolute times.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build/release}"
out_md="${BENCH_OUT:-BENCHMARKS.md}"
repetitions=3
min_time=0.5
if [[ "${1:-}" == "--quick" ]]; then
  repetitions=1
  min_time=0.2
fi

peers=(libsqlite3-dev libbullet-dev zstd)
missing=()
for p in "${peers[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  echo "bench: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

scripts/setup.sh
cmake --preset release -B "$build_dir" -DSORRELWICK_BENCH_PEERS=ON >/dev/null
cmake --build "$build_dir" --target sorrelwick_bench -j "$(nproc)"

json="$build_dir/bench/results.json"
args=(--benchmark_out="$json" --benchmark_out_format=json
      --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions"
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true)
if [[ -n "${BENCH_FILTER:-}" ]]; then args+=(--benchmark_filter="$BENCH_FILTER"); fi
"$build_dir/bench/sorrelwick_bench" "${args[@]}"

# The Python side, with the C++ replay of the same stream measured again in its own run.
rm -f "$build_dir/bench/python.json" "$build_dir/bench/frames.json"
if [[ -d "$build_dir/bindings/python/sorrelwick" ]]; then
  python=/usr/bin/python3
  [[ -x "$python" ]] || python=python3
  cmake --build "$build_dir" --target sorrelwick_python
  PYTHONPATH="$build_dir/bindings/python" "$python" bench/python/bench_world.py \
    --cpp "$build_dir/bench/sorrelwick_bench" --json "$build_dir/bench/python.json"
  # Sessions as frames: events_frame against the executable's replay of the same file, and
  # dask_events on local clusters of 1 and 2 worker processes.
  cmake --build "$build_dir" --target sorrelwick
  PYTHONPATH="$build_dir/bindings/python" "$python" bench/python/bench_frames.py \
    --exe "$build_dir/apps/sorrelwick/sorrelwick" --json "$build_dir/bench/frames.json"
fi

# The session viewer's page at scale (Debian's Chromium, headless).
cmake --build "$build_dir" --target sorrelwick
/usr/bin/python3 bench/view_scale.py "$build_dir/apps/sorrelwick/sorrelwick" --markdown "$build_dir/bench/view.md"
# Serving a session live with no page open, beside `replay` of the same file.
/usr/bin/python3 bench/view_live_cost.py "$build_dir/apps/sorrelwick/sorrelwick" --markdown "$build_dir/bench/live.md"

python3 scripts/bench_report.py "$json" "$build_dir/bench/sorrelwick_bench" bench/notes.md \
  --recorded "${BENCH_RECORDED:-bench/recorded.json}" > "$out_md"
{ echo; cat "$build_dir/bench/view.md"; echo; cat "$build_dir/bench/live.md"; } >> "$out_md"
echo "bench: wrote $out_md"
