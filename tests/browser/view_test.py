#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The session viewer's page in a real browser (Debian's headless Chromium).

  view_test.py page SORRELWICK POSE_PROBE SESSION [--screenshot PNG --screenshot-line N]
      Makes the page of SESSION and checks that it loads with no console error; that the markers
      at the end are the objects of `sorrelwick replay --summary`; that after moving the scrubber
      to a line the markers stand where the world had them after that line (from POSE_PROBE, which
      replays the first lines itself); and that the event filters hide what they should.
      Then, in a window 800 px wide: that the page opened at #line=N&object=GUID is at that line
      with that object selected and the positions of that line; that moving the scrubber writes
      the line into the address; that nothing scrolls sideways; that the line label names the
      line's kind once.
  view_test.py walk SORRELWICK POSE_PROBE
      A small session of the player walking on in the local simulation while the server places
      it, then teleporting: the page checks as above, shows the simulated pose beside the
      server's, and breaks the trail at the teleport.
  view_test.py live SORRELWICK POSE_PROBE SESSION
      The live page (the page with the live document) fed the state of SESSION at its third line
      through `live.reset`, then each later line through `live.apply`: the markers are where the
      world had the objects, the page follows the newest line until the scrubber is moved back.
  view_test.py hostile SORRELWICK
      A session whose names and texts are markup and script runs no script in the page.
  view_test.py shot SORRELWICK SESSION|walk PNG WIDTHxHEIGHT ADDRESS
      Not a test: the picture of a page (the walk above for "walk") in a window of that size,
      opened at ADDRESS (line=N&object=GUID), with the pointer over the vitals plot at that line.
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def make_page(exe, session, out):
    r = subprocess.run([exe, "view", session, "-o", out], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"sorrelwick view {session} failed ({r.returncode}): {r.stderr}")


def summary(exe, session):
    r = subprocess.run([exe, "replay", "--summary", session], capture_output=True, text=True, check=True)
    return json.loads(r.stdout.strip().splitlines()[-1])


def probe(probe_exe, session, line):
    r = subprocess.run([probe_exe, session, str(line)], capture_output=True, text=True, check=True)
    return json.loads(r.stdout)


def move_scrubber(b, line):
    # What a user's drag does: the range input takes a value and fires "input".
    b.evaluate(f"(() => {{ const s = document.getElementById('line'); s.value = '{line}';"
               " s.dispatchEvent(new Event('input', {bubbles: true})); })()")
    check(b.evaluate("window.sorrelwickView.line") == line, f"the page is at line {line} after the scrubber moved")


def expected_markers(poses):
    """guid -> (x, y) of the objects the map should show, and the guids stored off the map."""
    on, off = {}, set()
    for guid, p in poses["objects"].items():
        if p["landblock"] == 0 or p["held"]:
            off.add(guid)
        else:
            on[guid] = (p["x"], p["y"])
    return on, off


def near(drawn, world):
    # A body moving steadily is kept as a run of poses a millimetre (or, far from the origin, two
    # steps of single precision) from the world's.
    return abs(drawn - world) <= 1e-3 + 2.4e-7 * abs(world) + 1e-6


def compare_positions(b, poses, where):
    on, off = expected_markers(poses)
    markers = {m["guid"]: m for m in b.evaluate("window.sorrelwickView.markers()")}
    check(set(markers) == set(on), f"{where}: markers {sorted(markers)} are the placed objects {sorted(on)}")
    for guid, (x, y) in on.items():
        m = markers.get(guid)
        if m is not None:
            check(near(m["x"], x) and near(m["y"], y),
                  f"{where}: {guid} drawn at ({m['x']}, {m['y']}), the world had ({x}, {y})")
    # The player at the server's pose, and its simulated pose beside it exactly when that differs.
    player = poses["objects"].get(poses["player"])
    m = markers.get(poses["player"])
    if player is not None and m is not None:
        sim = player.get("simulated")
        differs = sim is not None and sim["landblock"] != 0 and (sim["x"], sim["y"], sim["z"]) != (player["x"], player["y"], player["z"])
        check(("simulated" in m) == differs, f"{where}: the simulated pose is shown ({'simulated' in m}) when it differs ({differs})")
        if differs and "simulated" in m:
            check(near(m["simulated"]["x"], sim["x"]) and near(m["simulated"]["y"], sim["y"]),
                  f"{where}: simulated pose drawn at {m['simulated']}, the world had {sim}")
    shown_off = set(b.evaluate("window.sorrelwickView.offMap()"))
    check(shown_off == off, f"{where}: listed off the map {sorted(shown_off)}, stored off the map {sorted(off)}")


def check_labels(b, where):
    labels = b.evaluate("window.sorrelwickView.labels()")
    size = b.evaluate("window.sorrelwickView.mapSize()")
    for i, a in enumerate(labels):
        check(a["x"] >= 0 and a["y"] >= 0 and a["x"] + a["w"] <= size["width"] and a["y"] + a["h"] <= size["height"],
              f"{where}: label {a['text']!r} lies inside the map")
        for c in labels[i + 1:]:
            apart = a["x"] + a["w"] <= c["x"] or c["x"] + c["w"] <= a["x"] or a["y"] + a["h"] <= c["y"] or c["y"] + c["h"] <= a["y"]
            check(apart, f"{where}: labels {a['text']!r} and {c['text']!r} overlap")


def check_trails(b, where):
    # No drawn piece of a trail jumps more than a landblock from one pose to the next.
    for guid, pieces in b.evaluate("window.sorrelwickView.trails()").items():
        for piece in pieces:
            for (x0, y0), (x1, y1) in zip(piece, piece[1:]):
                check(math.hypot(x1 - x0, y1 - y0) <= 192, f"{where}: {guid}'s trail jumps from ({x0}, {y0}) to ({x1}, {y1})")


def wait_for(b, expression, what, seconds=3.0):
    deadline = time.monotonic() + seconds
    while not b.evaluate(expression):
        if time.monotonic() > deadline:
            check(False, what)
            return
        time.sleep(0.02)


def run_address(exe, probe_exe, session, page, total):
    """The page at 800 px: opened at a line and an object by its address, and written back to it."""
    line = max(1, (total * 2) // 3)
    poses = probe(probe_exe, session, line)
    guid = poses["player"] if poses["player"] in poses["objects"] else next(iter(sorted(poses["objects"])), None)
    address = f"#line={line}" + (f"&object={guid}" if guid else "")
    with cdp.Browser(width=800, height=900) as b:
        b.open("file://" + page + address)
        check(b.errors == [], f"no console error when opened at {address}: {b.errors}")
        check(b.evaluate("window.sorrelwickView.line") == line, f"opened at {address}, the page is at line {line}")
        if guid:
            check(b.evaluate("window.sorrelwickView.selected") == guid, f"opened at {address}, {guid} is selected")
        compare_positions(b, poses, f"opened at {address}")
        entries = b.evaluate("history.length")
        check(b.evaluate("document.documentElement.scrollWidth <= document.documentElement.clientWidth"),
              "at 800 px the page does not scroll sideways: " +
              str(b.evaluate("[document.documentElement.scrollWidth, document.documentElement.clientWidth]")))
        # The line label names the line's kind once (a clock line's label says "clock" once).
        for n in range(1, total + 1):
            move_scrubber(b, n)
            label = b.evaluate("document.getElementById('line-label').textContent")
            check(label.startswith(f"line {n} / "), f"the label of line {n} starts with its number: {label!r}")
            words = label.replace("\u00b7", " ").split()
            check(all(words[i] != words[i + 1] for i in range(len(words) - 1)), f"no word twice in a row: {label!r}")
            check(label.count("clock") <= 1, f"the label of line {n} says clock once at most: {label!r}")
        move_scrubber(b, 1)
        wait_for(b, f"location.hash === '#line=1{'&object=' + guid if guid else ''}'",
                 "moving the scrubber to line 1 writes it into the address: " + str(b.evaluate("location.hash")))
        check(b.evaluate("history.length") == entries, "the address changes without a history entry per line")


def session_lines(session):
    with open(session, "rb") as f:
        return len(f.read().splitlines())


def run_page(exe, probe_exe, session, screenshot=None, screenshot_line=None):
    with tempfile.TemporaryDirectory() as tmp:
        page = os.path.join(tmp, "page.html")
        make_page(exe, session, page)
        total = session_lines(session)
        with cdp.Browser() as b:
            b.open("file://" + page)
            check(b.errors == [], f"no console error on load: {b.errors}")
            check(b.evaluate("document.compatMode") == "CSS1Compat", "the page renders in standards mode")

            # The end of the session: the replay's own summary of the world.
            s = summary(exe, session)
            markers = b.evaluate("window.sorrelwickView.markers()")
            off = b.evaluate("window.sorrelwickView.offMap()")
            check(len(markers) + len(off) == s["entities"],
                  f"{len(markers)} markers and {len(off)} off the map make the {s['entities']} stored objects")
            shown = {m["guid"] for m in markers} | set(off)
            if s["player"] is not None and s["entities"] > 0:
                check(s["player"]["guid"] in shown or s["entities"] == 0, "the player is shown at the end")
            for guid in s["inventory"] + [g for g, _ in s["equipment"]]:
                check(guid in off, f"carried {guid} is listed off the map, not drawn")
            compare_positions(b, probe(probe_exe, session, total), "at the end")

            # Every line of the session, the way the scrubber reaches it.
            for line in range(1, total + 1):
                move_scrubber(b, line)
                compare_positions(b, probe(probe_exe, session, line), f"at line {line}")
                check_labels(b, f"at line {line}")
                check_trails(b, f"at line {line}")

            # A plot's tooltip gives the exact values at the line under the pointer.
            vitals = b.evaluate("JSON.parse(document.getElementById('session-data').textContent).vitals")
            vitals = [v for v in vitals if v[1] is not None]
            if vitals:
                at = vitals[-1][0]
                tip = b.evaluate(f"""(() => {{
                    const c = document.getElementById('plot-vitals'), r = c.getBoundingClientRect();
                    const x = r.left + 72 + ({at} - 1) / (Math.max(2, window.sorrelwickView.lines) - 1) * (r.width - 88);
                    c.dispatchEvent(new MouseEvent('mousemove', {{clientX: x + 0.5, clientY: r.top + r.height / 2, bubbles: true}}));
                    const t = document.getElementById('plot-tip');
                    return {{hidden: t.hidden, line: Number(t.dataset.line), text: t.textContent}};
                }})()""")
                check(not tip["hidden"] and tip["line"] == at, f"the tooltip shows line {at}: {tip}")
                check(f"health: {vitals[-1][1]}" in tip["text"] and f"max health: {vitals[-1][2]}" in tip["text"],
                      f"the tooltip gives the health at line {at} ({vitals[-1][1]}/{vitals[-1][2]}): {tip['text']!r}")

            # Filters: unticking a kind hides its events; an object shows only its own.
            move_scrubber(b, 1)
            kinds = b.evaluate("Array.from(document.querySelectorAll('#kind-filters input'), i => i.dataset.kind)")
            all_events = b.evaluate("window.sorrelwickView.matchingEvents()")
            data = b.evaluate("JSON.parse(document.getElementById('session-data').textContent)")
            ev_kinds, ev_objects = data["events"]["kinds"], data["events"]["objects"]
            if kinds:
                kind = kinds[0]
                b.evaluate(f"document.querySelector('#kind-filters input[data-kind=\"{kind}\"]').click()")
                kind_code = data["event_kinds"].index(kind)
                left = b.evaluate("window.sorrelwickView.eventRows()")
                check(all(ev_kinds[e] != kind_code for e in left), f"no {kind} row once it is unticked")
                check(b.evaluate("window.sorrelwickView.matchingEvents()") == all_events - ev_kinds.count(kind_code),
                      f"unticking {kind} hides exactly its events")
                b.evaluate("document.getElementById('kinds-all').click()")
                check(b.evaluate("window.sorrelwickView.matchingEvents()") == all_events, "all kinds shows them all again")
            if data["objects"]:
                b.evaluate("(() => { const s = document.getElementById('object-filter'); s.value = '0';"
                           " s.dispatchEvent(new Event('change')); })()")
                rows = b.evaluate("window.sorrelwickView.eventRows()")
                mine = sum(1 for o in ev_objects if o == 0)
                check(all(ev_objects[e] == 0 for e in rows), "the object filter shows only that object's events")
                check(b.evaluate("window.sorrelwickView.matchingEvents()") == mine, "and all of them")
                b.evaluate("document.getElementById('kinds-none').click()")
                check(b.evaluate("window.sorrelwickView.eventRows()") == [], "no kinds shows no event")

            if screenshot:
                b.evaluate("document.getElementById('kinds-all').click()")
                b.evaluate("(() => { const s = document.getElementById('object-filter'); s.value = '-2';"
                           " s.dispatchEvent(new Event('change')); })()")
                move_scrubber(b, screenshot_line)
                # Select the first creature, as a user clicking its marker would.
                b.evaluate("(() => { const m = window.sorrelwickView.markers().find(m => m.kind === 'creature');"
                           " if (m) { const b = Array.from(document.querySelectorAll('#events td:nth-child(3)'))"
                           ".find(td => td.textContent.endsWith(m.guid)); if (b) b.parentElement.click(); } })()")
                move_scrubber(b, screenshot_line)
                b.evaluate("document.getElementById('fit').click()")
                b.screenshot(screenshot)
            check(b.errors == [], f"no console error while used: {b.errors}")
        run_address(exe, probe_exe, session, page, total)


HOSTILE = [
    '{"format":"sorrelwick-replay","version":2}',
    '{"seed_player":{"guid":"0x50000001","name":"</script><script>window.pwned=1</script>",'
    '"position":{"landblock_id":2847146009,"coords":{"x":80.0,"y":80.0,"z":94.0},"rotation":{"w":1.0,"x":0.0,"y":0.0,"z":0.0}}}}',
    '{"clock":100.0}',
    '{"kind":"ObjectCreate","guid":"0x80000A01","item_type":16,"position":{"landblock_id":2847146009,'
    '"coords":{"x":90.0,"y":80.0,"z":94.0},"rotation":{"w":1.0,"x":0.0,"y":0.0,"z":0.0}},'
    '"public_description":{"name":"<img src=x onerror=\\"window.pwned=2\\">\\u2028&amp;<!--"}}',
    '{"kind":"ServerMessage","recipient":"0x50000001","text":"<svg onload=window.pwned=3>","message_type":0}',
]


# The player walks on in the local simulation (the server gave it a velocity) while routine server
# positions place it a little behind; a wolf runs at a steady pace through 30 steps (which the
# page keeps as runs of poses, each near the world's); then the player teleports to another
# landblock.
def at(x, y, block=2847146009):
    return {"landblock_id": block, "coords": {"x": x, "y": y, "z": 94.0}, "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def update_position(x, y, seq, teleport=0, block=2847146009):
    return {"kind": "UpdatePosition", "flags": 4, "position": at(x, y, block), "instance_sequence": 1,
            "position_sequence": seq, "teleport_sequence": teleport, "force_position_sequence": 0, "guid": "0x50000001"}


def velocity(guid, x, y, seq):
    return {"kind": "VectorUpdate", "guid": guid, "velocity": {"x": x, "y": y, "z": 0.0},
            "omega": {"x": 0.0, "y": 0.0, "z": 0.0}, "instance_sequence": 1, "vector_sequence": seq}


WALK = [
    {"format": "sorrelwick-replay", "version": 2},
    {"seed_player": {"guid": "0x50000001", "name": "Ann", "position": at(80.0, 80.0)}},
    {"clock": 100.0},
    {"kind": "ObjectCreate", "guid": "0x80000A01", "item_type": 16, "movement_buffer": "00003d00010000003d000000",
     "position": at(95.0, 86.0), "physics_state": 1032, "sequences": [1] * 9, "public_description": {"name": "Grey Wolf"}},
    update_position(80.0, 80.0, 1),
    velocity("0x50000001", 2.0, 0.0, 1),
    velocity("0x80000A01", -3.0, -1.0, 2),
    *([{"step": 0.5}] * 30),
    update_position(80.5, 80.0, 2),
    {"step": 0.5},
    {"kind": "PlayerTeleport", "teleport_sequence": 1},
    update_position(30.0, 40.0, 3, teleport=1, block=2103705619),
    {"clock": 101.0},
]


WALK_APART = 38      # the line of the routine position after the steps
WALK_END = len(WALK)


def run_walk(exe, probe_exe):
    with tempfile.TemporaryDirectory() as tmp:
        session = os.path.join(tmp, "walk.jsonl")
        with open(session, "w") as f:
            f.write("".join(json.dumps(line) + "\n" for line in WALK))
        # The fixture shows what it is for: the two poses apart after the steps, together after
        # the teleport, which moves the player more than a landblock; the wolf's steps a run.
        check(WALK[WALK_APART - 1]["kind"] == "UpdatePosition", "the fixture's lines are where the test looks")
        apart = probe(probe_exe, session, WALK_APART)["objects"]["0x50000001"]
        check(apart["simulated"]["x"] != apart["x"], f"after the steps the simulated pose is ahead: {apart}")
        run_page(exe, probe_exe, session)
        page = os.path.join(tmp, "walk.html")
        make_page(exe, session, page)
        with cdp.Browser() as b:
            b.open("file://" + page + f"#line={WALK_APART}")
            data = b.evaluate("JSON.parse(document.getElementById('session-data').textContent)")
            wolf = next(o for o in data["objects"] if o["guid"] == "0x80000A01")
            check(any(len(s) == 11 for s in wolf["samples"]), f"the wolf's steady steps are kept as a run: {wolf['samples']}")
            player = [m for m in b.evaluate("window.sorrelwickView.markers()") if m["kind"] == "player"]
            check(len(player) == 1 and "simulated" in player[0], f"at line {WALK_APART} the simulated pose is drawn: {player}")
            check(any(l["text"] == "simulated" for l in b.evaluate("window.sorrelwickView.labels()")),
                  "and labelled as such")
            b.evaluate(f"location.hash = '#line={WALK_END}'")
            wait_for(b, f"window.sorrelwickView.line === {WALK_END}", "a new address moves the page to its line")
            pieces = b.evaluate("window.sorrelwickView.trails()").get("0x50000001", [])
            check(len(pieces) == 1, f"the player's walk before the teleport is one piece of trail: {pieces}")
            check_trails(b, "after the teleport")


def live_object(obj, pose, kinds):
    """An object of the live state, from the page's data and the world's pose."""
    held = pose["landblock"] == 0 or pose["held"]
    return {"guid": obj, "kind": kinds[obj][0], "name": kinds[obj][1],
            "position": None if held else {"x": pose["x"], "y": pose["y"], "z": pose["z"], "heading": 0}}


def run_live(exe, probe_exe, session):
    with tempfile.TemporaryDirectory() as tmp:
        page = os.path.join(tmp, "page.html")
        make_page(exe, session, page)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        start = html.index('<script type="application/json" id="session-data">') + len('<script type="application/json" id="session-data">')
        end = html.index("</script>", start)
        data = json.loads(html[start:end])
        kinds = {o["guid"]: (o["kind"], o["name"]) for o in data["objects"]}
        live_page = os.path.join(tmp, "live.html")
        with open(live_page, "w", encoding="utf-8") as f:
            f.write(html[:start] + json.dumps({"live": True, "source": "walk.jsonl"}) + html[end:])
        total = session_lines(session)
        first = min(3, total)
        with cdp.Browser() as b:
            b.open("file://" + live_page)
            check(b.errors == [], f"no console error on the empty live page: {b.errors}")
            check(b.evaluate("window.sorrelwickView.markers().length") == 0, "the live page starts with an empty world")
            poses = probe(probe_exe, session, first)
            state = {"line": first, "clock": 100.0,
                     "objects": [live_object(g, p, kinds) for g, p in sorted(poses["objects"].items())]}
            b.evaluate(f"window.sorrelwickView.live.reset({json.dumps(state)})")
            compare_positions(b, poses, f"live, reset at line {first}")
            check(b.evaluate("window.sorrelwickView.line") == first, f"the reset shows line {first}")
            previous = poses
            for line in range(first + 1, total + 1):
                poses = probe(probe_exe, session, line)
                changed = [live_object(g, p, kinds) for g, p in sorted(poses["objects"].items())
                           if previous["objects"].get(g) != p]
                removed = sorted(set(previous["objects"]) - set(poses["objects"]))
                update = {"line": line, "clock": None, "objects": changed, "removed": removed}
                b.evaluate(f"window.sorrelwickView.live.apply({json.dumps(update)})")
                check(b.evaluate("window.sorrelwickView.line") == line, f"live: the page follows line {line}")
                compare_positions(b, poses, f"live, line {line}")
                check_trails(b, f"live, line {line}")
                previous = poses
            check(b.evaluate("document.getElementById('line-label').textContent").startswith(f"line {total} / {total}"),
                  "the live label shows the newest line")
            if total > first:
                move_scrubber(b, first)
                b.evaluate(f"window.sorrelwickView.live.apply({json.dumps({'line': total + 1, 'clock': None, 'objects': [], 'removed': []})})")
                check(b.evaluate("window.sorrelwickView.line") == first, "moved back, the page stays at its line")
                check(b.evaluate("window.sorrelwickView.lines") == total + 1, "while the scrubber reaches the newest")
            check(b.errors == [], f"no console error while live: {b.errors}")


def run_hostile(exe):
    with tempfile.TemporaryDirectory() as tmp:
        session = os.path.join(tmp, "hostile.jsonl")
        with open(session, "w") as f:
            f.write("\n".join(HOSTILE) + "\n")
        page = os.path.join(tmp, "page.html")
        make_page(exe, session, page)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        check(html.count("</script>") == 2, "the session's text closes no script element")
        with cdp.Browser() as b:
            b.open("file://" + page)
            check(b.errors == [], f"no console error: {b.errors}")
            # Show everything that carries the names: the creature and the player selected, each
            # event's detail opened.
            b.evaluate("document.querySelectorAll('#off-map button, #events tr').forEach(e => e.click())")
            b.evaluate("document.querySelectorAll('#events tr').forEach(e => e.click())")
            check(b.evaluate("window.pwned === undefined"), "no script from the session ran")
            check(b.evaluate("document.querySelectorAll('img, svg').length") == 0, "no element from the session exists")
            names = b.evaluate("window.sorrelwickView.markers().length")
            check(names == 2, f"both objects are drawn ({names})")
            text = b.evaluate("document.body.textContent")
            check("<img src=x" in text, "the hostile name is shown as text")


def run_shot(exe, session, png, size, address):
    width, height = (int(v) for v in size.split("x"))
    with tempfile.TemporaryDirectory() as tmp:
        if session == "walk":
            session = os.path.join(tmp, "walk.jsonl")
            with open(session, "w") as f:
                f.write("".join(json.dumps(line) + "\n" for line in WALK))
        page = os.path.join(tmp, os.path.basename(session).replace(".input.jsonl", "").replace(".jsonl", "") + ".html")
        make_page(exe, session, page)
        with cdp.Browser(width=width, height=height) as b:
            b.open("file://" + page + "#" + address)
            b.evaluate("""(() => {
                const c = document.getElementById('plot-vitals'), r = c.getBoundingClientRect();
                const n = window.sorrelwickView.line, x = r.left + 72 + (n - 1) / (Math.max(2, window.sorrelwickView.lines) - 1) * (r.width - 88);
                c.dispatchEvent(new MouseEvent('mousemove', {clientX: x + 0.5, clientY: r.top + r.height / 3, bubbles: true}));
            })()""")
            b.screenshot(png)
            check(b.errors == [], f"no console error: {b.errors}")


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "page":
        shot, shot_line = None, None
        if "--screenshot" in sys.argv:
            shot = sys.argv[sys.argv.index("--screenshot") + 1]
            shot_line = int(sys.argv[sys.argv.index("--screenshot-line") + 1])
        run_page(sys.argv[2], sys.argv[3], sys.argv[4], shot, shot_line)
    elif len(sys.argv) == 4 and sys.argv[1] == "walk":
        run_walk(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "live":
        run_live(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 7 and sys.argv[1] == "shot":
        run_shot(*sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "hostile":
        run_hostile(sys.argv[2])
    else:
        sys.exit(__doc__)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("ok")


if __name__ == "__main__":
    main()
