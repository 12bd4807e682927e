# SPDX-License-Identifier: MIT
"""The tables, the region and the sky from Python, against the executable's own evaluation."""

import re
import subprocess

import pytest

import sorrelwick

TABLES = {0x0E000004: sorrelwick.decode_skill_table, 0x0E00000E: sorrelwick.decode_spell_table,
          0x0E000018: sorrelwick.decode_xp_table}


def test_tables_decode_from_either_file(sample_data):
    archive = sorrelwick.Archive.open(str(sample_data / "assets.swa"))
    legacy = sorrelwick.LegacyFile.open(str(sample_data / "portal.dat"))
    for record, decode in TABLES.items():
        from_archive = decode(archive.read("legacy/portal", record))
        assert from_archive == decode(legacy.read(record))
        assert from_archive["id"] == record
    spells = sorrelwick.decode_spell_table(archive.read("legacy/portal", 0x0E00000E))["spells"]
    assert len(spells) == 9 and all(isinstance(k, int) for k in spells)
    assert all(next(iter(s["extras"])) in ("Enchantment", "PortalSummon", "None") for s in spells.values())
    xp = sorrelwick.decode_xp_table(legacy.read(0x0E000018))
    assert len(xp["character_level_xp_list"]) == xp["level_count"] + 1


def test_a_damaged_record_is_a_data_file_error(sample_data):
    record = sorrelwick.Archive.open(str(sample_data / "assets.swa")).read("legacy/portal", 0x0E000018)
    with pytest.raises(sorrelwick.DataFileError):
        sorrelwick.decode_xp_table(record[: len(record) // 2])
    with pytest.raises(sorrelwick.DataFileError):
        sorrelwick.Region.from_bytes(b"\x00\x00")


def cli_sky(exe, region, t, day, year):
    args = [str(exe), "sky", "--time", repr(t), "--date", str(day), str(year)]
    if region:
        args += ["--region", region]
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def numbers(text):
    return [float(x) if ("." in x or "e" in x) else int(x, 0) for x in re.findall(r"-?0x[0-9A-Fa-f]+|-?[\d.]+(?:e[-+]?\d+)?", text)]


@pytest.mark.parametrize("t", [0.0, 0.25, 0.5, 0.75])
def test_sky_matches_the_sky_subcommand(exe, sample_data, t):
    for source in (None, str(sample_data / "assets.swa"), str(sample_data / "portal.dat")):
        region = sorrelwick.Region.open(source) if source else sorrelwick.Region.sample()
        sky = region.sky(t, 10, 20)
        text = cli_sky(exe, source, t, 10, 20)
        light = re.search(r"^directional light: (.*)$", text, re.M).group(1)
        assert numbers(light) == [sky["dir_color"], sky["dir_bright"], sky["dir_heading"], sky["dir_pitch"]]
        fog = re.search(r"^fog: (.*)$", text, re.M).group(1)
        assert numbers(fog) == [sky["fog_color"], sky["fog_min"], sky["fog_max"], sky["world_fog"]]
        objects = re.findall(r"^  object \d+: model (\S+) visible (yes|no)", text, re.M)
        assert [(int(m, 16), v == "yes") for m, v in objects] == [(o["gfx_object_id"], o["visible"])
                                                                  for o in sky["objects"]]


def test_region_summary(sample_data):
    sample = sorrelwick.Region.sample().summary()
    assert sorrelwick.Region.open(str(sample_data / "assets.swa")).summary() == sample
    assert sample["has_sky"] and sample["id"] == 0x13000000
    assert sum(g["sky_objects"] for g in sample["day_groups"]) > 0
