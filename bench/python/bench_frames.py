#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Sessions as frames: events_frame against `sorrelwick replay`, and dask_events on 1 and 2 workers.

    PYTHONPATH=build/release/bindings/python python3 bench/python/bench_frames.py \\
        --exe build/release/apps/sorrelwick/sorrelwick [--json build/release/bench/frames.json]

The session is written once to a scratch folder: 2,000 creatures around the player, then
position packs, health updates and motion updates for them in turn, a clock line and a tick every
1,000 lines, and every tenth creature deleted on the way (so the sweeps remove objects).
Measured:
- python/cpp_replay_file: rows (event lines) per second of `sorrelwick replay FILE`, its output
  to /dev/null, by the child's CPU time: the baseline;
- python/events_frame: rows per second of sorrelwick.events_frame(FILE), the DataFrame built,
  by this process's CPU time; python/events_frame_no_payload: the same without the payload column;
- dask/events_16/workers:1 and workers:2: rows per second of dask_events over 16 such sessions
  (half the length each), reduced to the count per session and kind, on a
  distributed.LocalCluster of 1 and of 2 worker processes (one thread each), by the wall clock
  (the work is in other processes), best of --runs; dask/events_16_kind_only: the same with
  columns=["kind"], the one column the count needs.
Prints one JSON object per figure, then a short table; --json FILE writes them in Google
Benchmark's layout for scripts/bench_report.py.
"""

import argparse
import json
import os
import pathlib
import resource
import subprocess
import tempfile
import time

import sorrelwick

CREATURES = 2_000
CELL = 0x7F7F0001
PLAYER = "0x50000001"
FIRST = 0x80000000


def at(i, step):
    return {"landblock_id": CELL, "coords": {"x": float((i + step) % 190) + 0.25, "y": float(i % 170) + 0.5,
                                             "z": 12.0},
            "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def guid(i):
    return f"0x{FIRST + i:08X}"


def session_lines(lines):
    yield {"format": "sorrelwick-replay", "version": 2}
    yield {"seed_player": {"guid": PLAYER, "name": "Ann", "position": at(0, 0)}}
    yield {"clock": 100.0}
    for i in range(CREATURES):
        yield {"kind": "ObjectCreate", "guid": guid(i), "item_type": 16, "position": at(i, 0),
               "public_description": {"name": f"Drudge {i % 7}"}}
    for n in range(lines):
        i = n % CREATURES
        sequence = n // CREATURES + 1
        if n % 1000 == 999:
            yield {"clock": 100.0 + n / 100.0}
            yield {"tick": None}
        elif n % 50 == 7 and i % 10 == 0:
            yield {"kind": "ObjectDelete", "guid": guid(i)}
        elif n % 3 == 0:
            yield {"kind": "UpdateHealth", "recipient": PLAYER, "guid": guid(i),
                   "health_fraction": (n % 100) / 100.0}
        elif n % 3 == 1:
            yield {"kind": "UpdatePosition", "flags": 4, "position": at(i, sequence), "position_sequence": sequence,
                   "guid": guid(i)}
        else:
            state = {"flags": 0x7, "current_style": 0x3D, "forward_command": 0x07 if n % 2 else 0x05,
                     "forward_speed": 1.25, "commands": []}
            yield {"kind": "UpdateMotion", "movement": {"MovementInvalid": {"state": state}}, "guid": guid(i),
                   "movement_sequence": sequence, "server_control_sequence": sequence, "style": 0x3D}


def write_session(path, lines):
    with open(path, "w") as f:
        for line in session_lines(lines):
            f.write(json.dumps(line, separators=(",", ":")) + "\n")


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def cpp_replay(exe, path, runs):
    best, rows = None, None
    for _ in range(runs):
        before = child_cpu()
        out = subprocess.run([exe, "replay", str(path)], stdout=subprocess.PIPE, check=True).stdout
        elapsed = child_cpu() - before
        rows = out.count(b"\n")
        best = elapsed if best is None else min(best, elapsed)
    return rows / best, rows


def frame_rate(path, runs, **options):
    best, rows = None, None
    for _ in range(runs):
        start = time.process_time()
        frame = sorrelwick.events_frame(path, **options)
        elapsed = time.process_time() - start
        rows = len(frame)
        best = elapsed if best is None else min(best, elapsed)
    return rows / best, rows


def warm_up(path):
    return len(sorrelwick.events_frame(path, kinds=["EntitySpawned"]))


def dask_rate(paths, workers, runs, **options):
    import distributed

    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        # Every worker imports pandas and the package and makes one frame before the clock starts.
        client.run(warm_up, paths[0])
        best, rows = None, None
        for run in range(runs):
            # The sessions in another order each run, so that the graph's keys differ: the same keys
            # would let the cluster answer from the last run's results still held in memory.
            order = paths[run:] + paths[:run]
            counts = sorrelwick.dask_events(order, **options).groupby(["session", "kind"], observed=True).size()
            start = time.perf_counter()
            rows = int(client.compute(counts).result().sum())
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
    return rows / best, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the sorrelwick executable, for the baseline")
    parser.add_argument("--lines", type=int, default=200_000, help="lines of the single session")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", help="also write the figures here, in Google Benchmark's JSON layout")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="sorrelwick-frames-") as scratch:
        big = pathlib.Path(scratch) / "session.jsonl"
        write_session(big, args.lines)
        small = pathlib.Path(scratch) / "small.jsonl"
        write_session(small, args.lines // 2)
        paths = []
        for k in range(16):  # sixteen sessions, each its own file as a recorder would leave them
            p = pathlib.Path(scratch) / f"session-{k:02}.jsonl"
            os.link(small, p)
            paths.append(str(p))

        rows = []
        per_second, count = cpp_replay(args.exe, big, args.runs)
        rows.append({"name": "python/cpp_replay_file", "per_second": per_second, "rows": count})
        per_second, count = frame_rate(big, args.runs)
        rows.append({"name": "python/events_frame", "per_second": per_second, "rows": count})
        columns = [c for c in sorrelwick.analysis.EVENT_COLUMNS if c != "payload"]
        per_second, count = frame_rate(big, args.runs, columns=columns)
        rows.append({"name": "python/events_frame_no_payload", "per_second": per_second, "rows": count})
        for name, options in (("events_16", {}), ("events_16_kind_only", {"columns": ["kind"]})):
            for workers in (1, 2):
                per_second, count = dask_rate(paths, workers, args.runs, **options)
                rows.append({"name": f"dask/{name}/workers:{workers}", "per_second": per_second, "rows": count})

    for row in rows:
        print(json.dumps(row))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"benchmarks": [{"name": r["name"], "run_name": r["name"], "run_type": "iteration",
                                       "items_per_second": r["per_second"], "rows": r["rows"],
                                       "cpu_time": 1e9 / r["per_second"], "time_unit": "ns"}
                                      for r in rows]}, f, indent=1)
    for row in rows:
        print(f"{row['name']:<32} {row['per_second']:>12,.0f} rows/s  ({row['rows']} rows)")


if __name__ == "__main__":
    main()
