#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The session viewer at scale: `sorrelwick view` beside `sorrelwick replay` on the same sessions,
the size of their pages, and how long headless Chromium takes to load, draw and seek a long one.

  bench/view_scale.py build/release/apps/sorrelwick/sorrelwick [--lines 200000]
                      [--objects 400,4000,40000] [--long-lines 1000000] [--markdown FILE]

--markdown FILE writes the figures as a section of BENCHMARKS.md (scripts/bench.sh appends it).

Each session is the kind of stream `replay/lines` (bench/replay_bench.cpp) measures: the objects
are created around the player, then position updates (fresh sequences, a velocity every fourth)
and motion updates alternate two to one, with a clock line every 100 lines, a physics step every
50 and a sweep every 1,000. The sessions are generated the same way on every run. For each, the
replay (its events written to /dev/null) and the page are timed once each, one after the other,
with their peak memory (the child's maximum resident set). The long session's page is then loaded
three times in Debian's headless Chromium, timed in the page from the start of the navigation to
the "drawn" mark the page sets once its first full drawing is done, and opened once more at an
address in its middle (#line=N&object=GUID).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import cdp  # noqa: E402

LANDBLOCK = 0xA9B40019
IDENTITY = {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}


def position(x, y):
    return {"landblock_id": LANDBLOCK, "coords": {"x": x, "y": y, "z": 94.0}, "rotation": IDENTITY}


def session(lines, objects):
    """The session's lines, as JSON texts, one at a time."""
    count = 0

    def emit(line):
        nonlocal count
        count += 1
        return json.dumps(line, separators=(",", ":")) + "\n"

    for line in ({"format": "sorrelwick-replay", "version": 2},
                 {"seed_player": {"guid": "0x50000001", "name": "Ann", "position": position(96.0, 96.0)}},
                 {"clock": 1000.0}):
        yield emit(line)
    first = 0x80000000
    for i in range(objects):
        yield emit({"kind": "ObjectCreate", "guid": f"0x{first + i:08X}", "item_type": 16 if i % 4 else 2,
                    "position": position(float(i % 190) + 0.25, float(i * 7 % 170) + 0.5),
                    "physics_state": 1032, "sequences": [1] * 9,
                    "public_description": {"name": ("Drudge Skulker " if i % 4 else "Rusty Key ") + str(i)}})
    n = 0
    clock = 1000.0
    while count < lines:
        k = count
        if k % 1000 == 0:
            yield emit({"tick": None})
            continue
        if k % 100 == 0:
            clock += 1.0
            yield emit({"clock": clock})
            continue
        if k % 50 == 0:
            yield emit({"step": 0.05})
            continue
        i = n % objects
        seq = n // objects + 2
        guid = f"0x{first + i:08X}"
        if n % 3 == 2:
            yield emit({"kind": "UpdateMotion", "movement": {"MovementInvalid": {"state": {
                "flags": 7, "current_style": 61, "forward_command": 7 if (n // 3) % 2 == 0 else 5, "commands": [],
                "forward_speed": 1.25}}}, "guid": guid, "instance_sequence": 1, "movement_sequence": seq & 0xFFFF,
                "server_control_sequence": seq & 0xFFFF, "style": 61})
        else:
            m = {"kind": "UpdatePosition", "flags": 4,
                 "position": position(float((i + seq) % 190) + 0.25, float(i * 7 % 170) + 0.5),
                 "instance_sequence": 1, "position_sequence": seq & 0xFFFF, "teleport_sequence": 1,
                 "force_position_sequence": 1, "guid": guid}
            if n % 4 == 0:
                m["velocity"] = {"x": 1.5, "y": -0.5, "z": 0.0}
            yield emit(m)
        n += 1


def timed(command):
    """Wall seconds and peak resident megabytes of one run of `command`."""
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(command, stdout=null)
        _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    if status != 0:
        sys.exit(f"{command[:2]} failed ({status})")
    return seconds, usage.ru_maxrss / 1024


def measure(exe, tmp, lines, objects):
    path = os.path.join(tmp, f"session-{lines}-{objects}.jsonl")
    with open(path, "w") as f:
        f.writelines(session(lines, objects))
    page = path.replace(".jsonl", ".html")
    replay_s, replay_mb = timed([exe, "replay", path])
    view_s, view_mb = timed([exe, "view", path, "-o", page, "--quiet"])
    row = {"lines": lines, "objects": objects, "session_mb": os.path.getsize(path) / 1e6,
           "replay_s": replay_s, "replay_mb": replay_mb, "view_s": view_s, "view_mb": view_mb,
           "page_mb": os.path.getsize(page) / 1e6}
    row["page_mb_per_100k"] = row["page_mb"] / (lines / 100_000)
    os.remove(path)
    print(f"{lines} lines, {objects} objects: replay {replay_s:.2f} s ({replay_mb:.0f} MB), view {view_s:.2f} s "
          f"({view_s / replay_s:.2f}x, {view_mb:.0f} MB), page {row['page_mb']:.2f} MB "
          f"({row['page_mb_per_100k']:.2f} MB per 100,000 lines)", flush=True)
    return row, page


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("sorrelwick")
    ap.add_argument("--lines", type=int, default=200_000)
    ap.add_argument("--objects", default="400,4000,40000", help="comma-separated object counts")
    ap.add_argument("--long-lines", type=int, default=1_000_000)
    ap.add_argument("--long-objects", type=int, default=400)
    ap.add_argument("--loads", type=int, default=3)
    ap.add_argument("--markdown", help="write the figures as a BENCHMARKS.md section to this file")
    args = ap.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in (int(x) for x in args.objects.split(",")):
            row, page = measure(args.sorrelwick, tmp, args.lines, n)
            rows.append(row)
            os.remove(page)
        long_row, page = measure(args.sorrelwick, tmp, args.long_lines, args.long_objects)
        loads = []
        with cdp.Browser() as b:
            for _ in range(args.loads):
                loads.append(b.open("file://" + page, timeout=60))
            errors = list(b.errors)
            markers = b.evaluate("window.sorrelwickView.markers().length")
            line = args.long_lines // 2
            guid = f"0x{0x80000000 + 1:08X}"
            seek = b.open(f"file://{page}#line={line}&object={guid}", timeout=60)
            at = b.evaluate("[window.sorrelwickView.line, window.sorrelwickView.selected]")
            errors += b.errors[len(errors):]
    print(f"long page: {long_row['page_mb']:.2f} MB, {markers} markers; load and draw in headless Chromium: best "
          f"{min(loads):.0f} ms, median {statistics.median(loads):.0f} ms of {len(loads)}; opened at line {line}: "
          f"{seek:.0f} ms")
    if at != [line, guid]:
        print(f"the page opened at #line={line}&object={guid} shows line {at[0]} with {at[1]} selected")
        return 1
    if errors:
        print("console errors:", errors)
        return 1
    if args.markdown:
        write_section(args, rows, long_row, markers, loads, seek, line)
    return 0


def write_section(args, rows, long_row, markers, loads, seek, line):
    table = "\n".join(
        f"| {r['lines']:,} | {r['objects']:,} | {r['replay_s']:.2f} s ({r['replay_mb']:.0f} MB) | "
        f"{r['view_s']:.2f} s ({r['view_mb']:.0f} MB) | {r['view_s'] / r['replay_s']:.2f}x | {r['page_mb']:.2f} MB | "
        f"{r['page_mb_per_100k']:.2f} MB |" for r in rows + [long_row])
    text = f"""## The session viewer at scale

    cmake --build build/release --target sorrelwick
    bench/view_scale.py build/release/apps/sorrelwick/sorrelwick

Sessions in the shape of `replay/lines` (the objects created around the player, then position and
motion updates two to one, a clock line every 100 lines, a physics step every 50, a sweep every
1,000), each replayed once by `sorrelwick replay` (events to /dev/null) and once by `sorrelwick view`
(replay, record, write the page), one after the other in the same run; memory is the peak resident
set. Bounds: `view` at most 3x the replay, the page at most 15 MB per 100,000 lines.

| lines | objects | `replay` | `view` | view / replay | page | page per 100,000 lines |
|---|---|---|---|---|---|---|
{table}

The {long_row['lines']:,}-line page ({long_row['objects']:,} objects) in Debian's headless Chromium
(`--headless=new`), timed in the page from the start of the navigation to the "drawn" mark it sets
after its first full drawing ({markers} markers with their trails, the event window, the plots):

| what | figure | bound |
|---|---|---|
| load and draw, best / median of {len(loads)} | {min(loads):.0f} ms / {statistics.median(loads):.0f} ms | under 3 s |
| opened at `#line={line}&object=...` | {seek:.0f} ms | |
"""
    with open(args.markdown, "w") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main())
