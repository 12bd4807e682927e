# SPDX-License-Identifier: MIT
"""The data files from Python: the bytes equal what the executable extracts."""

import subprocess

import sorrelwick


def extract(exe, *args):
    return subprocess.run([str(exe), *args, "-o", "-"], capture_output=True, check=True).stdout


def test_archive_entries_equal_the_cli_extract(exe, sample_data):
    path = str(sample_data / "assets.swa")
    archive = sorrelwick.Archive.open(path)
    entries = archive.entries()
    assert len(entries) == len(archive) > 0
    for entry in entries:
        data = archive.read(entry["namespace"], entry["id"])
        assert isinstance(data, bytes) and len(data) == entry["size"]
        assert data == extract(exe, "archive", "extract", path, hex(entry["id"]), "-n", entry["namespace"])


def test_legacy_records_equal_the_cli_extract(exe, sample_data):
    path = str(sample_data / "portal.dat")
    legacy = sorrelwick.LegacyFile.open(path)
    entries = legacy.entries()
    assert [e["id"] for e in entries] == sorted(e["id"] for e in entries) and len(entries) == len(legacy)
    for entry in entries:
        assert legacy.read(entry["id"]) == extract(exe, "dat", "extract", path, hex(entry["id"]))


def test_built_archive_reads_back_and_opens_as_a_world(sample_data, tmp_path):
    source = sorrelwick.Archive.open(str(sample_data / "assets.swa"))
    copied = [(e["namespace"], e["id"], e["type"], source.read(e["namespace"], e["id"])) for e in source.entries()]
    for compress in (True, False):
        path = tmp_path / f"copy-{compress}.swa"
        sorrelwick.build_archive(str(path), copied, compress=compress)
        rebuilt = sorrelwick.Archive.open(str(path))
        assert [(e["namespace"], e["id"], e["type"], rebuilt.read(e["namespace"], e["id"]))
                for e in rebuilt.entries()] == copied
        assert sorrelwick.World.open(str(path)).player_name() == "Unknown"


def test_a_duplicate_entry_fails_and_writes_nothing(tmp_path):
    path = tmp_path / "dup.swa"
    entries = [("legacy/portal", 1, 0, b"a"), ("legacy/portal", 1, 0, b"b")]
    try:
        sorrelwick.build_archive(str(path), entries)
    except sorrelwick.DataFileError as error:
        assert str(error)
    else:
        raise AssertionError("a duplicate entry was accepted")
    assert not path.exists()


def test_worlds_open_from_either_kind_of_file(sample_data):
    for name in ("assets.swa", "portal.dat"):
        world = sorrelwick.World.open(str(sample_data / name))
        assert world.entity_guids() == []
