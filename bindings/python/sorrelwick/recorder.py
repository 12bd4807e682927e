# SPDX-License-Identifier: MIT
"""Recording what a bot does to its world as a replay stream (docs/replay-format.md).

    with sorrelwick.Recorder("session.jsonl", world) as world:
        world.set_clock(100.0)
        world.handle({"kind": "ObjectCreate", ...})
        world.tick()

Inside the ``with`` block ``world`` is a recording stand-in for the world: every call that
changes the world (``handle``, ``handle_lines``, ``step``, ``tick``, ``seed_player`` and the
clock) is applied to it and written as a line, and everything else (views, queries, ``save``) is
the world's own. A message is written as the library writes it, every field in order and guids
as text, however the bot gave it. ``sorrelwick replay session.jsonl`` then gives exactly the events the bot saw.

The stream is version 2: its clock lines set the host-set clock. A world on the wall or anchored
clock is recorded with a clock line holding the clock's reading before each call whose result
may depend on it, so that the replay sees the same values.
"""

import json
import os

from ._sorrelwick import _message_line

__all__ = ["Recorder"]

_HEADER = {"format": "sorrelwick-replay", "version": 2}


def _line(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False, allow_nan=False)


class _RecordingWorld:
    """A world whose changes are written to a replay stream as they are made."""

    def __init__(self, world, out):
        self._world = world
        self._out = out
        self._clock = world.now() if world.clock_source() == "host" else None

    def __getattr__(self, name):
        return getattr(self._world, name)

    def __repr__(self):
        return f"<recording {self._world!r}>"

    def _write(self, value):
        self._out.write(value if isinstance(value, str) else _line(value))
        self._out.write("\n")

    def _reading(self):
        """The clock's reading for the call about to be made, when it is not the host's."""
        return None if self._world.clock_source() == "host" else self._world.now()

    def _record(self, reading, line):
        """Writes a call that went through: the clock it read, when that is new, then its line."""
        if reading is not None and reading != self._clock:
            self._write({"clock": reading})
            self._clock = reading
        self._write(line)

    # ---- What changes the world ----------------------------------------------------------

    def handle(self, message):
        reading = self._reading()
        result = self._world.handle(message)
        # As the library writes it: guids as text, whether the bot gave texts or ints.
        self._record(reading, _message_line(message))
        return result

    def handle_lines(self, source, **options):
        """The world's ``handle_lines``; the stream's lines are recorded after its header."""
        if isinstance(source, (str, bytes)) and not isinstance(source, os.PathLike):
            text = source.decode("utf-8") if isinstance(source, bytes) else source
        elif isinstance(source, os.PathLike):
            with open(source, encoding="utf-8") as f:
                text = f.read()
        else:
            text = source.read()
            if isinstance(text, bytes):
                text = text.decode("utf-8")
        reading = self._reading()
        result = self._world.handle_lines(text, **options)
        if reading is not None and reading != self._clock:
            self._write({"clock": reading})
            self._clock = reading
        for raw in text.splitlines():
            stripped = raw.strip().lstrip("\ufeff")
            if not stripped:
                continue
            parsed = json.loads(stripped)  # the world has read it: it is a JSON object
            if "format" in parsed:
                continue  # the stream's header: the recording has its own
            self._write(stripped)
            if "clock" in parsed:
                self._clock = parsed["clock"]
        return result

    def step(self, seconds):
        reading = self._reading()
        result = self._world.step(seconds)
        self._record(reading, {"step": seconds})
        return result

    def tick(self):
        reading = self._reading()
        result = self._world.tick()
        self._record(reading, {"tick": None})
        return result

    def seed_player(self, guid, name, position):
        reading = self._reading()
        result = self._world.seed_player(guid, name, position)
        text_guid = f"0x{guid:08X}" if isinstance(guid, int) else guid
        self._record(reading, {"seed_player": {"guid": text_guid, "name": name, "position": position}})
        return result

    def set_clock(self, seconds):
        result = self._world.set_clock(seconds)
        if result is not False:
            self._write({"clock": self._world.now()})
            self._clock = self._world.now()
        return result

    def advance_clock(self, seconds):
        result = self._world.advance_clock(seconds)
        if result is not False:
            self._write({"clock": self._world.now()})
            self._clock = self._world.now()
        return result


class Recorder:
    """A context manager that records a world's changes to ``target`` (a path or a text file).

    A path is opened for writing (replacing what was there) and closed at the end of the block;
    an open file is written to and left open. The first line is the stream's header.
    """

    def __init__(self, target, world):
        self._target = target
        self._world = world
        self._out = None
        self._owns = False

    def __enter__(self):
        if hasattr(self._target, "write"):
            self._out = self._target
        else:
            self._out = open(self._target, "w", encoding="utf-8", newline="\n")
            self._owns = True
        self._out.write(_line(_HEADER) + "\n")
        return _RecordingWorld(self._world, self._out)

    def __exit__(self, *exc):
        if self._owns:
            self._out.close()
        else:
            self._out.flush()
        return False
