#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a folder of made-up sessions to try analyse_sessions.py on, when no recorded ones are at hand.

    python3 examples/python/make_sample_sessions.py FOLDER [--sessions 4] [--seconds 180]

Each session is a replay stream (docs/replay-format.md) of a player hunting: creatures of a few
kinds come into view, some are fought (their health and the player's fall, the server deletes
the dead), some wander off out of sight and are forgotten 25 seconds later, and the player's
health comes back between fights. The same arguments always write the same files.
"""

import argparse
import json
import pathlib
import random

PLAYER = "0x50000001"
HOME = 0xA9B40019  # the landblock the player hunts in
FAR = 0x20200019   # far out of sight
KINDS = ["Grey Wolf", "Drudge Skulker", "Mosswart", "Olthoi Grub"]


def position(cell, x, y):
    return {"landblock_id": cell, "coords": {"x": x, "y": y, "z": 94.0},
            "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def session(rng, seconds):
    yield {"format": "sorrelwick-replay", "version": 2}
    yield {"seed_player": {"guid": PLAYER, "name": "Ann", "position": position(HOME, 80.0, 80.0)}}
    yield {"clock": 100.0}
    yield {"kind": "PrivateUpdateAttribute", "attribute": 2, "ranks": 10, "start": 100, "xp_spent": 5000}
    maximum = 85  # what the vital's ranks, start and the Endurance above come to
    health = maximum
    yield {"kind": "PrivateUpdateVital", "vital": 2, "ranks": 10, "start": 20, "xp_spent": 300, "current": health}
    near = {}   # guid -> [kind, its health fraction]
    next_guid = 0x80000A01
    fight = None
    clock = 100.0
    while clock < 100.0 + seconds:
        clock += 1.0
        yield {"clock": clock}
        if len(near) < 4 and rng.random() < 0.3:
            guid = f"0x{next_guid:08X}"
            next_guid += 1
            near[guid] = [rng.choice(KINDS), 1.0]
            yield {"kind": "ObjectCreate", "guid": guid, "item_type": 16,
                   "position": position(HOME, 80.0 + rng.uniform(-30, 30), 80.0 + rng.uniform(-30, 30)),
                   "public_description": {"name": near[guid][0]}}
        if fight is None and near and rng.random() < 0.2:
            fight = rng.choice(sorted(near))
        if fight is not None:
            near[fight][1] = max(0.0, round(near[fight][1] - rng.uniform(0.1, 0.35), 2))
            yield {"kind": "UpdateHealth", "recipient": PLAYER, "guid": fight, "health_fraction": near[fight][1]}
            health = max(1, health - rng.randint(1, 6))
            yield {"kind": "PrivateUpdateVitalCurrent", "vital": 2, "current": health}
            if near[fight][1] == 0.0:
                yield {"kind": "ObjectDelete", "guid": fight}
                del near[fight]
                fight = None
        elif health < maximum:
            health = min(maximum, health + 5)
            yield {"kind": "PrivateUpdateVitalCurrent", "vital": 2, "current": health}
        for guid in sorted(near):
            if guid != fight and rng.random() < 0.04:
                yield {"kind": "UpdatePosition", "flags": 0, "position": position(FAR, 10.0, 10.0), "guid": guid,
                       "position_sequence": 2}
                del near[guid]
        yield {"tick": None}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--sessions", type=int, default=4)
    parser.add_argument("--seconds", type=int, default=180, help="world-clock seconds each session lasts")
    args = parser.parse_args()
    args.folder.mkdir(parents=True, exist_ok=True)
    for k in range(args.sessions):
        path = args.folder / f"hunt-{k + 1:02}.jsonl"
        with open(path, "w") as f:
            for line in session(random.Random(k), args.seconds):
                f.write(json.dumps(line, separators=(",", ":")) + "\n")
        print(f"wrote {path}")


if __name__ == "__main__":
    main()
