# SPDX-License-Identifier: MIT
"""Careless and hostile calls into the package, each case that needs it in a process of its own:
the exception and its one-line message, what is left on disk, and the peak memory of the child."""

import json
import math
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import textwrap

import pytest

import sorrelwick

PEAK_LIMIT_KIB = 64 * 1024
BIG = 40 << 20  # past the default entry-size limit, and more than a peak of twice it allows
HEADER = '{"format":"sorrelwick-replay","version":2}\n'
SAMPLE_DATA = os.environ.get("SORRELWICK_SAMPLE_DATA")
SANITIZED = bool(os.environ.get("SORRELWICK_SANITIZED"))


def run_child(code):
    """Runs `code` in a fresh interpreter; its stdout lines and its peak resident memory in KiB
    (None when /usr/bin/time is missing). The peak is taken by /usr/bin/time, whose own small
    child runs the interpreter: a child forked from this process would count this process's
    memory as its own."""
    timed = os.access("/usr/bin/time", os.X_OK)
    with tempfile.NamedTemporaryFile("r") as peak:
        prefix = ["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name] if timed else []
        done = subprocess.run(prefix + [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                              timeout=120)
        assert done.returncode == 0, done.stderr
        figures = [line for line in peak.read().splitlines() if line[:1].isdigit()]
    return done.stdout.splitlines(), int(figures[-1]) if timed else None


def expect_bounded(peak_kib, what):
    print(f"[ peak ] {peak_kib} KiB: {what}")
    if peak_kib is not None and not SANITIZED:
        assert peak_kib < PEAK_LIMIT_KIB, what


@pytest.fixture(scope="module")
def bomb(tmp_path_factory):
    """An archive of a few KiB holding an entry of 40 MiB of zeros, and one of 4,000 bytes."""
    path = tmp_path_factory.mktemp("bomb") / "bomb.swa"
    sorrelwick.build_archive(str(path), [("legacy/portal", 1, 14, bytes(BIG)),
                                         ("legacy/portal", 2, 14, bytes(range(250)) * 16)])
    assert path.stat().st_size < 64 << 10
    return path


def stored(archive_path, entry_id):
    return next(e["stored"] for e in sorrelwick.Archive.open(str(archive_path)).entries() if e["id"] == entry_id)


def test_an_entry_beyond_the_limit_is_refused_before_it_is_read(bomb):
    lines, peak = run_child(f"""
        import sorrelwick
        archive = sorrelwick.Archive.open({str(bomb)!r})
        try:
            archive.read("legacy/portal", 1)
        except sorrelwick.DataFileError as error:
            print(error.library_text)
            print(error)
        print(archive.max_entry_size)
    """)
    text = (f"Other error: entry legacy/portal:00000001 holds {BIG} bytes ({stored(bomb, 1)} stored), more "
            "than the reader's limit of 16777216 bytes")
    assert lines == [text, f"{bomb}: {text}", str(16 << 20)]
    expect_bounded(peak, "Archive.read of a 40 MiB entry")


def test_the_limit_is_set_at_opening_or_later(bomb):
    archive = sorrelwick.Archive.open(str(bomb), max_entry_size=3999)
    with pytest.raises(sorrelwick.DataFileError) as raised:
        archive.read("legacy/portal", 2)
    assert raised.value.library_text == (f"Other error: entry legacy/portal:00000002 holds 4000 bytes "
                                         f"({stored(bomb, 2)} stored), more than the reader's limit of 3999 bytes")
    assert str(raised.value) == f"{bomb}: {raised.value.library_text}"
    archive.max_entry_size = 4000
    assert archive.read("legacy/portal", 2) == bytes(range(250)) * 16


def test_read_into_streams_an_entry_of_any_size_in_bounded_memory(bomb, tmp_path):
    target = tmp_path / "entry.bin"
    target.write_bytes(b"old")
    lines, peak = run_child(f"""
        import sorrelwick
        archive = sorrelwick.Archive.open({str(bomb)!r})
        print(archive.read_into("legacy/portal", 1, {str(target)!r}))

        class Count:
            def __init__(self):
                self.n = 0
                self.zero = True
            def write(self, piece):
                self.n += len(piece)
                self.zero = self.zero and not any(bytes(piece[:64]))
        sink = Count()
        print(archive.read_into("legacy/portal", 1, sink), sink.n, sink.zero)
    """)
    assert lines == [str(BIG), f"{BIG} {BIG} True"]
    assert target.stat().st_size == BIG
    expect_bounded(peak, "Archive.read_into of a 40 MiB entry, to a path and to a writer")


def test_read_into_a_path_leaves_the_old_file_on_failure(bomb, tmp_path):
    target = tmp_path / "kept.bin"
    target.write_bytes(b"old")
    archive = sorrelwick.Archive.open(str(bomb))
    with pytest.raises(sorrelwick.DataFileError) as raised:
        archive.read_into("legacy/portal", 3, target)
    assert raised.value.library_text == "File ID 00000003 not found in provider"
    assert str(raised.value).startswith(f'{bomb}: no entry 0x00000003 in namespace "legacy/portal"')
    assert target.read_bytes() == b"old"

    class Refuses:
        def write(self, piece):
            raise OSError("disk full")
    with pytest.raises(OSError, match="disk full"):
        archive.read_into("legacy/portal", 2, Refuses())
    with pytest.raises(TypeError):
        archive.read_into("legacy/portal", 2, 12)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.bin"]


@pytest.mark.skipif(not SAMPLE_DATA, reason="the sample data files are not written (run through CTest)")
def test_non_finite_floats_come_back_as_floats():
    archive = sorrelwick.Archive.open(str(pathlib.Path(SAMPLE_DATA) / "assets.swa"))
    region = archive.read("legacy/portal", 0x13000000)
    # The sample calendar's start (3600.0, a double) and day length (7620.0, a float), each once.
    for old, new in ((struct.pack("<d", 3600.0), struct.pack("<d", math.inf)),
                     (struct.pack("<f", 7620.0), struct.pack("<f", math.nan))):
        assert region.count(old) == 1
        region = region.replace(old, new)
    game_time = sorrelwick.Region.from_bytes(region).summary()["game_time"]
    assert game_time["start_ticks"] == math.inf and math.isnan(game_time["day_length"])

    sky = sorrelwick.Region.sample().sky(math.nan, 0, 10)
    assert isinstance(sky["dir_bright"], float) and math.isnan(sky["dir_bright"])

    spells = archive.read("legacy/portal", 0x0E00000E)
    spells = spells.replace(struct.pack("<f", 0.25), struct.pack("<f", -math.inf))
    assert sorrelwick.decode_spell_table(spells)["spells"][1]["component_loss"] == -math.inf


@pytest.mark.parametrize("stream,line", [("", 1), (b"", 1), ("\n \n\t\n", 4), ("\ufeff", 2), (b"\xef\xbb\xbf\n", 2)])
def test_a_stream_without_its_header_is_refused(stream, line):
    world = sorrelwick.World.synthetic()
    with pytest.raises(sorrelwick.ReplayLineError) as raised:
        world.handle_lines(stream)
    assert str(raised.value) == (f'line {line}: expected the header {{"format": "sorrelwick-replay", "version": 2}} '
                                 "first")
    assert raised.value.line == line and raised.value.events == []


def test_ctrl_c_stops_handle_lines_between_lines_with_the_events_so_far():
    lines, _ = run_child(f"""
        import json, os, signal, threading, time
        import sorrelwick

        def create(i):
            return json.dumps({{"kind": "ObjectCreate", "guid": "0x%08X" % (0x80000000 + i), "item_type": 16,
                               "position": {{"landblock_id": 2847146009, "coords": {{"x": 90.0, "y": 85.0, "z": 94.0}}}},
                               "public_description": {{"name": "Wolf"}}}})
        stream = {HEADER!r} + "\\n".join(create(i) for i in range(150000)) + "\\n"
        world = sorrelwick.World.synthetic()
        threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT)).start()
        started = time.monotonic()
        try:
            world.handle_lines(stream)
            print("not interrupted")
        except KeyboardInterrupt as interrupt:
            seconds = time.monotonic() - started
            line, events = interrupt.line, interrupt.events
            print(line, line % 4096, len(world.entity_guids()) == line - 1, seconds < 5)
            # The world and the events are those of the first `line` lines, applied in full.
            again = sorrelwick.World.synthetic()
            print(events == again.handle_lines("\\n".join(stream.split("\\n")[:line]) + "\\n"))
            print(world.summary() == again.summary())
    """)
    assert lines[0] != "not interrupted", "the stream ran to its end: make it longer"
    line, rest, counted, quick = lines[0].split()
    assert 0 < int(line) < 150001 and rest == "0" and counted == "True" and quick == "True"
    assert lines[1:] == ["True", "True"]


def test_a_message_longer_than_a_line_may_be_is_refused():
    world = sorrelwick.World.synthetic()
    long_name = "x" * (1 << 20)
    message = {"kind": "ObjectCreate", "guid": "0x80000A01", "item_type": 16, "public_description": {"name": long_name}}
    for given in (message, json.dumps(message)):
        with pytest.raises(sorrelwick.ReplayLineError) as raised:
            world.handle(given)
        assert str(raised.value) == "line 1: the line is longer than the limit of 1048576 bytes"
    assert world.entity_guids() == []


@pytest.mark.parametrize("entry,error,text", [
    (("legacy/portal", -1, 0, b"a"), ValueError, "archive entry 1: the id -1 is not a 32-bit unsigned integer"),
    (("legacy/portal", 1 << 32, 0, b"a"), ValueError,
     "archive entry 1: the id 4294967296 is not a 32-bit unsigned integer"),
    (("legacy/portal", "1", 0, b"a"), TypeError, "archive entry 1: the id is an int, not str"),
    (("legacy/portal", 2, -5, b"a"), ValueError,
     "archive entry 1 (legacy/portal 00000002): the file type -5 is not a 32-bit unsigned integer"),
    (("legacy/portal", 2, 0, None), TypeError,
     "archive entry 1 (legacy/portal 00000002): the payload is bytes-like (bytes, bytearray, memoryview), not NoneType"),
    (("legacy/portal", 2, 0, "text"), TypeError,
     "archive entry 1 (legacy/portal 00000002): the payload is bytes-like (bytes, bytearray, memoryview), not str"),
    ((b"legacy/portal", 2, 0, b"a"), TypeError, "archive entry 1: the namespace is a str, not bytes"),
    (["legacy/portal", 2, 0, b"a"], TypeError,
     "archive entry 1: an archive entry is a tuple (namespace, id, file_type, payload), not list"),
])
def test_build_archive_names_the_entry_at_fault(tmp_path, entry, error, text):
    path = tmp_path / "a.swa"
    with pytest.raises(error) as raised:
        sorrelwick.build_archive(str(path), [("legacy/portal", 1, 0, b"fine"), entry])
    assert str(raised.value) == text
    assert list(tmp_path.iterdir()) == []


def test_build_archive_takes_any_bytes_like_payload(tmp_path):
    path = tmp_path / "a.swa"
    sorrelwick.build_archive(str(path), [("legacy/portal", 1, 0, bytearray(b"ab")), ("legacy/portal", 2, 0, memoryview(b"cd"))])
    archive = sorrelwick.Archive.open(str(path))
    assert archive.read("legacy/portal", 1) == b"ab" and archive.read("legacy/portal", 2) == b"cd"
