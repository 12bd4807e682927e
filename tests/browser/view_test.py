#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The session viewer's page in a real browser (Debian's headless Chromium).

  view_test.py page SORRELWICK POSE_PROBE SESSION [--screenshot PNG --screenshot-line N]
      Makes the page of SESSION and checks that it loads with no console error; that the markers
      at the end are the objects of `sorrelwick replay --summary`; that after moving the scrubber
      to a line the markers stand where the world had them after that line (from POSE_PROBE, which
      replays the first lines itself); and that the event filters hide what they should.
  view_test.py hostile SORRELWICK
      A session whose names and texts are markup and script runs no script in the page.
"""

import json
import math
import os
import subprocess
import sys
import tempfile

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


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "page":
        shot, shot_line = None, None
        if "--screenshot" in sys.argv:
            shot = sys.argv[sys.argv.index("--screenshot") + 1]
            shot_line = int(sys.argv[sys.argv.index("--screenshot-line") + 1])
        run_page(sys.argv[2], sys.argv[3], sys.argv[4], shot, shot_line)
    elif len(sys.argv) == 3 and sys.argv[1] == "hostile":
        run_hostile(sys.argv[2])
    else:
        sys.exit(__doc__)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("ok")


if __name__ == "__main__":
    main()
