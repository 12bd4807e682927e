#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The live viewer (`sorrelwick view --serve`), end to end, on 127.0.0.1.

  live_test.py serve SORRELWICK POSE_PROBE SESSION
      Follows a session file that grows line by line: after each line /state.json is the world
      after that line (the objects and positions of POSE_PROBE, which replays the lines itself);
      the event stream brings every line; SIGINT stops it with status 0. Without --follow the
      whole session is served as it stands. Foreign Host and Origin headers get 403. Bad options
      are usage errors; a malformed or over-long line ends a followed session with status 1; `-`
      follows standard input, and serves on after it ends.
  live_test.py browser SORRELWICK SESSION [--screenshot PNG]
      The live page in Debian's headless Chromium, opened while lines are appended to a followed
      file, shows each new position within one second.
"""

import http.client
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


class Served:
    """`sorrelwick view FILE --serve 0 [--follow]`, its URL read from its one line of output."""

    def __init__(self, exe, session, follow=True):
        args = [exe, "view", session, "--serve", "0"] + (["--follow"] if follow else [])
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("http://127.0.0.1:"):
            self.proc.kill()
            sys.exit(f"no URL from {' '.join(args)}: {line!r} {self.proc.stderr.read()}")
        self.url = line
        self.host = line[len("http://"):].rstrip("/")
        self.port = int(self.host.rsplit(":", 1)[1])

    def get(self, path, headers=None, method="GET"):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        c.putrequest(method, path, skip_host=True)
        for k, v in ({"Host": self.host} | (headers or {})).items():
            if v is not None:
                c.putheader(k, v)
        c.endheaders()
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, body

    def state(self):
        status, body = self.get("/state.json")
        check(status == 200, f"/state.json answers 200, not {status}")
        return json.loads(body)

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        try:
            code = self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            code = None
        return code


def wait_for(predicate, timeout=5.0, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def session_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines(keepends=True)


def probe(probe_exe, session, line):
    r = subprocess.run([probe_exe, session, str(line)], capture_output=True, text=True, check=True, timeout=30)
    return json.loads(r.stdout)


def compare_state(state, poses, where):
    objects = {o["guid"]: o for o in state["objects"]}
    check(list(objects) == sorted(objects), f"{where}: objects ascending by guid")
    check(set(objects) == set(poses["objects"]), f"{where}: stored objects {sorted(objects)} are the world's {sorted(poses['objects'])}")
    for guid, p in poses["objects"].items():
        o = objects.get(guid)
        if o is None:
            continue
        off = p["landblock"] == 0 or p["held"]
        check((o["position"] is None) == off, f"{where}: {guid} is {'off' if off else 'on'} the map")
        # The player is drawn where the server put it, which a step of its body does not move.
        if not off and guid != poses["player"] and o["position"] is not None:
            check(all(math.isclose(o["position"][k], p[k], abs_tol=1e-3) for k in "xyz"),
                  f"{where}: {guid} at {o['position']}, the world had {p}")


def serve_test(exe, probe_exe, session):
    lines = session_lines(session)
    with tempfile.TemporaryDirectory() as tmp:
        growing = os.path.join(tmp, "growing.input.jsonl")
        open(growing, "w").close()
        served = Served(exe, growing)
        try:
            page_status, page = served.get("/")
            check(page_status == 200 and b'"live":true' in page, "GET / is the live page")
            # A stream, read on its own connection while lines arrive.
            stream = http.client.HTTPConnection("127.0.0.1", served.port, timeout=5)
            stream.request("GET", "/events", headers={"Host": served.host})
            events = stream.getresponse()
            check(events.status == 200 and events.getheader("Content-Type", "").startswith("text/event-stream"),
                  "/events is an event stream")
            with open(growing, "a", encoding="utf-8") as f:
                for number, text in enumerate(lines, start=1):
                    f.write(text)
                    f.flush()
                    if not text.strip():
                        continue
                    state = wait_for(lambda: (s := served.state())["line"] == number and s, timeout=5)
                    check(state and state["line"] == number, f"/state.json reaches line {number}")
                    if state:
                        compare_state(state, probe(probe_exe, session, number), f"line {number}")
            # The stream brought the lines: read until the last one's message.
            seen, deadline = [], time.monotonic() + 5
            while time.monotonic() < deadline:
                raw = events.fp.readline().decode()
                if raw.startswith("data: "):
                    seen.append(json.loads(raw[6:]))
                    if seen[-1].get("line") == len(lines):
                        break
            check(seen and seen[-1]["line"] == len(lines), f"the stream brings the last line ({len(lines)})")
            check(all(a["line"] < b["line"] for a, b in zip(seen, seen[1:])), "the stream's lines go up")
            # What a DNS-rebinding page or another site would send.
            for what, path, headers, status in [
                ("a foreign Host", "/state.json", {"Host": f"evil.example:{served.port}"}, 403),
                ("a foreign Origin", "/state.json", {"Origin": "http://evil.example"}, 403),
                ("a foreign Origin on the stream", "/events", {"Origin": "http://evil.example"}, 403),
                ("its own Origin", "/state.json", {"Origin": f"http://{served.host}"}, 200),
            ]:
                got, _ = served.get(path, headers)
                check(got == status, f"{what}: {got}, expected {status}")
            got, _ = served.get("/state.json", method="POST")
            check(got == 405, f"POST is answered 405, not {got}")
        finally:
            events.close() if "events" in dir() else None
            code = served.stop()
        check(code == 0, f"SIGINT stops the followed server with status 0, not {code}")

        # Not followed: the whole session, served as it stands at its end, until stopped.
        served = Served(exe, session, follow=False)
        try:
            state = served.state()
            check(state["line"] == len(lines), f"unfollowed: served at its last line {len(lines)}, not {state['line']}")
            compare_state(state, probe(probe_exe, session, len(lines)), "unfollowed, at the end")
            time.sleep(0.3)
            check(served.proc.poll() is None, "unfollowed: still serving after the end of the session")
        finally:
            code = served.stop()
        check(code == 0, f"SIGINT stops the unfollowed server with status 0, not {code}")


def stdin_test(exe, session):
    """`-` follows standard input as it comes; its end ends the input, not the serving."""
    lines = session_lines(session)
    proc = subprocess.Popen([exe, "view", "-", "--serve", "0", "--follow"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    served = Served.__new__(Served)
    served.proc = proc
    served.url = proc.stdout.readline().strip()
    served.host = served.url[len("http://"):].rstrip("/")
    served.port = int(served.host.rsplit(":", 1)[1])
    try:
        for number, text in enumerate(lines, start=1):
            proc.stdin.write(text)
            proc.stdin.flush()
            if text.strip():
                check(wait_for(lambda: served.state()["line"] == number), f"stdin: /state.json reaches line {number}")
        proc.stdin.close()
        time.sleep(0.3)
        check(proc.poll() is None, "stdin: still serving after standard input ends")
        check(served.state()["line"] == len(lines), "stdin: served at the last line")
    finally:
        code = served.stop()
    check(code == 0, f"stdin: SIGINT stops it with status 0, not {code}")


def refusals_test(exe, session):
    """What the command refuses, and how a followed session that goes wrong ends."""
    for args, code, text in [
        (["view", session, "--follow"], 2, "--follow requires --serve"),
        (["view", session, "--serve", "example.com:80"], 2,
         "--serve: example.com:80: not an IPv4 address, an IPv6 address in brackets or localhost"),
        (["view", session, "--serve", "70000"], 2, "--serve: 70000: not a port"),
        (["view", session, "--serve", "0", "-o", "x.html"], 2, "excludes"),
    ]:
        r = subprocess.run([exe] + args, capture_output=True, text=True, timeout=30)
        check(r.returncode == code and text in r.stderr and r.stdout == "",
              f"{' '.join(args)}: status {r.returncode} and {r.stderr.strip()!r}, expected {code} and {text!r}")
    with tempfile.TemporaryDirectory() as tmp:
        for what, tail, error in [
            ("a malformed line", "{\"kind\": 7}\n", "growing.input.jsonl: line 3"),
            ("a line past the limit", "x" * ((1 << 20) + 10), "longer than the limit of 1048576 bytes"),
        ]:
            growing = os.path.join(tmp, "growing.input.jsonl")
            with open(growing, "w", encoding="utf-8") as f:
                f.writelines(session_lines(session)[:2])
            served = Served(exe, growing)
            with open(growing, "a", encoding="utf-8") as f:
                f.write(tail)
            try:
                code = served.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                code = served.stop()
            err = served.proc.stderr.read()
            check(code == 1 and error in err, f"{what} in a followed file ends it with status 1 and the replay's "
                                              f"error: {code}, {err.strip()!r}")


def browser_test(exe, session, screenshot=None):
    import cdp
    lines = session_lines(session)
    with tempfile.TemporaryDirectory() as tmp:
        growing = os.path.join(tmp, os.path.basename(session))
        with open(growing, "w", encoding="utf-8") as f:
            f.writelines(lines[:2])  # the header and the first line
        served = Served(exe, growing)
        try:
            with cdp.Browser() as b:
                b.open(served.url)
                check(wait_for(lambda: b.evaluate("window.sorrelwickLive && window.sorrelwickLive.line") == 2),
                      "the live page starts at the file's last line")
                moved = 0
                with open(growing, "a", encoding="utf-8") as f:
                    for number, text in enumerate(lines[2:], start=3):
                        f.write(text)
                        f.flush()
                        if not text.strip():
                            continue
                        state = wait_for(lambda: (s := served.state())["line"] == number and s, timeout=5)
                        expected = {o["guid"]: o["position"] for o in state["objects"] if o["position"]}
                        started = time.monotonic()

                        def drawn():
                            markers = {m["guid"]: m for m in b.evaluate("window.sorrelwickView.markers()")}
                            return set(markers) == set(expected) and all(
                                math.isclose(markers[g]["x"], p["x"], abs_tol=1e-3) and
                                math.isclose(markers[g]["y"], p["y"], abs_tol=1e-3) for g, p in expected.items())
                        ok = wait_for(drawn, timeout=1.0, step=0.01)
                        check(ok, f"line {number}: the page shows the world's positions within 1 s "
                                  f"({time.monotonic() - started:.2f} s)")
                        moved += 1
                check(moved > 0, "lines were appended")
                check(b.evaluate("window.sorrelwickView.line") == len(lines), "the page follows to the last line")
                check(not b.errors, f"no console errors: {b.errors}")
                if screenshot:
                    b.screenshot(screenshot)
        finally:
            code = served.stop()
        check(code == 0, f"SIGINT stops the server with status 0, not {code}")


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "serve" and len(sys.argv) == 5:
        serve_test(*sys.argv[2:5])
        refusals_test(sys.argv[2], sys.argv[4])
        stdin_test(sys.argv[2], sys.argv[4])
    elif mode == "browser" and len(sys.argv) in (4, 6):
        shot = sys.argv[5] if len(sys.argv) == 6 and sys.argv[4] == "--screenshot" else None
        browser_test(sys.argv[2], sys.argv[3], shot)
    else:
        sys.exit(__doc__)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("ok")


if __name__ == "__main__":
    main()
