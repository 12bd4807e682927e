#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the benchmark suite's JSON output into BENCHMARKS.md.

Usage: bench_report.py results.json path/to/sorrelwick_bench [notes.md] [--recorded FILE] > BENCHMARKS.md

notes.md, when given, is appended: what bounds the figures that miss their targets.

--recorded FILE: the figures of the last recorded run (a JSON object, one value per row, keyed
"figure metric"). A figure more than 20% worse than its recorded value is marked in the table
("fell N%"), an allocation count only when it also grew by 0.01 per item or more; then FILE is
rewritten with this run's figures, so the next run compares with this one. Rows this run did not
measure keep their recorded value.

Each row pairs a figure with the baseline measured in the same run. The ratio is always "how
many times better than the baseline": throughput over the baseline's throughput (for timings,
the baseline's time over ours); for heap bytes, the baseline's bytes over ours.
"""

import argparse
import json
import os
import re
import sys
import tempfile

# (figure, baseline, metric, unit, target, what the figure is)
# metric: a counter of the run ("items_per_second", "bytes_per_second", a user counter) or
# "time" (CPU time per iteration, in ns). Rates are per CPU second as well (Google Benchmark's
# default): on a shared machine the process's own CPU time is what the code costs, while wall
# time also counts the time spent waiting for a core.
# target: None, or (kind, value): "ratio>=" against the ratio, "min" / "max" against our value.
ROWS = [
    ("archive/lookup", "archive/lookup/sqlite_blob", "items_per_second", "lookups/s", ("ratio>=", 2.0),
     "random lookup of 10,000 entries (0.5-8 KiB, Zstandard), warm cache, vs SQLite blob reads"),
    ("archive/lookup", "archive/lookup/zstd_decompress_dctx_floor", "items_per_second", "lookups/s", None,
     "the same lookups vs decompressing the same frames from memory alone"),
    ("archive/lookup_in_memory", "archive/lookup/zstd_decompress_dctx_floor", "items_per_second", "lookups/s", None,
     "lookups over an archive held in memory vs decompression alone"),
    ("archive/lookup_fast", "archive/lookup/sqlite_blob", "items_per_second", "lookups/s", ("ratio>=", 1.05),
     "the same lookups, file-backed, index read into memory at opening, into a reused buffer, vs SQLite"),
    ("archive/lookup_fast", "archive/lookup/zstd_decompress_dctx_floor", "items_per_second", "lookups/s",
     ("ratio>=", 1 / 1.1), "the same fast lookups vs decompressing the same frames from memory alone"),
    ("archive/lookup_fast/real_time/threads:2", "archive/lookup_fast/real_time/threads:1", "items_per_second",
     "lookups/s", ("ratio>=", 1.8), "fast lookups/s of 2 threads sharing one reader vs 1 thread"),
    ("archive/lookup_whole_file", "archive/lookup/sqlite_blob", "items_per_second", "lookups/s", ("ratio>=", 1.05),
     "the same lookups, the whole file read into memory at opening, into a reused buffer, vs SQLite"),
    ("archive/lookup_whole_file", "archive/lookup/zstd_decompress_dctx_floor", "items_per_second", "lookups/s",
     ("ratio>=", 1 / 1.1), "the same whole-file lookups vs decompressing the same frames from memory alone"),
    ("archive/lookup_whole_file/real_time/threads:2", "archive/lookup_whole_file/real_time/threads:1",
     "items_per_second", "lookups/s", ("ratio>=", 1.8), "whole-file lookups/s of 2 threads sharing one reader vs 1"),
    ("archive/build", "archive/build/zstd_compress_floor", "bytes_per_second", "B/s", ("ratio>=", 0.95),
     "building the archive file vs compressing the payloads alone into the same frames (level 3, checksum)"),
    ("archive/build_stream", "archive/build/zstd_compress_floor", "bytes_per_second", "B/s", None,
     "the same archive through the streaming writer (each payload written as it is added) vs the same floor"),
    ("lrs/decompress", "lrs/decompress/memcpy_floor", "bytes_per_second", "B/s", ("min", 1e9),
     "legacy LZ decompression, bytes of output, vs memcpy of the same output"),
    ("spatial/sweep_boxes", "spatial/sweep_boxes/bullet", "items_per_second", "sweeps/s", ("ratio>=", 3.0),
     "sphere (r 0.4) sweep against 2,000 building boxes vs Bullet convexSweepTest"),
    ("spatial/sweep_boxes/gather_then_sweep", "spatial/sweep_boxes/bullet", "items_per_second", "sweeps/s", None,
     "the same sweeps with the boxes first gathered into a list (as the physics step does) vs Bullet"),
    ("spatial/sweep_mesh", "spatial/sweep_mesh/bullet", "items_per_second", "sweeps/s", ("ratio>=", 1.0),
     "sphere (r 0.4) sweep against a 212-triangle cell mesh vs Bullet (btBvhTriangleMeshShape)"),
    ("routing/position", "routing/position/flat_hash_map_floor", "items_per_second", "msg/s", ("min", 2e6),
     "handle_message, position packs, vs as many flat_hash_map find-and-assign"),
    ("routing/position", None, "allocs_per_msg", "allocs", ("max", 2.0), "heap allocations per position message"),
    ("routing/motion", "routing/motion/flat_hash_map_floor", "items_per_second", "msg/s", ("min", 2e6),
     "handle_message, motion updates, vs as many flat_hash_map find-and-assign"),
    ("routing/motion", None, "allocs_per_msg", "allocs", ("max", 2.0), "heap allocations per motion message"),
    ("routing/mixed", "routing/mixed/flat_hash_map_floor", "items_per_second", "msg/s", ("min", 2e6),
     "handle_message, mixed stream with a tick every 1,000, vs the floor"),
    ("routing/mixed", None, "allocs_per_msg", "allocs", ("max", 1.0),
     "heap allocations per message of the mixed stream (creates included)"),
    ("routing/position", "routing/position/direct_apply", "items_per_second", "msg/s", ("ratio>=", 0.95),
     "position packs through routing vs applied straight to the world"),
    ("routing/kept_event_list", "routing/kept_event_list/fresh_list", "items_per_second", "msg/s", ("ratio>=", 0.5),
     "10,000 game events into one list kept across the calls vs each into an empty list"),
    ("routing/kept_event_list", "routing/kept_event_list/whole_list_walk", "items_per_second", "msg/s", None,
     "the same kept list vs filling in spell names over the whole list after every call"),
    ("world/tick", "world/tick/nearby_set_visibility", "time", "time", ("max", 1e6),
     "tick over 10,000 entities vs its visibility pass done the plain way"),
    ("world/heap_per_entity", "world/heap_per_entity", "world_bytes_per_object", "B", ("max", 640.0),
     "heap bytes per stored entity (30 properties), whole world; baseline: the entities in a vector"),
    ("sky/evaluate", "sky/evaluate/object_list_floor", "time", "time", ("max", 1000.0),
     "sky evaluation (7 objects) vs building the same result list alone"),
    ("sky/evaluate_new_date", "sky/evaluate/object_list_floor", "time", "time", None,
     "sky evaluation with a new date each call"),
    ("replay/lines", "replay/lines/parse_only", "items_per_second", "lines/s", ("min", 1e6),
     "replay of 100k position and motion lines, events written, vs parsing the same lines alone"),
    ("replay/lines", "replay/lines/handle_decoded", "items_per_second", "lines/s", None,
     "the same replay vs handle_message on the messages decoded beforehand"),
    ("world/add_remove", "world/add_remove/bare_map", "items_per_second", "ops/s", None,
     "adding and removing an entity vs a bare hash map"),
    ("world/find_contents", "world/find_contents/full_scan", "time", "time", None,
     "a container's contents through the holder index vs a full scan"),
    ("spatial/solve_500", "spatial/solve_500/linear_scan", "time", "time", None,
     "one physics step of 500 bodies vs unindexed box gathering"),
    ("spatial/sweep_near_pose", "spatial/sweep_near_pose/linear_scan", "time", "time", None,
     "one long sweep with indexed vs unindexed box gathering"),
    ("properties/apply", "properties/apply/std_map", "items_per_second", "ops/s", None,
     "property update vs the same store on std::map"),
    ("properties/read_30", "properties/read_30/std_map", "items_per_second", "reads/s", None,
     "30 property reads vs std::map"),
    ("properties/build_30", "properties/build_30/std_map", "time", "time", None,
     "building a 30-property store vs std::map"),
    ("properties/build_30", "properties/build_30/std_map", "heap_bytes", "B", None,
     "heap bytes of a 30-property store vs std::map"),
    ("properties/copy_30", "properties/copy_30/std_map", "time", "time", None, "copying a 30-property store vs std::map"),
    ("entity/build", "entity/build/copy_description", "time", "time", ("max", 200.0),
     "building an entity from a description vs copying the description"),
    ("farm/world_heap", None, "world_500_bytes", "B", None,
     "heap of one more world with 500 objects of 30 properties, the tables shared"),
    ("farm/world_heap", None, "empty_world_bytes", "B", None, "heap of one more empty world"),
    ("farm/world_heap", None, "worlds_500_per_gib", "worlds", ("min", 3000.0),
     "worlds of 500 objects (30 properties each) in 1 GiB of heap"),
    ("farm/messages/real_time/threads:2", "farm/messages/real_time/threads:1", "items_per_second", "msg/s",
     ("ratio>=", 1.8), "messages/s of 2 threads each driving its own 8 worlds vs 1 thread"),
    ("store/handle/objects:1000", "store/handle/flat_hash_map_floor/objects:1000", "items_per_second", "msg/s", None,
     "position, motion and vector messages over 1,000 stored objects vs a hash-map find and write per message"),
    ("store/handle/objects:10000", "store/handle/flat_hash_map_floor/objects:10000", "items_per_second", "msg/s", None,
     "position, motion and vector messages over 10,000 stored objects vs a hash-map find and write per message"),
    ("store/handle/objects:100000", "store/handle/flat_hash_map_floor/objects:100000", "items_per_second", "msg/s", None,
     "position, motion and vector messages over 100,000 stored objects vs a hash-map find and write per message"),
    ("store/handle/objects:300000", "store/handle/flat_hash_map_floor/objects:300000", "items_per_second", "msg/s", None,
     "position, motion and vector messages over 300,000 stored objects vs a hash-map find and write per message"),
    ("store/handle/objects:100000", "store/handle/objects:1000", "items_per_second", "msg/s", ("ratio>=", 0.5),
     "a message at 100,000 stored objects vs at 1,000 (at most twice the cost)"),
    ("store/tick/objects:1000", None, "items_per_second", "objects/s", None, "the liveness tick over 1,000 objects, per object"),
    ("store/tick/objects:10000", None, "items_per_second", "objects/s", None, "the liveness tick over 10,000 objects, per object"),
    ("store/tick/objects:100000", None, "items_per_second", "objects/s", None, "the liveness tick over 100,000 objects, per object"),
    ("store/tick/objects:300000", None, "items_per_second", "objects/s", None, "the liveness tick over 300,000 objects, per object"),
    ("store/tick/objects:300000", "store/tick/objects:10000", "items_per_second", "objects/s", ("ratio>=", 0.4),
     "the tick per object at 300,000 objects vs at 10,000 (at most 2.5 times the cost)"),
    ("farm/messages/worlds:64/real_time", "farm/messages/worlds:8/real_time", "items_per_second", "msg/s", None,
     "messages/s of one thread driving 64 worlds of 500 objects vs driving 8"),
    ("farm/messages/worlds:200/real_time", "farm/messages/worlds:8/real_time", "items_per_second", "msg/s", None,
     "messages/s of one thread driving 200 worlds of 500 objects vs driving 8"),
    ("farm/messages/worlds:600/real_time", "farm/messages/worlds:8/real_time", "items_per_second", "msg/s", ("ratio>=", 0.6),
     "messages/s of one thread driving 600 worlds of 500 objects vs driving 8"),
    ("snapshot/save", "snapshot/save/zstd_compress_floor", "time", "time", ("max", 20e6),
     "saving a world of 10,000 objects (created by ObjectCreate, 32 properties each) vs compressing its payload alone"),
    ("snapshot/save", None, "bytes_per_entity", "B", ("max", 200.0),
     "snapshot bytes (header and compressed frame) per stored entity, that world"),
    ("snapshot/save", None, "payload_bytes_per_entity", "B", None,
     "payload bytes (the records before compression) per stored entity, that world"),
    ("snapshot/restore", "snapshot/restore/zstd_decompress_floor", "time", "time", ("max", 20e6),
     "restoring that world over the synthetic tables vs decompressing its frame alone"),
    ("snapshot/encode", "snapshot/encode/memcpy_floor", "bytes_per_second", "B/s", ("min", 1e9),
     "encoding that world's records (payload bytes, before compression) vs memcpy of the same bytes"),
    ("snapshot/decode", "snapshot/decode/memcpy_floor", "bytes_per_second", "B/s", ("min", 1e9),
     "decoding those records into a fresh world vs memcpy of the same bytes"),
    ("snapshot/replay_from", "snapshot/replay_from/tail_only", "time", "time", ("ratio>=", 1 / 1.1),
     "replay --from line 500,000 of a 1,000,000-line session (restore, lines 1 to N digested, the rest applied) "
     "vs the same tail alone on the restored world"),
    ("snapshot/replay_from", "snapshot/replay_from/from_start", "time", "time", None,
     "the same resume vs replaying the whole session from its first line"),
    ("python/handle_dict", "python/cpp_replay_lines", "items_per_second", "msg/s", ("min", 1.5e5),
     "World.handle(dict) from Python, one message a call, events back as dicts, vs the C++ replay"),
    ("python/handle_lines_text", "python/cpp_replay_lines", "items_per_second", "lines/s", ("ratio>=", 1 / 1.5),
     "World.handle_lines from Python on the replay/lines stream, events as JSON Lines text, vs the C++ replay"),
    ("python/handle_lines_dicts", "python/cpp_replay_lines", "items_per_second", "lines/s", None,
     "the same with the events returned as dicts"),
    ("python/events_frame", "python/cpp_replay_file", "items_per_second", "rows/s", ("ratio>=", 0.5),
     "sorrelwick.events_frame of a 200k-line session, the DataFrame built, vs `sorrelwick replay` of the same file"),
    ("python/events_frame_no_payload", "python/cpp_replay_file", "items_per_second", "rows/s", None,
     "the same frame without the payload column (its JSON not written)"),
    ("dask/events_16/workers:2", "dask/events_16/workers:1", "items_per_second", "rows/s", ("ratio>=", 1.7),
     "dask_events over 16 sessions, counted per session and kind, on 2 local worker processes vs 1 (wall time)"),
    ("dask/events_16_kind_only/workers:2", "dask/events_16_kind_only/workers:1", "items_per_second", "rows/s",
     ("ratio>=", 1.7), "the same count with columns=[\"kind\"], the one column it needs, 2 workers vs 1"),
]

# A figure worse than its recorded value by more than this fraction is marked.
REGRESSION = 0.20
# Allocation counts that moved by less than this many allocations per item are not marked: near
# zero, one allocation more in a whole run (a vector growing once) reads as a fall of thousands of
# percent.
ALLOCATION_FLOOR = 0.01

TIME_SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(path):
    with open(path) as f:
        data = json.load(f)
    # The Python side's figures (bench/python/bench_world.py and bench_frames.py --json), written
    # beside the suite's.
    for side in ("python.json", "frames.json"):
        python_side = os.path.join(os.path.dirname(path), side)
        if os.path.exists(python_side):
            with open(python_side) as f:
                data["benchmarks"] += json.load(f)["benchmarks"]
    runs = {}
    for b in data["benchmarks"]:
        # Options that Google Benchmark appends to the name are not part of it here.
        name = re.sub(r"/(iterations|repeats|min_time):[^/]+", "", b.get("run_name", b["name"]))
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        runs[name] = b
    return data.get("context", {}), runs


def value(run, metric):
    if run is None:
        return None
    if metric == "time":
        return run["cpu_time"] * TIME_SCALE[run.get("time_unit", "ns")]
    return run.get(metric)


def show(v, metric, unit):
    if v is None:
        return "-"
    if metric == "time":
        for u, scale in (("ms", 1e6), ("µs", 1e3)):
            if v >= scale:
                return f"{v / scale:.3g} {u}"
        return f"{v:.3g} ns"
    if unit == "B":
        return f"{v:,.0f} B"
    for suffix, scale in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if abs(v) >= scale:
            return f"{v / scale:.3g} {suffix}{unit}"
    return f"{v:.3g} {unit}"


def lower_is_better(metric, unit):
    return metric in ("time", "allocs_per_msg") or unit == "B"


def regression(ours, recorded, metric, unit):
    """How much worse ours is than the recorded value, as a fraction, when it is worse at all
    (and, for allocation counts, by at least ALLOCATION_FLOOR per item)."""
    if ours is None or not recorded:
        return None
    if unit == "allocs" and abs(ours - recorded) < ALLOCATION_FLOOR:
        return None
    worse = (ours - recorded) / recorded if lower_is_better(metric, unit) else (recorded - ours) / recorded
    return worse if worse > 0 else None


def write_atomically(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".recorded-")
    try:
        with os.fdopen(fd, "w") as f:
            f.write(text)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main():
    parser = argparse.ArgumentParser(description="Turns the benchmark suite's JSON output into BENCHMARKS.md.")
    parser.add_argument("results")
    parser.add_argument("exe")
    parser.add_argument("notes", nargs="?")
    parser.add_argument("--recorded", help="the last recorded figures; compared with, then rewritten")
    args = parser.parse_args()
    context, runs = load(args.results)
    exe = args.exe
    recorded = {}
    if args.recorded and os.path.exists(args.recorded):
        with open(args.recorded) as f:
            recorded = json.load(f)
    new_recorded = dict(recorded)
    out = []
    out.append("# Benchmarks\n")
    out.append("Generated by `scripts/bench.sh` from one run of the benchmark suite (`sorrelwick_bench`). Every "
               "figure is set beside a baseline measured in the same process run; the machine is shared, so the "
               "ratio is the figure to compare. Values are medians of the repetitions, run in random interleaved "
               "order; times and rates are per CPU second of the process (wall time on a shared machine also "
               "counts waiting for a core).\n")
    out.append("Ratio: how many times better than the baseline (our throughput over the baseline's; for times, "
               "the baseline's time over ours; for heap bytes, the baseline's bytes over ours).\n")
    host = context.get("host_name", "?")
    cpus = context.get("num_cpus", "?")
    mhz = context.get("mhz_per_cpu", "?")
    out.append(f"Run on {host}: {cpus} CPUs at {mhz} MHz, {context.get('date', '')}, load average "
               f"{', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}.\n")
    if args.recorded:
        out.append(f"Last recorded: the figures of the previous full run (`{args.recorded}`); a figure more than "
                   f"{REGRESSION:.0%} worse than it is marked **fell N%**.\n")
    out.append("| Figure | What | Ours | Baseline | Ratio | Target | Met | Last recorded | Reproduce |")
    out.append("|---|---|---|---|---|---|---|---|---|")
    for figure, baseline, metric, unit, target, what in ROWS:
        ours = value(runs.get(figure), metric)
        base = None
        if baseline is not None:
            if baseline == figure:
                base = value(runs.get(figure), "plain_bytes_per_object")
            else:
                base = value(runs.get(baseline), metric)
        ratio = None
        if ours and base:
            ratio = base / ours if lower_is_better(metric, unit) else ours / base
        key = f"{figure} {metric}"
        last = recorded.get(key)
        last_text = "-" if last is None else show(last, metric, unit)
        fell = regression(ours, last, metric, unit)
        if fell is not None and fell > REGRESSION:
            last_text += f" **fell {fell:.0%}**"
        if ours is not None:
            new_recorded[key] = ours
        met = "-"
        target_text = "-"
        if target is not None:
            kind, goal = target
            if kind == "ratio>=":
                target_text = f"≥ {goal:.3g}×"
                if ratio is not None:
                    met = "yes" if ratio >= goal else "**no**"
            elif kind == "min":
                target_text = "≥ " + show(goal, metric, unit)
                if ours is not None:
                    met = "yes" if ours >= goal else "**no**"
            else:
                target_text = "< " + show(goal, metric, unit) if metric == "time" or unit == "B" else "≤ " + show(goal, metric, unit)
                if ours is not None:
                    met = "yes" if ours < goal or (metric == "allocs_per_msg" and ours <= goal) else "**no**"
        if baseline is None or baseline == figure:
            pattern = figure
        elif baseline.startswith(figure + "/"):
            pattern = f"{figure}({baseline[len(figure):]})?"
        else:
            pattern = f"({figure}\\|{baseline})"  # an escaped bar: the command sits in a table cell
        reproduce = f"`{exe} --benchmark_filter='^{pattern}$'`"
        if figure.startswith(("python/events_frame", "dask/")):
            build = os.path.dirname(os.path.dirname(exe))
            reproduce = (f"`PYTHONPATH={build}/bindings/python python3 bench/python/bench_frames.py "
                         f"--exe {build}/apps/sorrelwick/sorrelwick`")
        elif figure.startswith("python/"):
            reproduce = f"`PYTHONPATH={os.path.dirname(os.path.dirname(exe))}/bindings/python python3 bench/python/bench_world.py --cpp {exe}`"
        base_label = "-" if baseline is None else (
            f"{show(base, metric, unit)} (entities in a vector)" if baseline == figure else
            f"{show(base, metric, unit)} ({baseline.split('/')[-1]})")
        out.append(f"| `{figure}` | {what} | {show(ours, metric, unit)} | {base_label} | "
                   f"{'-' if ratio is None else f'{ratio:.2f}×'} | {target_text} | {met} | {last_text} | {reproduce} |")
    out.append("")
    out.append("All benchmarks of the run (median CPU time per iteration):\n")
    out.append("| Benchmark | Time | Counters |")
    out.append("|---|---|---|")
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations", "real_time",
            "cpu_time", "time_unit", "family_index", "per_family_instance_index", "aggregate_name",
            "aggregate_unit", "label", "error_occurred", "error_message"}
    for name in sorted(runs):
        r = runs[name]
        counters = ", ".join(f"{k} {r[k]:.4g}" for k in sorted(r) if k not in skip and isinstance(r[k], (int, float)))
        out.append(f"| `{name}` | {show(value(r, 'time'), 'time', '')} | {counters} |")
    if args.notes:
        with open(args.notes) as f:
            out.append("")
            out.append(f.read().rstrip())
    print("\n".join(out))
    if args.recorded:
        write_atomically(args.recorded, json.dumps(new_recorded, indent=1, sort_keys=True) + "\n")


if __name__ == "__main__":
    main()
