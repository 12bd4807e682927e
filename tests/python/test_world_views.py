# SPDX-License-Identifier: MIT
"""Views and threads: copies in the notation, and one thread at a time per World."""

import threading

import pytest

import sorrelwick
from conftest import GOLDEN


def session(name):
    world = sorrelwick.World.synthetic()
    world.handle_lines((GOLDEN / f"{name}.input.jsonl").read_text())
    return world


def test_views_after_a_trade_session():
    world = session("trade")
    summary = world.summary()
    assert world.trade() == summary["trade"]
    player = world.player()
    assert player["guid"] == summary["player"]["guid"] and player["name"] == world.player_name()
    assert player["inventory"] == summary["inventory"]
    assert {"attributes", "vitals", "skills", "enchantments", "derived_stats", "level"} <= player.keys()
    for guid in world.entity_guids():
        entity = world.entity(guid)
        assert entity["guid"] == guid
        assert all(isinstance(m, dict) for m in entity["properties"].values())
        assert world.runtime_pose(guid) is not None


def test_views_are_copies_and_change_nothing():
    world = session("fight")
    guid = world.entity_guids()[0] if world.entity_guids() else "0x50000001"
    before = world.player()
    before["name"] = "changed"
    assert world.player() != before
    assert world.player() == world.player()  # the derived statistics are computed on a copy
    assert world.entity("0x7FFFFFFF") is None and world.entity(0x7FFFFFFF) is None
    assert world.combat_target_status(guid) in ("Available", "Unavailable", "DeathMotionObserved")
    assert world.suggested_combat_mode() in ("Undef", "NonCombat", "Melee", "Missile", "Magic")
    with pytest.raises(sorrelwick.Error, match='a guid is "0x" and eight hex digits'):
        world.entity("0x1")
    with pytest.raises(sorrelwick.Error, match="32-bit"):
        world.entity(-1)


def long_stream(lines=200_000):
    head = (GOLDEN / "fight.input.jsonl").read_text().splitlines()[:4]
    move = ('{"kind":"VectorUpdate","guid":"0x80000A01","velocity":{"x":1.0,"y":0.5,"z":0.0},'
            '"omega":{"x":0.0,"y":0.0,"z":0.25},"instance_sequence":1,"vector_sequence":%d}')
    return "\n".join(head + [move % (i % 65536) for i in range(lines)]) + "\n"


def test_a_second_thread_is_refused_while_a_stream_runs():
    world = sorrelwick.World.synthetic()
    stream = long_stream()
    started = threading.Event()
    result = {}

    def run():
        started.set()
        result["events"] = world.handle_lines(stream, as_text=True)

    worker = threading.Thread(target=run)
    worker.start()
    started.wait()
    refused = None
    while worker.is_alive() and refused is None:
        try:
            world.tick()
        except sorrelwick.Error as error:
            refused = str(error)
    worker.join()
    assert refused == "this World is in use by another thread; a World serves one thread at a time"
    # The stream was applied whole and the world serves the next caller.
    assert result["events"].count("\n") == sorrelwick.World.synthetic().handle_lines(stream, as_text=True).count("\n")
    assert world.entity_guids() == ["0x50000001", "0x80000A01"]


def test_separate_worlds_run_in_parallel_threads():
    stream = long_stream(20_000)
    expected = sorrelwick.World.synthetic().handle_lines(stream, as_text=True)
    outputs = [None] * 4

    def run(i):
        outputs[i] = sorrelwick.World.synthetic().handle_lines(stream, as_text=True)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert outputs == [expected] * 4
