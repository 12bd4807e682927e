#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Python-side throughput over the position-and-motion stream of the C++ `replay/lines` benchmark.

    PYTHONPATH=build/release/bindings/python python3 bench/python/bench_world.py [--cpp build/release/bench/sorrelwick_bench]

The stream is the same messages as bench/replay_bench.cpp builds: 1,000 objects around the
player, then 100,000 lines of position packs with fresh sequences (grounded, a velocity every
fourth) and motion updates alternating two forward commands, two to one. Measured:
- handle_dict: messages per second through World.handle(dict), one call per message, events
  returned as dicts;
- handle_lines: lines per second through World.handle_lines (whole stream, events as JSON Lines
  text, and as dicts);
- the C++ replay of the same stream in the same run (`replay/lines` of sorrelwick_bench, reported
  as python/cpp_replay_lines), the baseline.
The event counts printed beside the figures show that the two streams are the same.
Rates are per CPU second of the process (time.process_time), as Google Benchmark reports the C++
figures: on a shared machine the wall clock also counts waiting for a core. Prints one JSON
object per figure, then a short table; --json FILE also writes them for scripts/bench_report.py.
"""

import argparse
import json
import subprocess
import time

import sorrelwick

OBJECTS = 1_000
LINES = 100_000
PLAYER = "0x50000001"
FIRST = 0x80000000
CELL = 0x7F7F0001


def at(i, step):
    return {"landblock_id": CELL,
            "coords": {"x": float((i + step) % 190) + 0.25, "y": float(i % 170) + 0.5, "z": 12.0},
            "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def guid(i):
    return f"0x{FIRST + i:08X}"


def create(i):
    return {"kind": "ObjectCreate", "guid": guid(i), "position": at(i, 0),
            "public_description": {"name": "Drudge Skulker"}}


def update(n):
    i = n % OBJECTS
    sequence = n // OBJECTS + 1
    if n % 3 == 2:
        state = {"current_style": 0x3D, "forward_command": 0x07 if (n // 3) % 2 == 0 else 0x05,
                 "forward_speed": 1.25}
        # The presence flags: current style (bit 0), forward command (bit 1), forward speed (bit 2).
        state = {"flags": 0x7, **state, "commands": []}
        return {"kind": "UpdateMotion", "movement": {"MovementInvalid": {"state": state}}, "guid": guid(i),
                "movement_sequence": sequence, "server_control_sequence": sequence, "style": 0x3D}
    message = {"kind": "UpdatePosition", "flags": 4, "position": at(i, n // OBJECTS + 1),
               "position_sequence": sequence, "guid": guid(i)}
    if n % 4 == 0:
        message["velocity"] = {"x": 1.5, "y": -0.5, "z": 0.0}
    return message


def setup_lines():
    header = {"format": "sorrelwick-replay", "version": 2}
    seed = {"seed_player": {"guid": PLAYER, "name": "Ann", "position": at(0, 0)}}
    return [header, seed] + [create(i) for i in range(OBJECTS)]


def fresh_world(setup_text):
    world = sorrelwick.World.synthetic()
    world.handle_lines(setup_text, as_text=True)
    return world


def best_of(runs, fn):
    best = None
    for _ in range(runs):
        start = time.process_time()
        result = fn()
        elapsed = time.process_time() - start
        best = elapsed if best is None or elapsed < best else best
    return best, result


def cpp_baseline(exe):
    out = subprocess.run([exe, "--benchmark_filter=^replay/lines$", "--benchmark_format=json",
                          "--benchmark_min_time=0.5"], capture_output=True, text=True, check=True).stdout
    bench = json.loads(out)["benchmarks"][0]
    return bench["items_per_second"], bench.get("events")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpp", help="the sorrelwick_bench executable, for the C++ baseline")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", help="also write the figures here, in Google Benchmark's JSON layout")
    args = parser.parse_args()

    setup = setup_lines()
    setup_text = "".join(json.dumps(line, separators=(",", ":")) + "\n" for line in setup)
    messages = [update(n) for n in range(LINES)]
    stream_text = setup_text + "".join(json.dumps(m, separators=(",", ":")) + "\n" for m in messages)
    total_lines = len(setup) + LINES

    def handle_all():
        world = fresh_world(setup_text)
        handle = world.handle
        start = time.process_time()
        events = 0
        for m in messages:
            events += len(handle(m)[1])
        return time.process_time() - start, events

    dict_times = [handle_all() for _ in range(args.runs)]
    dict_seconds, dict_events = min(dict_times)
    text_seconds, text_out = best_of(args.runs, lambda: sorrelwick.World.synthetic().handle_lines(stream_text,
                                                                                                  as_text=True))
    dicts_seconds, dicts_out = best_of(args.runs, lambda: sorrelwick.World.synthetic().handle_lines(stream_text))
    rows = [
        {"name": "python/handle_dict", "per_second": LINES / dict_seconds, "unit": "messages/s",
         "events": dict_events},
        {"name": "python/handle_lines_text", "per_second": total_lines / text_seconds, "unit": "lines/s",
         "events": text_out.count("\n")},
        {"name": "python/handle_lines_dicts", "per_second": total_lines / dicts_seconds, "unit": "lines/s",
         "events": len(dicts_out)},
    ]
    if args.cpp:
        per_second, events = cpp_baseline(args.cpp)
        rows.append({"name": "python/cpp_replay_lines", "per_second": per_second, "unit": "lines/s",
                     "events": events})
    for row in rows:
        print(json.dumps(row))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"benchmarks": [{"name": r["name"], "run_name": r["name"], "run_type": "iteration",
                                       "items_per_second": r["per_second"], "events": r["events"],
                                       "cpu_time": 1e9 / r["per_second"], "time_unit": "ns"}
                                      for r in rows]}, f, indent=1)
    for row in rows:
        print(f"{row['name']:<30} {row['per_second']:>12,.0f} {row['unit']}  ({row['events']} events)")


if __name__ == "__main__":
    main()
