# SPDX-License-Identifier: MIT
"""A bot's session recorded with `Recorder` replays through `sorrelwick replay` to exactly the
events the bot saw, whatever clock its world was on."""

import io
import json
import subprocess

import pytest

import sorrelwick
from conftest import GOLDEN
from test_replay_parity import SESSIONS


def drive(world, stream):
    """A bot that gets the golden session's lines from its network layer, one call each."""
    seen = []
    for text in stream.splitlines():
        if not text.strip():
            continue
        line = json.loads(text)
        if "format" in line:
            continue
        if "clock" in line:
            world.set_clock(float(line["clock"]))
        elif "tick" in line:
            seen += world.tick()
        elif "step" in line:
            seen += world.step(float(line["step"]))
        elif "seed_player" in line:
            seed = line["seed_player"]
            world.seed_player(int(seed["guid"], 16), seed["name"], seed["position"])
        else:
            seen += world.handle(line)[1]
    return seen


def replayed(exe, path):
    run = subprocess.run([str(exe), "replay", str(path)], capture_output=True, text=True, timeout=60, check=True)
    return [{k: v for k, v in json.loads(l).items() if k != "line"} for l in run.stdout.splitlines()]


@pytest.mark.parametrize("name", SESSIONS)
def test_a_recorded_bot_replays_to_the_events_it_saw(name, exe, tmp_path):
    stream = (GOLDEN / f"{name}.input.jsonl").read_text()
    path = tmp_path / "bot.jsonl"
    with sorrelwick.Recorder(path, sorrelwick.World.synthetic()) as world:
        seen = drive(world, stream)
        assert world.entity_guids() is not None  # views are the world's own
    assert path.read_text().splitlines()[0] == '{"format":"sorrelwick-replay","version":2}'
    assert replayed(exe, path) == seen


def test_a_world_on_its_own_clock_is_recorded_with_the_readings_it_used(exe, tmp_path):
    stream = (GOLDEN / "sweep.input.jsonl").read_text()
    # The same bot on an anchored clock: its ticks read the clock as it runs.
    bot_lines = [l for l in stream.splitlines() if '"clock"' not in l]
    world = sorrelwick.World.synthetic()
    world.anchor_clock(1000.0)
    path = tmp_path / "anchored.jsonl"
    with sorrelwick.Recorder(path, world) as recording:
        seen = drive(recording, "\n".join(bot_lines))
    clocks = [json.loads(l)["clock"] for l in path.read_text().splitlines() if l.startswith('{"clock"')]
    assert clocks and all(c >= 1000.0 for c in clocks)
    assert replayed(exe, path) == seen


def test_handle_lines_and_an_open_file(exe, tmp_path):
    stream = (GOLDEN / "fight.input.jsonl").read_text()
    out = io.StringIO()
    with sorrelwick.Recorder(out, sorrelwick.World.synthetic()) as world:
        seen = world.handle_lines(stream)
    assert not out.closed
    path = tmp_path / "lines.jsonl"
    path.write_text(out.getvalue())
    assert replayed(exe, path) == [{k: v for k, v in e.items() if k != "line"} for e in seen]


def test_a_refused_message_is_not_recorded(tmp_path):
    path = tmp_path / "refused.jsonl"
    with sorrelwick.Recorder(path, sorrelwick.World.synthetic()) as world:
        with pytest.raises(sorrelwick.ReplayLineError):
            world.handle({"kind": "ObjectDelete", "guid": "0x1"})
    assert path.read_text().splitlines() == ['{"format":"sorrelwick-replay","version":2}']
