#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A recorder round trip: record what a bot does to its world, replay it, get the same events.

    PYTHONPATH=build/release/bindings/python python3 examples/python/record_session.py [OUT]

Wrap the world in sorrelwick.Recorder and use what it returns in its place: every message,
tick, step, clock change and seeded player is written as a line of a replay stream (OUT, by
default session.jsonl in a scratch folder). `sorrelwick replay OUT` or World.handle_lines then
gives exactly the events the bot saw, which is what makes a bug report out of a bot's session.
"""

import pathlib
import sys
import tempfile

import sorrelwick
from sorrelwick import EventKind, GameEventKind, ItemType, MessageKind

ME = "0x50000001"
HOME = {"landblock_id": 0xA9B40019, "coords": {"x": 80.0, "y": 80.0, "z": 94.0},
        "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def play(world):
    """The bot: meets a wolf, sees it hurt, loses sight of it. Returns the events it saw."""
    seen = []
    world.set_clock(100.0)
    world.seed_player(ME, "Ann", HOME)
    wolf = {**HOME, "coords": {"x": 95.0, "y": 86.0, "z": 94.0}}
    seen += world.handle({"kind": MessageKind.ObjectCreate, "guid": 0x80000A01, "item_type": ItemType.CREATURE,
                          "position": wolf, "sequences": [1] * 9,
                          "public_description": {"name": "Grey Wolf"}})[1]
    seen += world.handle({"kind": GameEventKind.UpdateHealth, "recipient": ME, "guid": "0x80000A01",
                          "health_fraction": 0.25})[1]
    seen += world.handle({"kind": MessageKind.ObjectDelete, "guid": "0x80000A01"})[1]
    world.advance_clock(2.0)
    seen += world.tick()
    return seen


def main():
    scratch = tempfile.TemporaryDirectory()
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(scratch.name) / "session.jsonl"

    with sorrelwick.Recorder(out, sorrelwick.World.synthetic()) as world:
        seen = play(world)
    print(f"recorded {len(out.read_text().splitlines())} lines, the bot saw {len(seen)} events:")
    print(" ", ", ".join(event["kind"] for event in seen))

    # Replaying the file in a fresh world gives the same events, each tagged with its line.
    replayed = sorrelwick.World.synthetic().handle_lines(out)
    again = [{k: v for k, v in event.items() if k != "line"} for event in replayed]
    print("replayed:", len(again), "events, the same as the bot saw:", again == seen)
    print("the wolf's last health:",
          [e["health_fraction"] for e in again if e["kind"] == EventKind.EntityHealthUpdated][-1])


if __name__ == "__main__":
    main()
