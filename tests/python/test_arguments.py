# SPDX-License-Identifier: MIT
"""What a new user hands the package: guids as ints or texts everywhere, a session's path where
its text is read, and signatures help() can show."""

import inspect
import json
import pathlib
import re

import pytest

import sorrelwick
from conftest import GOLDEN

ME = 0x50000001
HERE = {"landblock_id": 0xA9B40019, "coords": {"x": 80.0, "y": 80.0, "z": 94.0},
        "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def world_with(guid_form):
    """A player holding a pack holding a gem, every guid given in `guid_form`."""
    world = sorrelwick.World.synthetic()
    world.set_clock(10.0)
    world.seed_player(guid_form(ME), "Ann", HERE)
    world.handle({"kind": "ObjectCreate", "guid": guid_form(0x80000B10), "item_type": 2,
                  "public_description": {"name": "Pack", "container": guid_form(ME), "items_capacity": 24}})
    world.handle({"kind": "ObjectCreate", "guid": guid_form(0x80000B11), "item_type": 2,
                  "public_description": {"name": "Gem", "container": guid_form(0x80000B10)}})
    world.handle({"kind": "ViewContents", "recipient": guid_form(ME), "container": guid_form(0x80000B10),
                  "items": [{"guid": guid_form(0x80000B11)}]})
    return world


@pytest.mark.parametrize("guid_form", [int, lambda g: f"0x{g:08X}", lambda g: f"0x{g:08x}"],
                         ids=["int", "text", "lower-case text"])
def test_a_guid_is_an_int_or_its_text_in_every_field(guid_form):
    world = world_with(guid_form)
    assert world.save() == world_with(int).save()
    assert world.entity(0x80000B11)["properties"]["instance_ids"] == {2: "0x80000B10"}
    assert world.open_containers() == ["0x80000B10"]
    assert world.storage_usage(guid_form(0x80000B10))["main_pack_items"] == 1
    assert world.distance(ME, "0x50000001") is not None


def test_the_recorder_writes_int_guids_as_text(exe, tmp_path):
    import subprocess
    with sorrelwick.Recorder(tmp_path / "s.jsonl", sorrelwick.World.synthetic()) as world:
        world.set_clock(5.0)
        world.seed_player(ME, "Ann", HERE)
        seen = world.handle({"kind": "ObjectCreate", "guid": 0x80000B10, "position": HERE,
                             "public_description": {"container": ME}})[1]
        seen += world.handle('{"kind": "ObjectDelete", "guid": 2147486480}')[1]
    lines = (tmp_path / "s.jsonl").read_text().splitlines()
    assert '"seed_player":{"guid":"0x50000001"' in lines[2]
    assert lines[3].startswith('{"kind":"ObjectCreate","guid":"0x80000B10",') and '"container":1342177281' in lines[3]
    assert lines[4] == '{"kind":"ObjectDelete","guid":"0x80000B10"}'
    out = subprocess.run([str(exe), "replay", str(tmp_path / "s.jsonl")], capture_output=True, text=True,
                         timeout=60, check=True).stdout
    assert [json.loads(line)["kind"] for line in out.splitlines()] == [e["kind"] for e in seen]


def test_handle_lines_says_to_pass_a_path_for_a_str_naming_a_file(tmp_path):
    session = tmp_path / "session.jsonl"
    session.write_text((GOLDEN / "fight.input.jsonl").read_text())
    world = sorrelwick.World.synthetic()
    with pytest.raises(sorrelwick.Error) as raised:
        world.handle_lines(str(session))
    assert str(raised.value) == (f'handle_lines() reads a str as the stream\'s text, and "{session}" is the name of '
                                 f'a file: pass pathlib.Path("{session}") or an open file to read the file')
    assert world.entity_guids() == []
    # The ways that do read the file, and a str that names no file, which is still text.
    assert world.handle_lines(pathlib.Path(session)) == sorrelwick.World.synthetic().handle_lines(session.read_text())
    with open(session) as f:
        assert sorrelwick.World.synthetic().handle_lines(f)
    with pytest.raises(sorrelwick.ReplayLineError, match="invalid JSON"):
        world.handle_lines(str(tmp_path / "missing.jsonl"))


def public_methods(cls):
    return [(name, member) for name, member in vars(cls).items()
            if not name.startswith("_") and callable(getattr(cls, name))]


def compiled_calls():
    for cls in (sorrelwick.World, sorrelwick.Archive, sorrelwick.LegacyFile, sorrelwick.Region, sorrelwick.Tables):
        yield from ((name, getattr(cls, name)) for name, _ in public_methods(cls))
    yield from ((name, getattr(sorrelwick, name)) for name in sorrelwick.__all__
                if inspect.isbuiltin(getattr(sorrelwick, name)))


def test_help_shows_named_parameters_and_real_types():
    calls = list(compiled_calls())
    assert len(calls) > 60
    for name, call in calls:
        signature = call.__doc__.splitlines()[0]
        assert signature.startswith(f"{name}("), name
        # pybind11's own names for "anything", and nameless parameters (arg0), say nothing.
        assert not re.search(r"(: |-> )(handle|object)\b|\barg\d", signature), signature
    assert sorrelwick.World.storage_usage.__doc__.startswith(
        "storage_usage(self: sorrelwick._sorrelwick.World, container: int | str) -> dict | None")
    assert "source: str | bytes | os.PathLike | IO" in sorrelwick.World.handle_lines.__doc__
    assert "kind: int | None = None, of: int | str | None = None" in sorrelwick.World.nearby.__doc__
    assert inspect.getdoc(sorrelwick.World)
