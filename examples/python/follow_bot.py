#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A bot's eyes: load a session, follow the player's vitals and the nearest creature.

    PYTHONPATH=build/release/bindings/python python3 examples/python/follow_bot.py [SESSION]

SESSION is a replay stream (docs/replay-format.md); the default is the golden "fight" session.
Each message goes through World.handle as a dict, the way a bot hands over what its network
layer decoded, and the bot prints what changed that it cares about.
"""

import json
import math
import pathlib
import sys

import sorrelwick

CREATURE = 16  # item_type of a creature


def distance(a, b):
    if a is None or b is None or a["landblock_id"] != b["landblock_id"]:
        return math.inf
    return math.dist([a["coords"][k] for k in "xyz"], [b["coords"][k] for k in "xyz"])


def nearest_creature(world):
    me = world.runtime_pose(world.player()["guid"])
    best = None
    for guid in world.entity_guids():
        entity = world.entity(guid)
        if entity["properties"]["ints"].get(1) != CREATURE or guid == world.player()["guid"]:
            continue
        d = distance(me, world.runtime_pose(guid))
        if best is None or d < best[0]:
            best = (d, entity["name"] or guid, world.combat_target_status(guid))
    return best


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "tests/data/replay/fight.input.jsonl"
    world = sorrelwick.World.synthetic()
    seen = None
    for text in path.read_text().splitlines():
        line = json.loads(text)
        if "clock" in line:
            world.set_clock(float(line["clock"]))
        elif "seed_player" in line:
            seed = line["seed_player"]
            world.seed_player(seed["guid"], seed["name"], seed["position"])
        elif "tick" in line:
            world.tick()
        elif "step" in line:
            world.step(float(line["step"]))
        elif "kind" in line:
            _, events = world.handle(line)
            for event in events:
                if event["kind"] == "VitalUpdated":
                    v = event["record"]
                    print(f"vital {v['vital']}: {v['current']}/{v['current_max']}")
        now = nearest_creature(world)
        view = None if now is None else (now[1], now[2], "far" if math.isinf(now[0]) else f"{now[0]:.1f} m")
        if view != seen:
            print("nearest creature:", "none" if view is None else f"{view[0]} ({view[1]}), {view[2]}")
            seen = view
    print(world)


if __name__ == "__main__":
    main()
