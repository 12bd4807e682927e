#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A hunter: find the nearest creature, follow it as it moves, watch its health.

    PYTHONPATH=build/release/bindings/python python3 examples/python/hunter.py

A bot's network layer decodes what the server sends into dicts of the replay notation
(docs/replay-format.md); here a short fight stands in for the server. The bot hands each
message to World.handle and reacts to the events that come back.
"""

import sorrelwick
from sorrelwick import EventKind, GameEventKind, ItemType, MessageKind

ME = "0x50000001"
LANDBLOCK = 0xA9B40019  # a cell of landblock (0xA9, 0xB4); the next one east is 0xAAB40019


def at(x, y, landblock=LANDBLOCK):
    """A position dict: metres inside the 192-metre landblock."""
    return {"landblock_id": landblock, "coords": {"x": x, "y": y, "z": 94.0},
            "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def creature(guid, name, position):
    # Guids go in as text or as ints; the world writes them back as text.
    return {"kind": MessageKind.ObjectCreate, "guid": guid, "item_type": ItemType.CREATURE,
            "position": position, "sequences": [1] * 9, "public_description": {"name": name}}


def moved(guid, position, sequence):
    return {"kind": MessageKind.UpdatePosition, "guid": guid, "position": position, "flags": 4,
            "instance_sequence": 1, "position_sequence": sequence, "teleport_sequence": 1,
            "force_position_sequence": 1}


def health(guid, fraction):
    return {"kind": GameEventKind.UpdateHealth, "recipient": ME, "guid": guid, "health_fraction": fraction}


def falls_dead(guid):
    # The creature's motion turns to the death command (0x11).
    state = {"flags": 3, "current_style": 60, "forward_command": 0x11, "commands": []}
    return {"kind": MessageKind.UpdateMotion, "guid": guid, "movement": {"MovementInvalid": {"state": state}},
            "instance_sequence": 1, "movement_sequence": 2, "server_control_sequence": 2, "style": 60}


# What the server says, in order: two creatures come into view, one of them (across the
# landblock boundary, 8 m east of the player) comes closer and is beaten.
SERVER = [
    creature("0x80000A01", "Grey Wolf", at(150.0, 80.0)),
    creature(0x80000A02, "Mud Rat", at(6.0, 80.0, LANDBLOCK + 0x01000000)),
    moved("0x80000A02", at(2.0, 80.0, LANDBLOCK + 0x01000000), 2),
    health("0x80000A02", 0.6),
    moved("0x80000A02", at(190.0, 81.0), 3),
    health("0x80000A02", 0.15),
    health("0x80000A02", 0.0),
    falls_dead("0x80000A02"),
]


def main():
    world = sorrelwick.World.synthetic()
    world.set_clock(100.0)
    world.seed_player(ME, "Ann", at(190.0, 80.0))

    target = None
    for message in SERVER:
        _, events = world.handle(message)
        # The nearest creature within 50 m, measured across landblock boundaries; the player is
        # left out. The hunter goes after whichever is nearest.
        near = world.nearby(50.0, kind=ItemType.CREATURE)
        if near and near[0]["guid"] != target:
            target = near[0]["guid"]
            print(f"target: {near[0]['name']} ({target}) at {near[0]['distance']:.1f} m")
        for event in events:  # events carry plain ints and texts; the enums compare equal to them
            if event["kind"] == EventKind.EntityMoved and event["guid"] == target:
                print(f"  it moves: now {world.distance(ME, target):.1f} m away")
            elif event["kind"] == EventKind.EntityHealthUpdated and event["guid"] == target:
                print(f"  its health: {event['health_fraction']:.0%}")
    print("status:", world.combat_target_status(target))


if __name__ == "__main__":
    main()
