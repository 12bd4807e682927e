# SPDX-License-Identifier: MIT
"""A session fed from Python gives exactly the events `sorrelwick replay` gives (the golden files)."""

import json

import pytest

import sorrelwick
from conftest import GOLDEN

SESSIONS = sorted(p.name[: -len(".input.jsonl")] for p in GOLDEN.glob("*.input.jsonl"))


def golden(name):
    stream = (GOLDEN / f"{name}.input.jsonl").read_text()
    expected = (GOLDEN / f"{name}.expected.jsonl").read_text().splitlines()
    # The last line is the --summary picture; the others are the events.
    return stream, expected[:-1], json.loads(expected[-1])


def feed_one_at_a_time(world, stream):
    """The host's loop in Python: one call per line, each event tagged with its line."""
    events = []
    for number, text in enumerate(stream.splitlines(), start=1):
        if not text.strip():
            continue
        line = json.loads(text)
        if "format" in line:
            continue
        if "clock" in line:
            world.set_clock(float(line["clock"]))
            produced = []
        elif "tick" in line:
            produced = world.tick()
        elif "step" in line:
            produced = world.step(float(line["step"]))
        elif "seed_player" in line:
            seed = line["seed_player"]
            world.seed_player(seed["guid"], seed["name"], seed["position"])
            produced = []
        else:
            outcome, produced = world.handle(line)
            assert outcome in ("Applied", "Ignored", "Dropped")
        events += [{"line": number, **event} for event in produced]
    return events


@pytest.mark.parametrize("name", SESSIONS)
def test_dicts_one_at_a_time_match_the_golden_events(name):
    stream, expected, summary = golden(name)
    world = sorrelwick.World.synthetic()
    assert feed_one_at_a_time(world, stream) == [json.loads(e) for e in expected]
    assert world.summary() == summary


@pytest.mark.parametrize("name", SESSIONS)
def test_handle_lines_gives_the_golden_bytes_and_dicts(name, tmp_path):
    stream, expected, summary = golden(name)
    as_text = sorrelwick.World.synthetic().handle_lines(stream, as_text=True)
    assert as_text.splitlines() == expected
    as_dicts = sorrelwick.World.synthetic()
    assert as_dicts.handle_lines(stream) == [json.loads(e) for e in expected]
    assert as_dicts.summary() == summary
    # A path and a file object read the same stream.
    path = tmp_path / "session.jsonl"
    path.write_text(stream)
    assert sorrelwick.World.synthetic().handle_lines(path, as_text=True) == as_text
    with open(path, "rb") as f:
        assert sorrelwick.World.synthetic().handle_lines(f, as_text=True) == as_text


AWKWARD = [0.1 + 0.2, 1e-7, 5e-324, -0.0, 1e20, 123456789.125, float("nan"), float("-inf")]


@pytest.mark.parametrize("value", AWKWARD, ids=repr)
def test_a_dict_reads_like_its_json_line(value):
    """Floats, -0.0 and the non-finite values reach the library as the JSON line would carry them."""
    message = {
        "kind": "VectorUpdate", "guid": "0x80000A01", "velocity": {"x": value, "y": 0.5, "z": 0},
        "omega": {"x": 0.0, "y": 0.0, "z": value}, "instance_sequence": 1, "vector_sequence": 1,
    }
    create = json.loads((GOLDEN / "fight.input.jsonl").read_text().splitlines()[3])
    assert create["kind"] == "ObjectCreate"
    results = []
    # The line writes the non-finite values as the notation's strings.
    line = json.dumps(message).replace("NaN", '"NaN"').replace("-Infinity", '"-Infinity"')
    for form in (message, line):
        world = sorrelwick.World.synthetic()
        world.handle(create)
        results.append(json.dumps(world.handle(form)))  # NaN compares equal as text
    assert results[0] == results[1]
    assert "EntityVectorUpdated" in results[0]
