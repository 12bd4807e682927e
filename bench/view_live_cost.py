#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What serving a session live costs while no page is open, beside `replay` of the same file.

  bench/view_live_cost.py build/release/apps/sorrelwick/sorrelwick [--lines 200000]
                          [--objects 400,4000] [--markdown FILE]

For each session (bench/view_scale.py's kind of stream), in one run: `replay FILE` with its
events written to /dev/null; `view FILE --serve 0` from its start to the moment it prints its
URL, which it does once the whole session is applied and the server listens; and
`view FILE --serve 0 --follow`, which serves from the first line and tells the server of every
line, from its start until its /state.json holds the last line (asked every 10 ms). No page is
open. The best of three runs of each; --markdown FILE writes the figures as a section of BENCHMARKS.md
(scripts/bench.sh appends it).
"""

import argparse
import http.client
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_scale import session  # noqa: E402

RUNS = 3


def time_replay(exe, path):
    start = time.perf_counter()
    subprocess.run([exe, "replay", path], stdout=subprocess.DEVNULL, check=True, timeout=600)
    return time.perf_counter() - start


def time_serve(exe, path):
    start = time.perf_counter()
    p = subprocess.Popen([exe, "view", path, "--serve", "0"], stdout=subprocess.PIPE, text=True)
    url = p.stdout.readline()
    took = time.perf_counter() - start
    p.send_signal(signal.SIGINT)
    if p.wait(timeout=30) != 0 or not url.startswith("http://127.0.0.1:"):
        sys.exit(f"view --serve failed on {path}")
    return took


def time_follow(exe, path, last_line):
    start = time.perf_counter()
    p = subprocess.Popen([exe, "view", path, "--serve", "0", "--follow"], stdout=subprocess.PIPE, text=True)
    url = p.stdout.readline().strip()
    port = int(url.rsplit(":", 1)[1].rstrip("/"))
    took = None
    deadline = time.monotonic() + 600
    while took is None and time.monotonic() < deadline:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("GET", "/state.json")
        line = json.loads(c.getresponse().read())["line"]
        c.close()
        if line == last_line:
            took = time.perf_counter() - start
        else:
            time.sleep(0.01)
    p.send_signal(signal.SIGINT)
    if p.wait(timeout=30) != 0 or took is None:
        sys.exit(f"view --serve --follow failed on {path}")
    return took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("--lines", type=int, default=200000)
    ap.add_argument("--objects", default="400,4000")
    ap.add_argument("--markdown", help="write the figures as a BENCHMARKS.md section to this file")
    args = ap.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for objects in (int(n) for n in args.objects.split(",")):
            path = os.path.join(tmp, f"live-{objects}.input.jsonl")
            with open(path, "w") as f:
                f.writelines(session(args.lines, objects))
            replay = min(time_replay(args.exe, path) for _ in range(RUNS))
            serve = min(time_serve(args.exe, path) for _ in range(RUNS))
            follow = min(time_follow(args.exe, path, args.lines) for _ in range(RUNS))
            rows.append((objects, replay, serve, follow))
            print(f"{args.lines} lines, {objects} objects: replay {replay:.3f} s, view --serve to its URL "
                  f"{serve:.3f} s ({serve / replay:.2f}x), --follow to the last line {follow:.3f} s "
                  f"({follow / replay:.2f}x)")
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("## Serving a session live, no page open\n\n")
            f.write(f"`view FILE --serve 0` until it prints its URL (the session applied, the server listening), "
                    "and `view FILE --serve 0 --follow` (every line told to the server) until its /state.json "
                    f"holds the last line, beside `replay FILE > /dev/null`; {args.lines:,} lines, best of {RUNS} "
                    "(bench/view_live_cost.py).\n\n")
            f.write("| objects | replay | view --serve | ratio | view --serve --follow | ratio |\n"
                    "|---:|---:|---:|---:|---:|---:|\n")
            for objects, replay, serve, follow in rows:
                f.write(f"| {objects:,} | {replay:.3f} s | {serve:.3f} s | {serve / replay:.2f}x | {follow:.3f} s "
                        f"| {follow / replay:.2f}x |\n")


if __name__ == "__main__":
    main()
