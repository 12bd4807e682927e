# SPDX-License-Identifier: MIT
"""Snapshots from Python: save and restore, pickling through them, and the errors of bad snapshots."""

import concurrent.futures
import copy
import json
import multiprocessing
import pickle
import shutil

import pytest

import sorrelwick
from conftest import GOLDEN
from test_replay_parity import feed_one_at_a_time

SESSIONS = sorted(p.name[: -len(".input.jsonl")] for p in GOLDEN.glob("*.input.jsonl"))
HEADER_BYTES = 104


def session(name):
    """The session's lines, its golden events (as (line, text)) and its golden summary."""
    lines = (GOLDEN / f"{name}.input.jsonl").read_text().splitlines()
    expected = (GOLDEN / f"{name}.expected.jsonl").read_text().splitlines()
    events = [(json.loads(text)["line"], text) for text in expected[:-1]]
    return lines, events, json.loads(expected[-1])


def head(lines, n):
    """Lines 1 to n as a stream."""
    return "\n".join(lines[:n]) + "\n"


def tail(lines, n):
    """The lines after line n as a stream that keeps the session's line numbers: the header, then
    blank lines (skipped, but counted) in place of lines 2 to n."""
    return "\n".join(lines[:1] + [""] * (n - 1) + lines[n:]) + "\n"


def after(events, n):
    return [text for line, text in events if line > n]


@pytest.mark.parametrize("name", SESSIONS)
def test_a_restored_world_goes_on_as_the_uninterrupted_one(name):
    lines, events, summary = session(name)
    for n in range(1, len(lines) + 1):
        world = sorrelwick.World.synthetic()
        world.handle_lines(head(lines, n))
        data = world.save()
        # Bodies made before the session sets its clock (the seeded player's) take their instants
        # from the monotonic clock, and under the wall clock a snapshot writes them relative to the
        # moment of the save: equal bytes are only promised for snapshots under the host-set clock.
        host_set = sorrelwick.snapshot_info(data)["clock"] == "host-set"
        restored = sorrelwick.World.restore(data)
        assert restored.summary() == world.summary(), n
        if host_set:
            assert world.save() == data and restored.save() == data, n
        assert restored.handle_lines(tail(lines, n), as_text=True).splitlines() == after(events, n), n
        assert restored.summary() == summary, n
        world.handle_lines(tail(lines, n))
        if host_set:
            assert restored.save() == world.save(), n


def test_save_to_a_file_restores_and_describes_the_same(tmp_path):
    lines, _, _ = session("trade")
    world = sorrelwick.World.synthetic()
    world.handle_lines(head(lines, 8))
    data = world.save()
    path = tmp_path / "trade.snap"
    path.write_bytes(b"an older file")
    assert world.save(path) is None
    assert path.read_bytes() == data  # replaced whole
    for source in (data, bytearray(data), memoryview(data), path, str(path)):
        assert sorrelwick.World.restore(source).save() == data
    info = sorrelwick.snapshot_info(path)
    assert info == sorrelwick.snapshot_info(data)
    assert info == {
        "version": 1, "line": None, "tables": "synthetic", "clock": "host-set", "clock_value": world.now(),
        "entities": info["entities"], "bodies": info["bodies"], "payload_bytes": info["payload_bytes"],
        "stored_bytes": len(data) - HEADER_BYTES, "total_bytes": len(data),
    }
    assert info["entities"] == len(world.entity_guids()) and info["bodies"] > 0
    assert info["payload_bytes"] > 0


def test_a_failed_save_names_the_file_and_leaves_it_as_it_was(tmp_path):
    world = sorrelwick.World.synthetic()
    for target in (tmp_path / "missing" / "w.snap", tmp_path):
        with pytest.raises(sorrelwick.SnapshotError) as raised:
            world.save(target)
        error = raised.value
        assert isinstance(error, sorrelwick.Error)
        assert error.kind == "Io" and error.file == str(target)
        # The writer's own text names the file and what failed; nothing repeats it.
        assert str(error) == error.reason and error.reason.startswith(("cannot create ", "cannot write "))
        assert str(target) in error.reason and str(error).count(str(target)) == 1
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def flip(offset):
    def damage(data):
        data = bytearray(data)
        data[offset] ^= 0x40
        return bytes(data)
    return damage


def version(number):
    def damage(data):
        return data[:4] + number.to_bytes(2, "little") + data[6:]
    return damage


DAMAGED = [
    # (how, kind, text; {n} is the snapshot's length)
    ("empty", lambda d: b"", "NotASnapshot", "not a snapshot (it does not start with the snapshot magic)"),
    ("other bytes", lambda d: b"hello, world", "NotASnapshot",
     "not a snapshot (it does not start with the snapshot magic)"),
    ("magic only", lambda d: d[:4], "Truncated", "truncated snapshot: 4 of 104 bytes"),
    ("cut header", lambda d: d[:60], "Truncated", "truncated snapshot: 60 of 104 bytes"),
    ("cut frame", lambda d: d[:-1], "Truncated", "truncated snapshot: {m} of {n} bytes"),
    ("a byte more", lambda d: d + b"\0", "Damaged", "damaged snapshot: 1 bytes after the payload"),
    ("newer version", version(2), "NewerVersion",
     "snapshot format version 2 is newer than this build reads (up to version 1)"),
    ("flipped count", flip(64), "Damaged", "damaged snapshot: the header's check does not match"),
    ("flipped checksum", flip(-1), "Damaged", "damaged snapshot: the payload's checksum does not match"),
]


@pytest.mark.parametrize("how,damage,kind,text", DAMAGED, ids=[d[0] for d in DAMAGED])
def test_a_bad_snapshot_raises_one_line_naming_the_file(how, damage, kind, text, tmp_path):
    lines, _, _ = session("fight")
    world = sorrelwick.World.synthetic()
    world.handle_lines(head(lines, 10))
    data = world.save()
    bad = damage(data)
    reason = text.format(n=len(data), m=len(data) - 1)
    with pytest.raises(sorrelwick.SnapshotError) as raised:
        sorrelwick.World.restore(bad)
    error = raised.value
    assert (error.kind, error.reason, str(error), error.file) == (kind, reason, reason, None)
    path = tmp_path / "bad.snap"
    path.write_bytes(bad)
    with pytest.raises(sorrelwick.SnapshotError) as raised:
        sorrelwick.World.restore(path)
    error = raised.value
    assert (error.kind, error.reason, str(error), error.file) == (kind, reason, f"{path}: {reason}", str(path))
    assert "\n" not in str(error)
    # The header alone tells every kind but the payload's checksum.
    if how != "flipped checksum":
        with pytest.raises(sorrelwick.SnapshotError, match="^" + str(path) + ": "):
            sorrelwick.snapshot_info(path)


def test_a_missing_snapshot_file_is_an_io_error(tmp_path):
    path = tmp_path / "none.snap"
    for call in (sorrelwick.World.restore, sorrelwick.snapshot_info):
        with pytest.raises(sorrelwick.SnapshotError) as raised:
            call(path)
        assert raised.value.kind == "Io" and raised.value.reason.startswith("cannot open: ")
        assert str(raised.value) == f"{path}: {raised.value.reason}"


def test_restore_refuses_arguments_it_cannot_read(sample_data):
    data = sorrelwick.World.synthetic().save()
    with pytest.raises(sorrelwick.Error, match=r"^restore\(\) takes a snapshot's bytes .* not int$"):
        sorrelwick.World.restore(5)
    with pytest.raises(sorrelwick.Error, match=r"^restore\(\) takes archive= or dat=, not both$"):
        sorrelwick.World.restore(data, archive=sample_data / "assets.swa", dat=sample_data / "portal.dat")
    for tables, wrong in (("archive", "portal.dat"), ("dat", "assets.swa")):
        path = sample_data / wrong
        with pytest.raises(sorrelwick.DataFileError, match=f"^cannot open data file {path}: "):
            sorrelwick.World.restore(data, **{tables: path})


def archive_world(sample_data):
    world = sorrelwick.World.open(str(sample_data / "assets.swa"))
    lines, _, _ = session("fight")
    world.handle_lines(head(lines, 10))
    return world


def build_other_tables(sample_data, path):
    """The sample archive but for one number of its experience table (the last level's skill credits)."""
    source = sorrelwick.Archive.open(str(sample_data / "assets.swa"))
    entries = []
    for entry in source.entries():
        data = source.read(entry["namespace"], entry["id"])
        if entry["id"] == 0x0E000018:
            data = data[:-4] + (int.from_bytes(data[-4:], "little") + 1).to_bytes(4, "little")
        entries.append((entry["namespace"], entry["id"], entry["type"], data))
    sorrelwick.build_archive(str(path), entries)
    return path


def tables_of(path):
    return sorrelwick.snapshot_info(sorrelwick.World.open(str(path)).save())["tables"]


def test_tables_must_be_the_ones_the_snapshot_was_taken_over(sample_data, tmp_path):
    archive, legacy = sample_data / "assets.swa", sample_data / "portal.dat"
    other = build_other_tables(sample_data, tmp_path / "other.swa")
    data = archive_world(sample_data).save()
    tables = sorrelwick.snapshot_info(data)["tables"]
    assert tables == tables_of(archive) and len(tables) == len("tables ") + 32
    # The identity is of the tables' contents: the legacy file holds the same ones.
    assert sorrelwick.World.restore(data, archive=archive).save() == data
    assert sorrelwick.World.restore(data, dat=str(legacy)).save() == data
    synthetic = sorrelwick.World.synthetic().save()
    for snapshot, tables_from, needs, has in [
        (data, {}, tables, "synthetic"),
        (data, {"archive": other}, tables, tables_of(other)),
        (synthetic, {"archive": str(archive)}, "synthetic", tables),
    ]:
        with pytest.raises(sorrelwick.SnapshotError) as raised:
            sorrelwick.World.restore(snapshot, **tables_from)
        assert raised.value.kind == "OtherTables"
        assert str(raised.value) == f"snapshot taken over other tables: it needs {needs}, the world has {has}"


COPIES = {
    "pickle": lambda w: pickle.loads(pickle.dumps(w)),
    "pickle protocol 0": lambda w: pickle.loads(pickle.dumps(w, protocol=0)),
    "pickle protocol 1": lambda w: pickle.loads(pickle.dumps(w, protocol=1)),
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}


def made(how, sample_data):
    """A world after the first ten lines of "fight": synthetic, opened from a sample file, or
    restored over the sample archive."""
    if how == "restored over an archive":
        return sorrelwick.World.restore(archive_world(sample_data).save(), archive=sample_data / "assets.swa")
    world = sorrelwick.World.synthetic() if how == "synthetic" else sorrelwick.World.open(str(sample_data / how))
    lines, _, _ = session("fight")
    world.handle_lines(head(lines, 10))
    return world


@pytest.mark.parametrize("copier", COPIES, ids=list(COPIES))
@pytest.mark.parametrize("how", ["synthetic", "assets.swa", "portal.dat", "restored over an archive"])
def test_copies_and_pickles_go_on_as_the_original(how, copier, sample_data):
    world = made(how, sample_data)
    data = world.save()
    twin = COPIES[copier](world)
    assert type(twin) is sorrelwick.World and twin is not world
    assert twin.save() == data
    lines, events, _ = session("fight")
    # The copy is a world of its own: what it is fed leaves the original as it was.
    produced = feed_one_at_a_time(twin, tail(lines, 10))
    assert world.save() == data
    assert produced == feed_one_at_a_time(world, tail(lines, 10))
    if how == "synthetic":
        assert produced == [json.loads(text) for text in after(events, 10)]
    assert twin.save() == world.save()


@pytest.mark.parametrize("clock,start", [("wall", None), ("anchored", 500.0), ("host", 500.0)])
def test_the_clock_travels(clock, start):
    world = sorrelwick.World.synthetic()
    if clock == "anchored":
        world.anchor_clock(start)
    elif clock == "host":
        world.set_clock(start)
    twin = pickle.loads(pickle.dumps(world))
    assert twin.clock_source() == clock
    if clock == "host":
        assert twin.now() == world.now() == start
    else:  # both run on from where the original was
        assert abs(twin.now() - world.now()) < 5.0 and (start is None or twin.now() >= start)


def test_a_pickle_reopens_its_data_file_by_an_absolute_path(sample_data, tmp_path, monkeypatch):
    shutil.copy(sample_data / "assets.swa", tmp_path / "assets.swa")
    (tmp_path / "elsewhere").mkdir()
    monkeypatch.chdir(tmp_path)
    world = sorrelwick.World.open("assets.swa")
    pickled = pickle.dumps(world)
    monkeypatch.chdir(tmp_path / "elsewhere")
    assert pickle.loads(pickled).save() == world.save()


@pytest.mark.parametrize("change", ["other tables", "removed"])
def test_unpickling_checks_the_data_file_it_reopens(change, sample_data, tmp_path):
    path = tmp_path / "tables"
    shutil.copy(sample_data / "assets.swa", path)
    world = sorrelwick.World.open(str(path))
    pickled = pickle.dumps(world)
    if change == "other tables":
        build_other_tables(sample_data, tmp_path / "other.swa").replace(path)
        with pytest.raises(sorrelwick.SnapshotError) as raised:
            pickle.loads(pickled)
        assert raised.value.kind == "OtherTables"
        assert str(raised.value) == ("snapshot taken over other tables: it needs "
                                     f"{tables_of(sample_data / 'assets.swa')}, the world has {tables_of(path)}")
    else:
        path.unlink()
        with pytest.raises(sorrelwick.DataFileError, match=str(path)):
            pickle.loads(pickled)


@pytest.mark.parametrize("state", [
    (b"", "synthetic"),
    (b"", "elsewhere", None),
    (b"", "file", None),
    (b"", "archive", b"/bytes/path"),
    ("text", "synthetic", None),
])
def test_a_state_that_is_not_a_worlds_is_refused(state):
    with pytest.raises(sorrelwick.Error, match="^not the pickled state of a sorrelwick.World$"):
        sorrelwick.World.__new__(sorrelwick.World).__setstate__(state)


def go_on(world, stream):
    """In the child: the world's events for `stream`, and its snapshot afterwards."""
    return world.handle_lines(stream, as_text=True), world.save()


def test_a_world_sent_to_another_process_goes_on_there(sample_data):
    lines, _, _ = session("fight")
    worlds = [made("synthetic", sample_data), made("assets.swa", sample_data)]
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=context) as pool:
        futures = [pool.submit(go_on, world, tail(lines, 10)) for world in worlds]
        results = [future.result(timeout=60) for future in futures]
    assert results == [go_on(world, tail(lines, 10)) for world in worlds]
    assert results[0][0].splitlines() == after(session("fight")[1], 10)
