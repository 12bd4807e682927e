# SPDX-License-Identifier: MIT
"""Sorrelwick: the client-side world model for headless game clients, from Python.

Messages go in as dicts of the replay notation (docs/replay-format.md) and events come out as
dicts of the same notation::

    import sorrelwick
    world = sorrelwick.World.synthetic()
    outcome, events = world.handle({"kind": "ObjectDelete", "guid": "0x80000A01"})

The vocabularies have names (`sorrelwick.Vital.Health`, `sorrelwick.Skill.Run`,
`sorrelwick.PropertyInt.EncumbranceVal`, `sorrelwick.ItemType.CREATURE`): enumerations that
compare equal to the plain numbers events carry and that go into messages in their place.
"""

from ._sorrelwick import (  # noqa: F401
    Archive,
    DataFileError,
    Error,
    LegacyFile,
    Region,
    ReplayLineError,
    SnapshotError,
    Tables,
    ViewServer,
    World,
    __version__,
    build_archive,
    decode_skill_table,
    decode_spell_table,
    decode_xp_table,
    position_at,
    serve_view,
    snapshot_info,
    world_coords,
)
from ._vocabulary import (  # noqa: F401
    Attribute,
    CharacterOptions1,
    CharacterOptions2,
    EventKind,
    GameEventKind,
    ItemType,
    MessageKind,
    PhysicsState,
    PropertyBool,
    PropertyDataId,
    PropertyFloat,
    PropertyInstanceId,
    PropertyInt,
    PropertyInt64,
    PropertyString,
    Skill,
    UsableFlags,
    Vital,
)
from .recorder import Recorder  # noqa: F401
from .analysis import dask_events, events_frame, objects_frame, player_frame, write_snapshots  # noqa: F401

__all__ = [
    "Archive",
    "Attribute",
    "CharacterOptions1",
    "CharacterOptions2",
    "EventKind",
    "GameEventKind",
    "ItemType",
    "MessageKind",
    "PhysicsState",
    "PropertyBool",
    "PropertyDataId",
    "PropertyFloat",
    "PropertyInstanceId",
    "PropertyInt",
    "PropertyInt64",
    "PropertyString",
    "Skill",
    "UsableFlags",
    "Vital",
    "DataFileError",
    "Error",
    "LegacyFile",
    "Region",
    "Recorder",
    "ReplayLineError",
    "SnapshotError",
    "Tables",
    "ViewServer",
    "World",
    "build_archive",
    "decode_skill_table",
    "decode_spell_table",
    "decode_xp_table",
    "position_at",
    "serve_view",
    "snapshot_info",
    "world_coords",
    "dask_events",
    "events_frame",
    "objects_frame",
    "player_frame",
    "write_snapshots",
    "__version__",
]
