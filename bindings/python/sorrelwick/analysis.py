# SPDX-License-Identifier: MIT
"""Sessions as tables: pandas for one machine, Dask for many sessions.

A session (a replay stream, docs/replay-format.md) is replayed in C++ and its events come back as
one pandas DataFrame, one row per event that `sorrelwick replay` would write, in the same order::

    frame = sorrelwick.events_frame("sessions/fight.jsonl")
    frame[frame.kind == "EntityHealthUpdated"][["line", "clock", "guid", "health_fraction"]]

The columns are filled in C++ (no event becomes a Python dict on the way) and typed: integers
that an event may lack are pandas' nullable integers (``UInt32``, ...), floats miss as NaN, flags
are ``boolean``, texts are ``str`` or None. See ``EVENT_COLUMNS`` for the table of columns.

pandas and numpy are needed only when a frame is made, Dask only by :func:`dask_events`:
``import sorrelwick`` works without them.
"""

import json
import os

from . import _sorrelwick

__all__ = ["events_frame", "objects_frame", "player_frame", "dask_events", "write_snapshots", "EVENT_COLUMNS",
           "EVENT_KINDS"]

_SCHEMA = _sorrelwick._frame_schema()

#: Every kind of event, in the order of the categories of the ``kind`` column.
EVENT_KINDS = tuple(_SCHEMA["kinds"])

#: The field of each kind whose value the ``payload`` column holds as JSON text (the copies and
#: lists that have no flat form: an entity, a player record, a stat record, a spell list...).
PAYLOAD_FIELDS = dict(_SCHEMA["payload_fields"])

#: The columns of :func:`events_frame`, in order, with their pandas dtypes and what they hold.
EVENT_COLUMNS = {
    "line": "the input line that caused the event",
    "clock": "the world clock (seconds) when the line was applied; NaN before the session's first clock "
             "line (the world reads the wall clock then, which says nothing about the session)",
    "kind": "the event's kind (a categorical of EVENT_KINDS)",
    "guid": "the object the event is about: the entity's guid, the `guid` field, a container's guid "
            "(ContainerOpened/Closed), a body's guid (RuntimeBodyChanged/Removed), the player "
            "(PlayerInfo, SelfServerControlledMotion), a vendor item's guid",
    "landblock_id": "the full cell id of the position the event carries (an entity's or `pos`)",
    "x": "landblock-local x (float32, as the world holds it)",
    "y": "landblock-local y",
    "z": "landblock-local z",
    "wx": "world-space x: 192 × landblock x index + x (float64)",
    "wy": "world-space y: 192 × landblock y index + y (float64)",
    "name": "the entity's name; the fellowship's name; a fellowship notice's name",
    "item_type": "the entity's item type (property int 1)",
    "physics_state": "the entity's or EntityStateUpdated's physics state bits",
    "health_fraction": "EntityHealthUpdated's fraction (0..1), or an entity's last known one",
    "velocity_x": "EntityVectorUpdated's velocity", "velocity_y": "", "velocity_z": "",
    "omega_x": "EntityVectorUpdated's omega", "omega_y": "", "omega_z": "",
    "body": "the body id's kind: 'Entity', 'LocalPlayer' or 'Ephemeral'",
    "body_number": "an ephemeral body's number",
    "cause": "RuntimeBodiesReset's cause; for EntityDespawned why the sweep removed the object: "
             "'Deleted' (the server deleted it) or 'Expired' (out of sight past its deadline)",
    "state": "DoorStateChanged's state, 'Open' or 'Closed'",
    "visible": "EntityVisibilityChanged's flag",
    "grounded": "PlayerGroundedUpdated's flag",
    "sequence": "TeleportStarted's and ForcedReposition's sequence",
    "teleport_sequence": "SelfServerPositionAccepted's and SelfAutonomousPosition's sequences",
    "force_position_sequence": "", "server_control_sequence": "",
    "spell_id": "SpellLearned's and SpellForgotten's spell", "spell_name": "SpellLearned's spell name",
    "mode": "CombatModeUpdated's mode",
    "code": "ErrorNoticeReceived's and StatusNoticeReceived's code",
    "text": "ServerMessageReceived's text", "message_type": "ServerMessageReceived's type",
    "attribute": "AttributeUpdated's attribute id", "vital": "VitalUpdated's vital id",
    "skill": "SkillUpdated's skill id", "training": "SkillUpdated's training",
    "ranks": "the stat record's ranks", "start": "the stat record's start",
    "xp_spent": "the stat record's experience spent", "base": "an attribute's or skill's base",
    "base_max": "a vital's base maximum", "current": "the stat record's current value",
    "current_max": "a vital's current maximum",
    "level": "LevelInfoUpdated's and PlayerInfo's level", "total_xp": "", "unassigned_xp": "",
    "armor": "DerivedStatsUpdated's and PlayerInfo's armour", "vitae": "",
    "notice": "FellowshipActivity's kind ('YouJoined', 'MemberLeft', ...)",
    "payload": "the value of the kind's PAYLOAD_FIELDS field as JSON text, exactly as `sorrelwick "
               "replay` writes it; None for kinds without one and for an absent copy (a closed trade)",
}


def _pandas():
    try:
        import numpy
        import pandas
    except ImportError as e:
        raise ImportError(
            "sorrelwick's frames need pandas and numpy (Debian: apt-get install python3-pandas; "
            "elsewhere: pip install pandas)") from e
    return pandas, numpy


def _session(session):
    """(path, text, name) of a session: a path (os.PathLike, or a str that is not a stream's text),
    the stream's text (a str whose first non-blank character is "{", or bytes), or a file."""
    if isinstance(session, os.PathLike):
        path = os.fsdecode(os.fspath(session))
        return path, None, path
    if isinstance(session, str):
        if session.lstrip(" \t\r\n\ufeff").startswith("{"):
            return None, session, "<text>"
        return session, None, session
    if isinstance(session, (bytes, bytearray, memoryview)):
        return None, bytes(session), "<text>"
    if hasattr(session, "read"):
        name = getattr(session, "name", None)
        return None, session.read(), name if isinstance(name, str) else "<file>"
    raise TypeError(f"a session is a path, the stream's text (str or bytes) or a file, not {type(session).__name__}")


def _tables(archive, dat):
    if archive is not None and dat is not None:
        raise _sorrelwick.Error("give the tables as archive= or dat=, not both")
    tables = archive if archive is not None else dat
    return "" if tables is None else os.fsdecode(os.fspath(tables))


def _kind_dtype(pd):
    return pd.CategoricalDtype(categories=list(EVENT_KINDS), ordered=False)


def _frame(pd, np, columns):
    """A DataFrame from the C++ side's {name: (values, mask)} and the schema's dtypes."""
    data = {}
    for name, (values, mask) in columns.items():
        if name == "kind":
            data[name] = pd.Categorical.from_codes(values, dtype=_kind_dtype(pd))
        elif mask is not None and values.dtype == np.bool_:
            data[name] = pd.arrays.BooleanArray(values, mask)
        elif mask is not None:
            data[name] = pd.arrays.IntegerArray(values, mask)
        else:
            data[name] = values
    return pd.DataFrame(data, copy=False)


def _empty(pd, np, schema):
    """The zero-row columns of a schema, in the C++ side's layout."""
    numpy_types = {"int64": np.int64, "float32": np.float32, "float64": np.float64, "category": np.int8,
                   "boolean": np.bool_, "UInt16": np.uint16, "UInt32": np.uint32, "UInt64": np.uint64,
                   "Int32": np.int32}
    columns = {}
    for name, dtype in schema:
        if dtype == "object":
            columns[name] = (np.empty(0, object), None)
        else:
            nullable = dtype == "boolean" or dtype[0] in "UI"
            columns[name] = (np.empty(0, numpy_types[dtype]), np.empty(0, np.bool_) if nullable else None)
    return columns


def _check_columns(columns):
    """The columns asked for: names of EVENT_COLUMNS, or "<payload field>.<key>..." paths into
    the payload (e.g. "record.next_level_xp", "info.level_info.level")."""
    if columns is None:
        return None, True, []
    if isinstance(columns, str):
        columns = [columns]
    columns = list(columns)
    fields = set(PAYLOAD_FIELDS.values())
    paths = []
    for name in columns:
        if name in EVENT_COLUMNS:
            continue
        head = name.split(".", 1)[0]
        if "." in name and head in fields:
            paths.append(name)
            continue
        raise ValueError(f"{name!r} is neither a column of events_frame nor a path into a payload field "
                         f"({', '.join(sorted(fields))})")
    return columns, "payload" in columns or bool(paths), paths


def _flatten(np, frame, paths):
    """Adds one object column per payload path: the value at the path, None where the row's kind
    has no such payload or the path leads nowhere."""
    fields = frame["kind"].map(PAYLOAD_FIELDS).astype(object)
    parsed = [json.loads(p) if isinstance(p, str) else None for p in frame["payload"]]
    for path in paths:
        head, *keys = path.split(".")
        values = []
        for field, value in zip(fields, parsed):
            if field != head:
                values.append(None)
                continue
            for key in keys:
                if isinstance(value, dict):
                    value = value.get(key)
                elif isinstance(value, list) and key.isdigit() and int(key) < len(value):
                    value = value[int(key)]
                else:
                    value = None
                if value is None:
                    break
            values.append(value)
        column = np.empty(len(values), dtype=object)  # as found: None stays None, ints stay ints
        for i, value in enumerate(values):  # one by one: a list found is one value, not a row
            column[i] = value
        frame[path] = column


def events_frame(session, *, archive=None, dat=None, kinds=None, columns=None):
    """The events of a session as a pandas DataFrame, one row per event in the order
    `sorrelwick replay` writes them.

    session: a path (os.PathLike, or a str that does not start with "{"), the stream's text (a
    str starting with the header's "{", or bytes) or a file object. archive / dat: the tables to
    load (as `sorrelwick replay --archive / --dat`); the synthetic tables without them.
    kinds: only these kinds of event (names of EVENT_KINDS). columns: only these columns, in this
    order; a name "<payload field>.<key>...." (e.g. "record.next_level_xp") adds the value found
    at that path in the payload's JSON, flattened into a column of its own. Without "payload" or
    such a path among the columns the payload's JSON is not even written.

    Raises ReplayLineError (with `session`, `line`, `field` and `reason`) at the first malformed
    line, sorrelwick.Error when the file or the tables cannot be read, ImportError without pandas.
    """
    return _events_frame(session, ("", 0), archive=archive, dat=dat, kinds=kinds, columns=columns)


def _events_frame(session, span, *, archive=None, dat=None, kinds=None, columns=None):
    """events_frame from just after the line a snapshot was taken after (span[0], "" for the first
    line) through line span[1] (0 for the last)."""
    pd, np = _pandas()
    wanted, with_payload, paths = _check_columns(columns)
    if isinstance(kinds, str):
        kinds = [kinds]
    path, text, name = _session(session)
    # The columns made: those asked for, and what the payload paths are read from.
    made = None if wanted is None else [c for c in EVENT_COLUMNS
                                        if c in wanted or (paths and c in ("kind", "payload"))]
    data = _sorrelwick._events_columns(path, text, name, _tables(archive, dat),
                                       None if kinds is None else list(kinds), made, with_payload, *span)
    frame = _frame(pd, np, data)
    if paths:
        _flatten(np, frame, paths)
    return frame if wanted is None or list(frame.columns) == wanted else frame[wanted]


def objects_frame(session, *, line=None, archive=None, dat=None, payload=True):
    """The objects the world stores at the end of the session (or just after input line `line`),
    one row per object, ascending by guid: guid, name, item_type, the position (landblock_id, x,
    y, z, wx, wy), physics_state, health_fraction, container and wielder (the instance properties),
    is_player, in_inventory, equipped, drawn, and the whole entity as JSON text (`payload`, left
    out with payload=False)."""
    pd, np = _pandas()
    if line is not None and (isinstance(line, bool) or not isinstance(line, int) or line < 1):
        raise ValueError(f"line is an input line number from 1, got {line!r}")
    path, text, name = _session(session)
    data = _sorrelwick._objects_columns(path, text, name, _tables(archive, dat), line or 0, payload)
    frame = _frame(pd, np, data)
    return frame if payload else frame.drop(columns="payload")


def player_frame(session, *, archive=None, dat=None, every_line=False):
    """The player's vitals and derived statistics through the session: one row for each input
    line after which any of them differs from the row before (every_line=True: one row for every
    line applied once the player is known). Columns: line, clock, guid, health, health_max,
    health_fraction, stamina, stamina_max, mana, mana_max (the current values and the current
    maxima), level, total_xp, armor, vitae, burden, capacity."""
    pd, np = _pandas()
    path, text, name = _session(session)
    return _frame(pd, np, _sorrelwick._player_columns(path, text, name, _tables(archive, dat), every_line))


def _events_meta(columns, sessions):
    pd, np = _pandas()
    schema = [(n, d) for n, d in _SCHEMA["events"]]
    frame = _frame(pd, np, _empty(pd, np, schema))
    wanted, _, paths = _check_columns(columns)
    for path in paths:
        frame[path] = pd.Series([], dtype=object)
    if wanted is not None:
        frame = frame[wanted]
    frame.insert(0, "session", pd.Categorical([], categories=sessions))
    return frame


def write_snapshots(session, folder, *, every, archive=None, dat=None):
    """Replays the session once and saves the world after every `every` lines into `folder`
    ("<session's name>.<line>.snapshot", docs/snapshot-format.md), each marked with its place in the
    session; returns the files in line order. dask_events(..., snapshots=...) splits a long
    session at them, so that its parts replay side by side."""
    path, text, name = _session(session)
    os.makedirs(folder, exist_ok=True)
    stem = os.path.basename(name).removesuffix(".jsonl") if path is not None else "session"
    prefix = os.path.join(os.fsdecode(os.fspath(folder)), stem + ".")
    return [file for _, file in _sorrelwick._write_snapshots(path, text, name, _tables(archive, dat), every, prefix)]


def _events_partition(part, sessions, options):
    """One partition of dask_events: the session at `path` (from just after a snapshot's line, up
    to a line, when split), read where the task runs."""
    pd, _ = _pandas()
    path, resume, stop_after = part
    frame = _events_frame(path, (resume or "", stop_after), **options)
    frame.insert(0, "session", pd.Categorical([path] * len(frame), categories=sessions))
    return frame


def _parts(path, snapshots):
    """The (path, snapshot to resume from, line to stop after) of each part of one session."""
    marks = sorted((_sorrelwick._snapshot_line(os.fsdecode(os.fspath(s))), os.fsdecode(os.fspath(s)))
                   for s in snapshots)
    for line, snapshot in marks:
        if line is None:
            raise _sorrelwick.Error(f"{snapshot}: the snapshot records no place in a session")
    starts = [(None, 0)] + [(s, line) for line, s in marks]
    ends = [line for line, _ in marks] + [0]
    return [(path, resume, end) for (resume, _), end in zip(starts, ends)]


def dask_events(paths, *, snapshots=None, **options):
    """The events of many sessions as one dask DataFrame: one partition per session, each read by
    its path and replayed by whichever worker runs it (with a `distributed.Client` active, on the
    cluster), so the paths must name the same files there. The columns are events_frame's with a
    categorical `session` (the path, its categories the paths in order) in front; the metadata is
    declared, so nothing is computed to learn it. options: events_frame's (archive, dat, kinds,
    columns). snapshots: {path: [snapshot files]} (see write_snapshots) splits a session into one
    partition per stretch between them, each resumed from its snapshot. A malformed session raises
    ReplayLineError naming it when the frame is computed."""
    import dask.dataframe as dd

    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    paths = [os.fsdecode(os.fspath(p)) for p in paths]
    if not paths:
        raise ValueError("dask_events needs at least one session")
    unknown = set(options) - {"archive", "dat", "kinds", "columns"}
    if unknown:
        raise TypeError(f"dask_events() got unexpected options: {', '.join(sorted(unknown))}")
    snapshots = {os.fsdecode(os.fspath(p)): s for p, s in (snapshots or {}).items()}
    if set(snapshots) - set(paths):
        raise ValueError(f"snapshots of sessions not among the paths: {', '.join(sorted(set(snapshots) - set(paths)))}")
    parts = [part for p in paths for part in _parts(p, snapshots.get(p, ()))]
    meta = _events_meta(options.get("columns"), paths)
    return dd.from_map(_events_partition, parts, meta=meta, label="sorrelwick-events",
                       sessions=paths, options=options)
