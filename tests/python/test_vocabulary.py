# SPDX-License-Identifier: MIT
"""The names of the numbers: enumerations that are the library's own vocabularies, usable in
messages in place of the numbers and equal to what events carry."""

import enum
import json

import pytest

import sorrelwick
from sorrelwick import (Attribute, CharacterOptions1, EventKind, GameEventKind, ItemType, MessageKind,
                        PhysicsState, PropertyBool, PropertyFloat, PropertyInstanceId, PropertyInt,
                        PropertyInt64, PropertyString, Skill, UsableFlags, Vital)
from conftest import GOLDEN

ME = "0x50000001"


@pytest.mark.parametrize("member, value, text", [
    (Attribute.Strength, 1, "<Attribute.Strength: 1>"),
    (Attribute.Self, 6, "<Attribute.Self: 6>"),
    (Vital.Health, 1, "<Vital.Health: 1>"),
    (Vital.Mana, 5, "<Vital.Mana: 5>"),
    (Skill.ArmsAndArmorRepair, 26, "<Skill.ArmsAndArmorRepair: 26>"),
    (Skill.Summoning, 54, "<Skill.Summoning: 54>"),
    (PropertyInt.EncumbranceVal, 5, "<PropertyInt.EncumbranceVal: 5>"),
    (PropertyInt.InventoryOrder, 9015, "<PropertyInt.InventoryOrder: 9015>"),
    (PropertyFloat.ArmorModVsNether, 165, "<PropertyFloat.ArmorModVsNether: 165>"),
    (PropertyFloat.Undef, 0, "<PropertyFloat.Undef: 0>"),
    (PropertyString.Name, 1, "<PropertyString.Name: 1>"),
    (PropertyInstanceId.Container, 2, "<PropertyInstanceId.Container: 2>"),
    (PropertyBool(12), 12, "<PropertyBool.Id12: 12>"),  # known by number only
    (ItemType.CREATURE, 0x10, "<ItemType.CREATURE: 16>"),
    (PhysicsState.ETHEREAL | PhysicsState.IGNORE_COLLISIONS, 0x14, "<PhysicsState.ETHEREAL|IGNORE_COLLISIONS: 20>"),
    (CharacterOptions1.DEFAULT, 0x50C4A54A, None),
    (UsableFlags.SOURCE_CONTAINED_TARGET_OBJSELF_OR_CONTAINED, 0x00880008, None),
])
def test_a_member_is_its_number_and_shows_its_name(member, value, text):
    assert member == value and isinstance(member, int) and type(member)(value) is member
    assert hash(member) == hash(value)
    if text is not None:
        assert repr(member) == text


@pytest.mark.parametrize("kind, number", [
    (Attribute, 0), (Attribute, 7), (Vital, 2), (Skill, 0), (Skill, 55),
    (PropertyInt, 391), (PropertyInt, 8031), (PropertyInt64, 9), (PropertyBool, 131),
    (PropertyFloat, 172), (PropertyString, 0), (PropertyInstanceId, 46),
])
def test_a_number_outside_the_vocabulary_is_no_member(kind, number):
    with pytest.raises(ValueError):
        kind(number)


def test_the_key_kinds_hold_every_id_the_library_stores():
    # The seven kinds' id sets, as the library's membership tests have them.
    sizes = {PropertyInt: 390 + 5 + 8, PropertyInt64: 8, PropertyBool: 131 + 10, PropertyFloat: 172 + 10,
             sorrelwick.PropertyString: 52 + 3 + 7, sorrelwick.PropertyDataId: 61 + 3 + 1 + 1 + 12 + 1,
             PropertyInstanceId: 45 + 2}
    assert {kind: len(kind) for kind in sizes} == sizes
    assert all(issubclass(kind, enum.IntEnum) for kind in sizes)


def test_bit_sets_keep_bits_without_a_name():
    odd = PhysicsState(0x04000004)
    assert odd == 0x04000004 and PhysicsState.ETHEREAL in odd
    assert ItemType(0x100) & ItemType.WEAPON and ItemType.WEAPON not in ItemType(0x100)
    assert issubclass(ItemType, enum.IntFlag) and issubclass(UsableFlags, enum.IntFlag)


def test_kinds_are_the_texts_of_a_line():
    assert MessageKind.ObjectCreate == "ObjectCreate" and f"{MessageKind.ObjectCreate}" == "ObjectCreate"
    assert str(EventKind.EntitySpawned) == "EntitySpawned"
    assert json.dumps({"kind": GameEventKind.UpdateHealth}) == '{"kind": "UpdateHealth"}'
    assert not set(MessageKind) & set(GameEventKind)


@pytest.mark.parametrize("kind", list(MessageKind) + list(GameEventKind), ids=str)
def test_every_message_kind_is_one_the_world_reads(kind):
    # Every field left out takes its empty value, so the kind alone is a message.
    outcome, _ = sorrelwick.World.synthetic().handle({"kind": kind})
    assert outcome in ("Applied", "Ignored", "Dropped")


def test_every_event_of_the_golden_sessions_has_a_kind_name():
    seen = set()
    for path in sorted(GOLDEN.glob("*.expected.jsonl")):
        seen |= {json.loads(line)["kind"] for line in path.read_text().splitlines() if '"kind"' in line[:30]}
    assert seen and seen <= set(EventKind)


def test_names_go_into_messages_and_events_compare_equal():
    world = sorrelwick.World.synthetic()
    world.seed_player(ME, "Ann", {"landblock_id": 0xA9B40019, "coords": {"x": 1.0, "y": 2.0, "z": 3.0},
                                  "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}})
    by_name = world.handle({"kind": MessageKind.PrivateUpdateVital, "vital": Vital.Health, "ranks": 10,
                            "start": 20, "current": 25})
    by_number = sorrelwick.World.synthetic()
    by_number.seed_player(ME, "Ann", {"landblock_id": 0xA9B40019, "coords": {"x": 1.0, "y": 2.0, "z": 3.0},
                                      "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}})
    assert by_name == by_number.handle({"kind": "PrivateUpdateVital", "vital": 1, "ranks": 10, "start": 20,
                                        "current": 25})
    events = by_name[1]
    vital = next(e for e in events if e["kind"] == EventKind.VitalUpdated)
    # Events carry plain ints, which the enumerations name.
    assert type(vital["record"]["vital"]) is int and vital["record"]["vital"] == Vital.Health
    assert Vital(vital["record"]["vital"]).name == "Health"

    _, events = world.handle({"kind": MessageKind.PublicUpdatePropertyInt, "object": ME,
                              "key": PropertyInt.EncumbranceVal, "value": 300})
    assert world.entity(ME)["properties"]["ints"][PropertyInt.EncumbranceVal] == 300
