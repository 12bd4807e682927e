# SPDX-License-Identifier: MIT
"""Sessions as pandas frames: every event `sorrelwick replay` writes is one row, with the same values."""

import json
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import sorrelwick
from conftest import GOLDEN

SESSIONS = sorted(p.name[: -len(".input.jsonl")] for p in GOLDEN.glob("*.input.jsonl"))

ENTITY = {"EntitySpawned", "EntityReplaced", "EntityIdentified"}
GUID_FIELD = {"EntityHealthUpdated", "EntityBookUpdated", "EntityMoved", "EntityVectorUpdated", "EntityMotionUpdated",
              "EntityDespawned", "EntityStateUpdated", "DoorStateChanged", "EntityVisibilityChanged",
              "PropertiesUpdated", "ForcedReposition"}
POSITIONED = {"EntityMoved": "pos", "ForcedReposition": "pos", **{k: "entity.position" for k in ENTITY},
              "PlayerInfo": "info.entity.position"}


def guid(text):
    return int(text, 16)


def f32(value):
    return np.float32(value)


def at(path):
    def get(event):
        value = event
        for key in path.split("."):
            if not isinstance(value, dict) or key not in value:
                return None
            value = value[key]
        return value
    return get


def name_of(event):
    entity = event.get("entity") or (event.get("info") or {}).get("entity")
    strings = dict(entity["properties"]["strings"]) if entity else {}
    if event["kind"] == "FellowshipStateUpdated" and event["fellowship"]:
        return event["fellowship"]["name"]
    if event["kind"] == "FellowshipActivity":
        return event["notice"].get("name")
    return strings.get(1)


def item_type_of(event):
    entity = event.get("entity") or (event.get("info") or {}).get("entity")
    return dict(entity["properties"]["ints"]).get(1) if entity else None


def world_coord(axis):
    def get(event):
        p = at(POSITIONED[event["kind"]])(event)
        index = p["landblock_id"] >> 24 if axis == "x" else (p["landblock_id"] >> 16) & 0xFF
        return index * 192.0 + float(f32(p["coords"][axis]))
    return get


def body_guid(event):
    body = event["body_id"]
    return guid(body.get("Entity") or body.get("LocalPlayer")) if "Ephemeral" not in body else None


# (column, the kinds that fill it, how to read the value from the event's JSON line, conversion).
# A kind not listed for a column must leave it missing.
TABLE = [
    ("guid", ENTITY, at("entity.guid"), guid),
    ("guid", GUID_FIELD, at("guid"), guid),
    ("guid", {"ContainerOpened", "ContainerClosed"}, at("container"), guid),
    ("guid", {"RuntimeBodyChanged", "RuntimeBodyRemoved"}, body_guid, int),
    ("guid", {"PlayerInfo"}, at("info.entity.guid"), guid),
    ("guid", {"SelfServerControlledMotion"}, at("movement.guid"), guid),
    ("guid", {"VendorItemIdentified"}, at("item.guid"), guid),
    *[(column, {kind}, at(f"{path}.{key}"), convert)
      for kind, path in POSITIONED.items()
      for column, key, convert in [("landblock_id", "landblock_id", int), ("x", "coords.x", f32),
                                   ("y", "coords.y", f32), ("z", "coords.z", f32)]],
    ("wx", set(POSITIONED), world_coord("x"), float),
    ("wy", set(POSITIONED), world_coord("y"), float),
    ("name", ENTITY | {"PlayerInfo", "FellowshipStateUpdated", "FellowshipActivity"}, name_of, str),
    ("item_type", ENTITY | {"PlayerInfo"}, item_type_of, int),
    ("physics_state", ENTITY | {"PlayerInfo"}, lambda e: (e.get("entity") or e["info"]["entity"])["physics_state"],
     int),
    ("physics_state", {"EntityStateUpdated"}, at("physics_state"), int),
    ("health_fraction", {"EntityHealthUpdated"}, at("health_fraction"), f32),
    ("health_fraction", ENTITY, at("entity.health_fraction"), f32),
    *[(f"{v}_{a}", {"EntityVectorUpdated"}, at(f"{v}.{a}"), f32) for v in ("velocity", "omega") for a in "xyz"],
    ("body", {"RuntimeBodyChanged", "RuntimeBodyRemoved"}, lambda e: next(iter(e["body_id"])), str),
    ("cause", {"RuntimeBodiesReset"}, at("cause"), str),
    # Not in the replay's line: the sweep's reason, checked on its own below.
    ("cause", {"EntityDespawned"}, lambda e: "swept", {"Deleted", "Expired"}),
    ("state", {"DoorStateChanged"}, at("state"), str),
    ("visible", {"EntityVisibilityChanged"}, at("visible"), bool),
    ("grounded", {"PlayerGroundedUpdated"}, at("grounded"), bool),
    ("sequence", {"TeleportStarted", "ForcedReposition"}, at("sequence"), int),
    ("teleport_sequence", {"SelfServerPositionAccepted", "SelfAutonomousPosition"}, at("teleport_sequence"), int),
    ("force_position_sequence", {"SelfServerPositionAccepted", "SelfAutonomousPosition"},
     at("force_position_sequence"), int),
    ("server_control_sequence", {"SelfAutonomousPosition"}, at("server_control_sequence"), int),
    ("spell_id", {"SpellLearned", "SpellForgotten"}, at("spell_id"), int),
    ("spell_name", {"SpellLearned"}, at("spell_name"), str),
    ("mode", {"CombatModeUpdated"}, at("mode"), int),
    ("code", {"ErrorNoticeReceived", "StatusNoticeReceived"}, at("code"), int),
    ("text", {"ServerMessageReceived"}, at("text"), str),
    ("message_type", {"ServerMessageReceived"}, at("message_type"), int),
    *[(column, {kind}, at(f"record.{column}"), int)
      for kind, columns in [("AttributeUpdated", ["attribute", "ranks", "start", "xp_spent", "base", "current"]),
                            ("VitalUpdated", ["vital", "ranks", "start", "xp_spent", "base_max", "current_max",
                                              "current"]),
                            ("SkillUpdated", ["skill", "training", "ranks", "start", "xp_spent", "base", "current"])]
      for column in columns],
    *[(column, {"LevelInfoUpdated"}, at(f"level_info.{column}"), int) for column in ("level", "total_xp",
                                                                                     "unassigned_xp")],
    *[(column, {"PlayerInfo"}, at(f"info.level_info.{column}"), int) for column in ("level", "total_xp",
                                                                                    "unassigned_xp")],
    ("armor", {"DerivedStatsUpdated"}, at("stats.armor"), int),
    ("armor", {"PlayerInfo"}, at("info.armor"), int),
    ("vitae", {"DerivedStatsUpdated"}, at("stats.vitae"), f32),
    ("vitae", {"PlayerInfo"}, at("info.vitae"), f32),
    ("notice", {"FellowshipActivity"}, at("notice.kind"), str),
]
CHECKED = sorted({row[0] for row in TABLE})


def golden_events(name):
    lines = (GOLDEN / f"{name}.expected.jsonl").read_text().splitlines()[:-1]  # the last: --summary
    return lines, [json.loads(line) for line in lines]


def missing(value):
    return value is None or (not isinstance(value, str) and bool(pd.isna(value)))


@pytest.mark.parametrize("name", SESSIONS)
def test_one_row_per_event_with_the_values_of_the_replay(name):
    lines, events = golden_events(name)
    frame = sorrelwick.events_frame(GOLDEN / f"{name}.input.jsonl")
    assert len(frame) == len(events)
    assert frame["line"].tolist() == [e["line"] for e in events]
    assert frame["kind"].astype(str).tolist() == [e["kind"] for e in events]
    for column in CHECKED:
        entries = [(kinds, get, convert) for c, kinds, get, convert in TABLE if c == column]
        for i, event in enumerate(events):
            got = frame[column].iat[i]
            rule = next(((get, convert) for kinds, get, convert in entries if event["kind"] in kinds), None)
            value = None if rule is None else rule[0](event)
            if value is None:
                assert missing(got), (column, i, event["kind"], got)
            else:
                expected = rule[1] if isinstance(rule[1], set) else {rule[1](value)}
                assert not missing(got) and got in expected, (column, i, event["kind"], got, value)
    # The payload is the replay's own text of the kind's copy, byte for byte.
    for line, event, payload in zip(lines, events, frame["payload"]):
        field = sorrelwick.analysis.PAYLOAD_FIELDS.get(event["kind"])
        if field is None or event[field] is None:
            assert payload is None
        else:
            assert f'"{field}":{payload}' in line and json.loads(payload) == event[field]


def test_the_columns_have_their_documented_types():
    frame = sorrelwick.events_frame(GOLDEN / "login.input.jsonl")
    assert list(frame.columns) == list(sorrelwick.analysis.EVENT_COLUMNS)
    expected = {"line": "int64", "clock": "float64", "kind": "category", "guid": "UInt32", "landblock_id": "UInt32",
                "x": "float32", "wx": "float64", "name": "object", "visible": "boolean", "sequence": "UInt16",
                "total_xp": "UInt64", "armor": "Int32", "payload": "object"}
    assert {c: str(frame[c].dtype) for c in expected} == expected
    assert list(frame["kind"].cat.categories) == list(sorrelwick.analysis.EVENT_KINDS)
    # The clock is the session's host-set clock when the line was applied.
    fight = sorrelwick.events_frame(GOLDEN / "fight.input.jsonl")
    assert fight.groupby("clock")["line"].agg(["min", "max"]).to_dict("index") == {100.0: {"min": 4, "max": 13}, 102.0: {"min": 16, "max": 16}}


def test_sweeps_say_why_they_removed_each_object():
    frame = sorrelwick.events_frame(GOLDEN / "sweep.input.jsonl", kinds=["EntityDespawned"])
    assert frame.groupby("line")["cause"].agg(lambda c: sorted(set(c))).to_dict() == {15: ["Deleted"],
                                                                                      24: ["Expired"]}
    assert frame["cause"].value_counts().to_dict() == {"Deleted": 5, "Expired": 4}


def test_kinds_and_columns_choose_rows_and_columns_and_flatten_payloads():
    path = GOLDEN / "login.input.jsonl"
    whole = sorrelwick.events_frame(path)
    some = sorrelwick.events_frame(path, kinds=["VitalUpdated", "PlayerInfo"],
                                   columns=["line", "kind", "current", "record.current_max", "info.level_info.level",
                                            "info.vitals.0.base_max", "info.nothing.here", "info.spell_ids"])
    assert list(some.columns) == ["line", "kind", "current", "record.current_max", "info.level_info.level",
                                  "info.vitals.0.base_max", "info.nothing.here", "info.spell_ids"]
    chosen = whole[whole["kind"].isin(["VitalUpdated", "PlayerInfo"])].reset_index(drop=True)
    assert some["line"].tolist() == chosen["line"].tolist()
    for row, payload, kind in zip(some.itertuples(index=False), chosen["payload"], chosen["kind"]):
        value = json.loads(payload)
        if kind == "VitalUpdated":
            assert row[3] == value["current_max"] and row[4] is None
        else:
            assert row[3] is None and row[4] == value["level_info"]["level"]
            assert row[5] == value["vitals"][0]["base_max"] and row[7] == value["spell_ids"]
        assert row[6] is None
    with pytest.raises(ValueError, match="'velocity' is neither a column"):
        sorrelwick.events_frame(path, columns=["velocity"])
    with pytest.raises(sorrelwick.Error, match='"Exploded" is not a kind of event'):
        sorrelwick.events_frame(path, kinds=["Exploded"])


@pytest.mark.parametrize("form", ["path", "str path", "text", "bytes", "file"])
def test_a_session_is_a_path_its_text_or_a_file(form, tmp_path):
    source = GOLDEN / "teleport.input.jsonl"
    session = {"path": source, "str path": str(source), "text": source.read_text(),
               "bytes": source.read_bytes(), "file": None}[form]
    if form == "file":
        with open(source) as f:
            frame = sorrelwick.events_frame(f)
    else:
        frame = sorrelwick.events_frame(session)
    pd.testing.assert_frame_equal(frame, sorrelwick.events_frame(source))


@pytest.mark.parametrize("form, name", [("path", None), ("text", "<text>")])
def test_a_malformed_line_names_the_session_and_the_line(form, name, tmp_path):
    lines = (GOLDEN / "fight.input.jsonl").read_text().splitlines()
    lines[5] = lines[5].replace('"x":92.0', '"x":"far"')
    bad = tmp_path / "bad.jsonl"
    bad.write_text("\n".join(lines) + "\n")
    session = bad if form == "path" else bad.read_text()
    name = name or str(bad)
    for frame in (sorrelwick.events_frame, sorrelwick.objects_frame, sorrelwick.player_frame):
        with pytest.raises(sorrelwick.ReplayLineError) as caught:
            frame(session)
        e = caught.value
        assert str(e).startswith(f'{name}: line 6: field "position.coords.x": expected a number')
        assert (e.session, e.line, e.field) == (name, 6, "position.coords.x")
    with pytest.raises(sorrelwick.Error, match="cannot open .*missing.jsonl"):
        sorrelwick.events_frame(tmp_path / "missing.jsonl")


def replayed(lines):
    world = sorrelwick.World.synthetic()
    world.handle_lines("\n".join(lines) + "\n")
    return world


@pytest.mark.parametrize("name, line", [("fight", None), ("sweep", None), ("sweep", 14), ("trade", 9)])
def test_objects_are_the_world_s_stored_objects(name, line):
    lines = (GOLDEN / f"{name}.input.jsonl").read_text().splitlines()
    world = replayed(lines[:line] if line else lines)
    frame = sorrelwick.objects_frame(GOLDEN / f"{name}.input.jsonl", line=line)
    assert [f"0x{g:08X}" for g in frame["guid"]] == world.entity_guids()
    for row in frame.itertuples(index=False):
        entity = world.entity(row.guid)
        assert row.name == entity["name"]
        assert (row.landblock_id, row.x, row.y) == (entity["position"]["landblock_id"],
                                                    f32(entity["position"]["coords"]["x"]),
                                                    f32(entity["position"]["coords"]["y"]))
        assert row.physics_state == entity["physics_state"]
        assert json.loads(row.payload)["object_sequences"] == entity["object_sequences"]
        assert row.is_player == (f"0x{row.guid:08X}" == world.player()["guid"])


def test_the_player_s_vitals_follow_the_session():
    lines = (GOLDEN / "login.input.jsonl").read_text().splitlines()
    frame = sorrelwick.player_frame(GOLDEN / "login.input.jsonl")
    every = sorrelwick.player_frame(GOLDEN / "login.input.jsonl", every_line=True)
    assert len(frame) < len(every) and set(frame["line"]) <= set(every["line"])
    for row in every.itertuples(index=False):
        player = replayed(lines[: row.line]).player()
        health = next((v for v in player["vitals"] if v["vital"] == 1), None)
        expected = (health["current"], health["current_max"]) if health else None
        assert (None if pd.isna(row.health) else (row.health, row.health_max)) == expected
        assert row.level == player["level"] and row.armor == player["armor"]
    # A row only where something changed: consecutive rows differ.
    values = frame.drop(columns=["line", "clock"])
    assert not any(values.iloc[i].equals(values.iloc[i + 1]) for i in range(len(values) - 1))


def test_the_package_imports_without_pandas_and_says_what_frames_need():
    script = ("import sys; sys.modules['pandas'] = None; sys.modules['numpy'] = None\n"
              "import sorrelwick\n"
              "world = sorrelwick.World.synthetic()\n"
              "try:\n"
              "    sorrelwick.events_frame('{}')\n"
              "except ImportError as e:\n"
              "    print('ImportError:', e)\n")
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ, timeout=60)
    assert out.returncode == 0, out.stderr
    assert "ImportError: sorrelwick's frames need pandas and numpy" in out.stdout


@pytest.mark.parametrize("option, file", [("archive", "assets.swa"), ("dat", "portal.dat")])
def test_the_tables_come_from_a_data_file(sample_data, option, file):
    session = GOLDEN / "login.input.jsonl"
    frame = sorrelwick.events_frame(session, **{option: sample_data / file})
    events = sorrelwick.World.open(str(sample_data / file)).handle_lines(session)
    assert frame["kind"].astype(str).tolist() == [e["kind"] for e in events]
    for kind, column, path in [("LevelInfoUpdated", "level", "level_info.level"),
                               ("VitalUpdated", "current_max", "record.current_max")]:
        assert frame.loc[frame.kind == kind, column].tolist() == [at(path)(e) for e in events if e["kind"] == kind]
    with pytest.raises(sorrelwick.Error, match="not both"):
        sorrelwick.events_frame(session, archive=sample_data / "assets.swa", dat=sample_data / "portal.dat")
    with pytest.raises(sorrelwick.Error):
        sorrelwick.events_frame(session, dat=GOLDEN / "login.input.jsonl")
