#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The session viewer at scale: the page of a 100,000-line session, its size and how long headless
Chromium takes to load and draw it.

  bench/view_scale.py build/release/apps/sorrelwick/sorrelwick [--lines 100000] [--objects 400]
                      [--markdown FILE]

--markdown FILE writes the figures as a section of BENCHMARKS.md (scripts/bench.sh appends it).

The session is the kind of stream `replay/lines` (bench/replay_bench.cpp) measures: the objects
are created around the player, then position updates (fresh sequences, a velocity every fourth)
and motion updates alternate two to one, with a clock line every 100 lines, a physics step every
50 and a sweep every 1,000. The load time runs from the start of the navigation to the "drawn"
mark the page sets once its first full drawing is done, measured in the page through the DevTools
protocol; the best and the median of five loads are reported.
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
    out = [{"format": "sorrelwick-replay", "version": 2},
           {"seed_player": {"guid": "0x50000001", "name": "Ann", "position": position(96.0, 96.0)}},
           {"clock": 1000.0}]
    first = 0x80000000
    for i in range(objects):
        out.append({"kind": "ObjectCreate", "guid": f"0x{first + i:08X}", "item_type": 16 if i % 4 else 2,
                    "position": position(float(i % 190) + 0.25, float(i * 7 % 170) + 0.5),
                    "physics_state": 1032, "sequences": [1] * 9,
                    "public_description": {"name": ("Drudge Skulker " if i % 4 else "Rusty Key ") + str(i)}})
    n = 0
    clock = 1000.0
    while len(out) < lines:
        k = len(out)
        if k % 1000 == 0:
            out.append({"tick": None})
            continue
        if k % 100 == 0:
            clock += 1.0
            out.append({"clock": clock})
            continue
        if k % 50 == 0:
            out.append({"step": 0.05})
            continue
        i = n % objects
        seq = n // objects + 2
        guid = f"0x{first + i:08X}"
        if n % 3 == 2:
            out.append({"kind": "UpdateMotion", "movement": {"MovementInvalid": {"state": {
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
            out.append(m)
        n += 1
    return "".join(json.dumps(line, separators=(",", ":")) + "\n" for line in out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("sorrelwick")
    ap.add_argument("--lines", type=int, default=100_000)
    ap.add_argument("--objects", type=int, default=400)
    ap.add_argument("--loads", type=int, default=5)
    ap.add_argument("--markdown", help="write the figures as a BENCHMARKS.md section to this file")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "session.jsonl")
        with open(path, "w") as f:
            f.write(session(args.lines, args.objects))
        page = os.path.join(tmp, "session.html")
        start = time.monotonic()
        subprocess.run([args.sorrelwick, "view", path, "-o", page], check=True)
        made = time.monotonic() - start
        size = os.path.getsize(page)
        session_bytes = os.path.getsize(path)
        print(f"sorrelwick view: {made:.2f} s", flush=True)
        loads = []
        with cdp.Browser() as b:
            for _ in range(args.loads):
                loads.append(b.open("file://" + page, timeout=60))
            errors = b.errors
            markers = b.evaluate("window.sorrelwickView.markers().length")
    print(f"session: {args.lines} lines, {args.objects} objects, {session_bytes / 1e6:.1f} MB")
    print(f"page: {size / 1e6:.2f} MB ({size / 1e3 / (args.lines / 1000):.1f} kB per 1,000 lines), {markers} markers")
    print(f"load and draw in headless Chromium: best {min(loads):.0f} ms, median {statistics.median(loads):.0f} ms "
          f"of {len(loads)} loads")
    if errors:
        print("console errors:", errors)
        return 1
    if args.markdown:
        write_section(args, size, session_bytes, markers, loads, made)
    return 0


def write_section(args, size, session_bytes, markers, loads, made):
    per_thousand = size / 1e3 / (args.lines / 1000)
    text = f"""## The session viewer's page at scale

    cmake --build build/release --target sorrelwick
    bench/view_scale.py build/release/apps/sorrelwick/sorrelwick

A {args.lines:,}-line session in the shape of `replay/lines` ({args.objects} objects created around the
player, then position and motion updates two to one, a clock line every 100 lines, a physics step every
50, a sweep every 1,000; {session_bytes / 1e6:.1f} MB of JSON Lines) through `sorrelwick view`, then
loaded {len(loads)} times in Debian's headless Chromium (`--headless=new`), timed in the page from the
start of the navigation to the "drawn" mark it sets after its first full drawing ({markers} markers
with their trails, the event window, the plots).

| what | figure | bound |
|---|---|---|
| page size | {size / 1e6:.2f} MB | under 15 MB |
| page per 1,000 lines | {per_thousand:.1f} kB | |
| load and draw, best / median of {len(loads)} | {min(loads):.0f} ms / {statistics.median(loads):.0f} ms | under 3 s |
| `sorrelwick view` (replay, record, write) | {made:.1f} s | |
"""
    with open(args.markdown, "w") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main())
