# SPDX-License-Identifier: MIT
"""What is near the player: world coordinates across landblock boundaries, nearest first."""

import pytest

import sorrelwick

CELL = 0xA9B40019  # landblock x 0xA9, y 0xB4
EAST = CELL + 0x01000000  # the landblock east of it


def at(x, y, cell=CELL):
    return {"landblock_id": cell, "coords": {"x": x, "y": y, "z": 94.0}, "rotation": {"w": 1.0, "x": 0.0, "y": 0.0, "z": 0.0}}


def create(world, guid, position, item_type=16, name="Rat"):
    world.handle({"kind": "ObjectCreate", "guid": guid, "item_type": item_type, "position": position,
                  "public_description": {"name": name}})


@pytest.fixture
def world():
    w = sorrelwick.World.synthetic()
    w.set_clock(10.0)
    w.seed_player("0x50000001", "Ann", at(190.0, 80.0))
    create(w, "0x80000001", at(2.0, 80.0, EAST))  # 4 m away, across the boundary
    create(w, "0x80000002", at(160.0, 80.0))
    create(w, "0x80000003", at(10.0, 80.0))
    create(w, "0x80000004", at(191.0, 80.0), item_type=0x800, name="Gem")
    create(w, "0x80000005", at(189.0, 80.0))
    w.handle({"kind": "ObjectDelete", "guid": "0x80000005"})
    return w


def test_nearest_first_across_landblocks(world):
    near = world.nearby(50.0)
    assert [(e["guid"], e["name"], e["distance"]) for e in near] == [
        ("0x80000004", "Gem", 1.0), ("0x80000001", "Rat", 4.0), ("0x80000002", "Rat", 30.0)]
    assert [e["guid"] for e in world.nearby(50.0, kind=16)] == ["0x80000001", "0x80000002"]
    assert [e["guid"] for e in world.nearby(5.0, of="0x80000001")] == ["0x80000004", "0x50000001"]
    assert world.distance("0x50000001", "0x80000003") == 180.0
    assert world.distance("0x50000001", "0x80000005") is None  # deleted


@pytest.mark.parametrize("call, error", [
    (lambda w: w.nearby(5.0, kind=0), ValueError),
    (lambda w: w.nearby(5.0, kind=-16), ValueError),
    (lambda w: w.nearby(5.0, of="nobody"), sorrelwick.Error),
    (lambda w: w.distance("0x50000001", 12.5), Exception),
])
def test_bad_arguments(world, call, error):
    with pytest.raises(error):
        call(world)


def test_world_coordinates_and_back():
    p = at(2.0, 80.0, EAST)
    assert sorrelwick.world_coords(p) == {"x": 0xAA * 192.0 + 2.0, "y": 0xB4 * 192.0 + 80.0, "z": 94.0}
    back = sorrelwick.position_at(**sorrelwick.world_coords(p))
    assert back["landblock_id"] >> 16 == EAST >> 16
    assert back["coords"] == p["coords"]
    assert sorrelwick.world_coords(back) == sorrelwick.world_coords(p)
    with pytest.raises(ValueError, match="outside the world"):
        sorrelwick.position_at(-1.0, 0.0, 0.0)


def test_worlds_share_one_set_of_tables(sample_data):
    import pickle

    tables = sorrelwick.Tables.open(sample_data / "assets.swa")
    assert tables.path == str((sample_data / "assets.swa").resolve())
    assert tables.identity.startswith("tables ") and len(tables.identity) == len("tables ") + 32
    worlds = [sorrelwick.World(tables) for _ in range(1000)]
    snapshot = worlds[0].save()
    assert sorrelwick.snapshot_info(snapshot)["tables"] == tables.identity
    assert sorrelwick.World.restore(snapshot, archive=sample_data / "assets.swa").save() == snapshot
    copy = pickle.loads(pickle.dumps(worlds[-1]))
    assert copy.save() == worlds[-1].save()
    assert sorrelwick.World().save() == sorrelwick.World.synthetic().save() == sorrelwick.World(sorrelwick.Tables.synthetic()).save()
    assert sorrelwick.Tables.synthetic().identity == "synthetic" and sorrelwick.Tables.synthetic().path is None
    with pytest.raises(sorrelwick.DataFileError):
        sorrelwick.Tables.open(sample_data / "missing.swa")
