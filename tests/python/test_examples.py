# SPDX-License-Identifier: MIT
"""The bot examples of examples/python, run as a bot author runs them, print what they should.

CTest runs each on its own (python:example:NAME); the install check runs them against the
installed package."""

import json
import subprocess
import sys

from conftest import SOURCE_ROOT

EXAMPLES = SOURCE_ROOT / "examples" / "python"


def run(name, *args):
    done = subprocess.run([sys.executable, str(EXAMPLES / f"{name}.py"), *map(str, args)], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def test_hunter():
    # The player stands at x 190 of its landblock; the rat at x 6 of the next one east is
    # 192 - 190 + 6 = 8 m away, nearer than the wolf 40 m west, and comes to 4 m, then 1 m.
    assert run("hunter") == [
        "target: Grey Wolf (0x80000A01) at 40.0 m",
        "target: Mud Rat (0x80000A02) at 8.0 m",
        "  it moves: now 4.0 m away",
        "  its health: 60%",
        "  it moves: now 1.0 m away",
        "  its health: 15%",
        "  its health: 0%",
        "status: DeathMotionObserved",
    ]


def test_inventory_keeper():
    # Strength 10 + 90 carries 150 x 100; the burden is the four items the player holds
    # (50 + 10 + 600 + 100), not the gem inside the pack, whose own burden covers it. The pack
    # takes a container slot, the other three the main pack's four places: the first loot fills
    # the main pack, the second goes into the pack.
    assert run("inventory_keeper") == [
        "burden 760 of 15000 (5.1%)",
        "main pack: 3 of 4 items, side packs: 1 of 2",
        "the pack: 1 of 24 items",
        "Rusty Key goes into Ann",
        "Old Coin goes into Pack",
    ]


def test_record_session(tmp_path, exe):
    out = tmp_path / "session.jsonl"
    assert run("record_session", out) == [
        "recorded 8 lines, the bot saw 4 events:",
        "  EntitySpawned, EntityHealthUpdated, RuntimeBodyRemoved, EntityDespawned",
        "replayed: 4 events, the same as the bot saw: True",
        "the wolf's last health: 0.25",
    ]
    # The recording is a stream the executable replays to the same events.
    replayed = subprocess.run([str(exe), "replay", str(out)], capture_output=True, text=True, timeout=60,
                              check=True).stdout.splitlines()
    kinds = [json.loads(line).get("kind") for line in replayed]
    assert kinds == ["EntitySpawned", "EntityHealthUpdated", "RuntimeBodyRemoved", "EntityDespawned"]

