# SPDX-License-Identifier: MIT
"""Bad input raises the right exception with the library's text and leaves the world usable."""

import json
import subprocess

import pytest

import sorrelwick
from conftest import GOLDEN

CREATE = json.loads((GOLDEN / "fight.input.jsonl").read_text().splitlines()[3])

BAD_MESSAGES = [
    # (message, field, text)
    ({"kind": "ObjectDelete", "guid": -1}, "guid", 'line 1: field "guid": out of range for an unsigned 32-bit integer'),
    ({"kind": "ObjectDelete", "guid": 2**32}, "guid", 'line 1: field "guid": out of range for an unsigned 32-bit integer'),
    ({"kind": "ObjectDelete", "guid": True}, "guid",
     'line 1: field "guid": expected a guid string "0x" + 8 hex digits or an integer, got true or false'),
    ({"kind": "ObjectCreate", "public_description": {"container": "pack"}}, "public_description.container",
     'line 1: field "public_description.container": expected an integer or "0x" + 8 hex digits, got "pack"'),
    ({"kind": "PlayerTeleport", "teleport_sequnce": 2}, "teleport_sequnce",
     'line 1: field "teleport_sequnce": unknown field; did you mean "teleport_sequence"?'),
    ({"kind": "ObjectDelete", "guid": "0x12"}, "guid", 'line 1: field "guid": expected a guid "0x" + 8 hex digits, got "0x12"'),
    ({"kind": "Teleport"}, "kind", 'line 1: field "kind": unknown kind "Teleport"'),
    ({"kind": "PlayerTeleport", "teleport_sequence": "2"}, "teleport_sequence",
     'line 1: field "teleport_sequence": expected an integer, got a string'),
    ({"kind": "PlayerTeleport", "teleport_sequence": 70000}, "teleport_sequence", None),
    ({"kind": "PlayerTeleport", "extra": 1}, "extra", None),
    ({"tick": None}, "", 'line 1: expected a message (a line with a "kind"), got a control line'),
    ('{"kind": "ObjectDelete", ', "", None),
]


def fresh_events():
    world = sorrelwick.World.synthetic()
    return world.handle(CREATE)


@pytest.mark.parametrize("message,field,text", BAD_MESSAGES, ids=lambda v: str(v)[:40])
def test_a_bad_message_raises_and_changes_nothing(message, field, text):
    world = sorrelwick.World.synthetic()
    with pytest.raises(sorrelwick.ReplayLineError) as raised:
        world.handle(message)
    error = raised.value
    assert isinstance(error, sorrelwick.Error)
    assert error.line == 1 and error.field == field
    if text is not None:
        assert str(error) == text
    else:  # the text is the library's: line, field, then the reason
        prefix = f'line 1: field "{field}": ' if field else "line 1: "
        assert str(error) == prefix + error.reason
    assert world.entity_guids() == []
    assert world.handle(CREATE) == fresh_events()


@pytest.mark.parametrize("value,text", [
    ({1, 2}, 'field "guid": a value of type set has no form in the replay notation'),
    (object(), 'field "guid": a value of type object has no form in the replay notation'),
    (2**70, 'field "guid": an integer beyond 64 bits is out of range for every field'),
    ("\ud800", 'field "guid": a text that is not valid Unicode (a lone surrogate) has no form in the notation'),
])
def test_a_python_value_without_a_form_is_refused(value, text):
    world = sorrelwick.World.synthetic()
    with pytest.raises(sorrelwick.Error) as raised:
        world.handle({"kind": "ObjectDelete", "guid": value})
    assert type(raised.value) is sorrelwick.Error
    assert str(raised.value) == text
    assert world.handle(CREATE) == fresh_events()


def test_a_line_that_is_not_unicode_is_refused():
    world = sorrelwick.World.synthetic()
    for call in (world.handle, world.handle_lines):
        with pytest.raises(sorrelwick.Error) as raised:
            call('{"kind": "ObjectDelete", "guid": "\ud800"}')
        assert str(raised.value) == \
            "a text that is not valid Unicode (a lone surrogate) is not a line of the replay notation"
    assert world.handle(CREATE) == fresh_events()


def test_nested_paths_name_the_field():
    world = sorrelwick.World.synthetic()
    bad = dict(CREATE, position={"landblock_id": 1, "coords": {"x": "far", "y": 0, "z": 0}})
    with pytest.raises(sorrelwick.ReplayLineError) as raised:
        world.handle(bad)
    assert raised.value.field == "position.coords.x"
    assert str(raised.value) == ('line 1: field "position.coords.x": expected a number (or "NaN", "Infinity", '
                                 '"-Infinity"), got a string')
    with pytest.raises(sorrelwick.Error, match=r'^field "sequences\[2\]": a value of type set'):
        world.handle(dict(CREATE, sequences=[1, 1, {0}]))


def test_handle_lines_stops_at_a_bad_line_and_keeps_what_came_before():
    lines = (GOLDEN / "fight.input.jsonl").read_text().splitlines()
    stream = "\n".join(lines[:4] + ['{"kind":"ObjectDelete","guid":"0xZZ"}'] + lines[4:]) + "\n"
    world = sorrelwick.World.synthetic()
    with pytest.raises(sorrelwick.ReplayLineError) as raised:
        world.handle_lines(stream)
    error = raised.value
    assert (error.line, error.field) == (5, "guid")
    assert str(error) == 'line 5: field "guid": expected a guid "0x" + 8 hex digits, got "0xZZ"'
    assert [e["kind"] for e in error.events] == ["EntitySpawned"]
    assert world.entity_guids() == ["0x50000001", "0x80000A01"]
    with pytest.raises(sorrelwick.ReplayLineError, match=r"^line 1: expected the header"):
        world.handle_lines(lines[1] + "\n")
    assert world.tick() == []  # still usable


def test_clock_refuses_values_that_are_not_finite():
    world = sorrelwick.World.synthetic()
    world.set_clock(5.0)
    for call in (world.set_clock, world.anchor_clock):
        with pytest.raises(sorrelwick.Error, match="not finite"):
            call(float("inf"))
    with pytest.raises(sorrelwick.Error, match="would not be finite"):
        world.advance_clock(float("nan"))
    assert (world.now(), world.clock_source()) == (5.0, "host")


def cli_error(exe, *args):
    run = subprocess.run([str(exe), *args], capture_output=True, text=True)
    assert run.returncode == 1
    assert run.stderr.startswith("sorrelwick: ")
    return run.stderr[len("sorrelwick: "):].rstrip("\n")


def test_a_truncated_archive_gives_the_cli_text(exe, sample_data, tmp_path):
    whole = (sample_data / "assets.swa").read_bytes()
    for cut in (10, len(whole) // 2, len(whole) - 1):
        path = tmp_path / f"cut{cut}.swa"
        path.write_bytes(whole[:cut])
        with pytest.raises(sorrelwick.DataFileError) as raised:
            archive = sorrelwick.Archive.open(str(path))
            for entry in archive.entries():  # a cut payload fails at the read, as in the CLI
                archive.read(entry["namespace"], entry["id"])
        assert isinstance(raised.value, sorrelwick.Error)
        assert str(raised.value) == cli_error(exe, "archive", "extract", str(path), "--all", str(tmp_path / "out"))
        with pytest.raises(sorrelwick.DataFileError):
            sorrelwick.World.open(str(path))


def test_missing_files_and_entries(exe, sample_data, tmp_path):
    missing = str(tmp_path / "nothing.swa")
    with pytest.raises(sorrelwick.DataFileError) as raised:
        sorrelwick.Archive.open(missing)
    assert str(raised.value) == cli_error(exe, "archive", "list", missing)
    archive = sorrelwick.Archive.open(str(sample_data / "assets.swa"))
    with pytest.raises(sorrelwick.DataFileError) as raised:
        archive.read("legacy/portal", 0x01020304)
    assert str(raised.value) == cli_error(exe, "archive", "extract", str(sample_data / "assets.swa"), "0x01020304",
                                          "-o", str(tmp_path / "x"))
    with pytest.raises(sorrelwick.DataFileError):
        sorrelwick.LegacyFile.open(str(sample_data / "assets.swa"))


def test_data_file_errors_say_what_was_asked_and_keep_the_library_text(exe, sample_data, tmp_path):
    archive_path, legacy_path = str(sample_data / "assets.swa"), str(sample_data / "portal.dat")
    not_data = tmp_path / "human.json"
    not_data.write_text(" " * 400 + "{}")
    json_path = str(not_data)
    archive = sorrelwick.Archive.open(archive_path)
    legacy = sorrelwick.LegacyFile.open(legacy_path)
    cases = [
        # (call, message, the library's text, the CLI line it matches or None)
        (lambda: archive.read("nope/ns", 0x0E000004),
         f'{archive_path}: no entry 0x0E000004 in namespace "nope/ns" (the archive holds legacy/portal, '
         'sorrelwick/core)', "File ID 0E000004 not found in provider",
         ("archive", "extract", archive_path, "0x0E000004", "-n", "nope/ns", "-o", str(tmp_path / "x"))),
        (lambda: legacy.read(0x0E000099), f"{legacy_path}: no record 0x0E000099",
         "File ID 0E000099 not found in provider",
         ("dat", "extract", legacy_path, "0x0E000099", "-o", str(tmp_path / "x"))),
        (lambda: sorrelwick.Archive.open(legacy_path),
         f"{legacy_path}: not an asset archive (it is a legacy data file; open it with LegacyFile.open)",
         "Invalid magic for format: SWA", None),
        (lambda: sorrelwick.LegacyFile.open(archive_path),
         f"{archive_path}: not a legacy data file (it is an asset archive; open it with Archive.open)", None, None),
        (lambda: sorrelwick.LegacyFile.open(json_path),
         f"{json_path}: not a legacy data file or an asset archive (IO error: failed to fill whole buffer)",
         "IO error: failed to fill whole buffer", ("dat", "list", json_path)),
        (lambda: sorrelwick.Region.open(json_path),
         f"{json_path}: not a legacy data file or an asset archive (IO error: failed to fill whole buffer)",
         "IO error: failed to fill whole buffer", ("sky", "--region", json_path)),
        (lambda: sorrelwick.World.open(json_path),
         f"{json_path}: not a legacy data file or an asset archive (IO error: failed to fill whole buffer)",
         f"cannot open data file {json_path}: IO error: failed to fill whole buffer", None),
    ]
    for call, message, library_text, cli_args in cases:
        with pytest.raises(sorrelwick.DataFileError) as raised:
            call()
        error = raised.value
        assert str(error) == message
        assert error.library_text == library_text if library_text is not None else error.library_text
        assert error.path == message.split(": ")[0]
        if cli_args is not None:
            assert cli_error(exe, *cli_args) == message
