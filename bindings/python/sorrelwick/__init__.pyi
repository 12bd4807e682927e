# SPDX-License-Identifier: MIT
"""Type stubs for the sorrelwick package (the compiled core is sorrelwick._sorrelwick)."""

import os
from typing import IO, Any, Iterable, Literal, Optional, Union, overload

# The enumerations of the vocabularies, generated at build time (sorrelwick/_vocabulary.py).
from ._vocabulary import Attribute as Attribute
from ._vocabulary import CharacterOptions1 as CharacterOptions1
from ._vocabulary import CharacterOptions2 as CharacterOptions2
from ._vocabulary import EventKind as EventKind
from ._vocabulary import GameEventKind as GameEventKind
from ._vocabulary import ItemType as ItemType
from ._vocabulary import MessageKind as MessageKind
from ._vocabulary import PhysicsState as PhysicsState
from ._vocabulary import PropertyBool as PropertyBool
from ._vocabulary import PropertyDataId as PropertyDataId
from ._vocabulary import PropertyFloat as PropertyFloat
from ._vocabulary import PropertyInstanceId as PropertyInstanceId
from ._vocabulary import PropertyInt as PropertyInt
from ._vocabulary import PropertyInt64 as PropertyInt64
from ._vocabulary import PropertyString as PropertyString
from ._vocabulary import Skill as Skill
from ._vocabulary import UsableFlags as UsableFlags
from ._vocabulary import Vital as Vital

__version__: str

Json = Any
"""A value of the replay notation: dict, list, str, int, float, bool or None."""
Message = dict[str, Json]
"""A message in the replay notation: {"kind": "<Kind>", <payload fields>} (docs/replay-format.md)."""
Event = dict[str, Json]
"""A world event in the replay notation: {"kind": "<Kind>", <fields>}; with "line" from handle_lines."""
Guid = Union[int, str]
"""A guid: an int, or "0x" and eight hex digits."""
Position = dict[str, Json]
"""{"landblock_id": int, "coords": {"x", "y", "z"}, "rotation": {"w", "x", "y", "z"}}."""
Outcome = Literal["Applied", "Ignored", "Dropped"]
Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
Snapshot = Union[bytes, bytearray, memoryview]
"""A snapshot's bytes, as World.save() returns them."""
SnapshotInfo = dict[str, Any]
"""version, line (or None), tables, clock ("wall", "anchored", "host-set"), clock_value (or None),
entities, bodies, payload_bytes, stored_bytes, total_bytes."""

class Error(Exception):
    """Base of every error the library raises."""

class DataFileError(Error):
    """An archive or legacy data file that cannot be opened, read or written.

    The message names the file and what was asked of it ('assets.swa: no entry 0x0E000004 in
    namespace "nope/ns" (the archive holds legacy/portal, sorrelwick/core)')."""

    library_text: str
    """The library's own text ("File ID 0E000004 not found in provider")."""
    path: str
    """The file at fault; '' for data decoded from memory."""

class ReplayLineError(Error):
    """A message or line that is not valid in the replay notation."""

    line: int
    """The line number (1 for a message given to World.handle)."""
    field: str
    """The field path ("position.coords.x"), '' when the line as a whole is at fault."""
    reason: str
    """Why, without the line and field."""
    events: Optional[Union[list[Event], str]]
    """handle_lines: what the lines before the bad one caused (the world keeps them applied)."""
    session: str
    """The frames (events_frame, objects_frame, player_frame, dask_events): the session's path, or
    "<text>" / the file's name; the message starts with it."""

class SnapshotError(Error):
    """A snapshot that cannot be written or read: damaged, truncated, from a newer format, or taken
    over other tables. The message is the library's one-line text, naming the file when one was read."""

    kind: Literal["Io", "NotASnapshot", "NewerVersion", "Truncated", "Damaged", "BadRecord", "OtherTables"]
    """What went wrong, as the library names it."""
    reason: str
    """The text without the file."""
    file: Optional[str]
    """The snapshot file concerned, or None."""

class Tables:
    """Reference tables loaded once and shared by every World made from them."""

    @staticmethod
    def open(path: Union[str, os.PathLike[str]]) -> Tables:
        """The tables of an archive or a legacy data file. Raises DataFileError."""
    @staticmethod
    def synthetic() -> Tables:
        """The built-in synthetic tables."""
    identity: str
    """'synthetic', or 'tables ' and the digest of their contents."""
    path: Optional[str]
    """The data file's absolute path, or None."""

class World:
    """The world model a headless client drives; one thread at a time. Pickles and copies through
    its snapshot; a world opened by path reopens its data file when unpickled."""

    def __init__(self, tables: Optional[Tables] = None) -> None:
        """A world over `tables` (shared), or over the synthetic tables when None."""

    @staticmethod
    def synthetic() -> World:
        """A world over the built-in synthetic tables; needs no data file."""
    @staticmethod
    def open(path: str) -> World:
        """A world over the tables of an archive or a legacy data file. Raises DataFileError."""
    def handle(self, message: Union[Message, str]) -> tuple[Outcome, list[Event]]:
        """Applies one message (a dict or its JSON line); returns the outcome and the events.

        Raises ReplayLineError (as line 1) when the message is not valid or its line is longer
        than a stream's limit of 1 MiB, Error when a value has no form in the notation; the world
        is then unchanged."""
    def step(self, seconds: float) -> list[Event]:
        """One physics step of `seconds` for every runtime body."""
    def tick(self) -> list[Event]:
        """The liveness sweep at the current clock."""
    def seed_player(self, guid: Guid, name: str, position: Position) -> None:
        """Makes `guid` the local player, stored with `name` at `position`. No events."""
    def handle_lines(self, source: Union[str, bytes, os.PathLike[str], IO[str], IO[bytes]], *,
                     as_text: bool = False) -> Union[list[Event], str]:
        """Applies a whole replay stream in C++ with the GIL released (header first, control lines).

        Returns the events, each with its input "line", as dicts, or as JSON Lines text with
        as_text=True. A malformed line stops it and raises ReplayLineError (with .events); so does
        a stream without its header, an empty one included. A signal (Ctrl-C) is looked for every
        4096 lines: the stream stops there, with every line before it applied, and the signal's
        exception (KeyboardInterrupt) is raised with .events (what those lines caused) and .line
        (the last line applied). A str is the stream's text: a one-line str that names a file
        raises Error, saying to pass pathlib.Path(...) or an open file."""
    def now(self) -> float:
        """The world clock in seconds."""
    def clock_source(self) -> Literal["wall", "anchored", "host"]:
        """Where the clock's value comes from."""
    def set_clock(self, seconds: float) -> None:
        """The host-set clock reads exactly `seconds` from now on. Raises Error when not finite."""
    def advance_clock(self, seconds: float) -> None:
        """Moves the host-set clock on by `seconds`."""
    def anchor_clock(self, seconds: float) -> None:
        """The clock reads `seconds` now and runs on with the monotonic clock."""
    def use_wall_clock(self) -> None:
        """Back to the wall clock."""
    def entity(self, guid: Guid) -> Optional[dict[str, Json]]:
        """The stored object (None when absent): the notation's entity, property maps as dicts, and 'name'."""
    def entity_guids(self) -> list[str]:
        """The guids of the stored objects, ascending."""
    def nearby(self, radius: float, *, kind: Optional[Union[int, ItemType]] = None,
               of: Optional[Guid] = None) -> list[dict[str, Any]]:
        """The stored, not deleted objects in the world within `radius` metres of the player (or of
        `of`), nearest first, the centre left out: each the entity dict with its 'distance'."""
    def distance(self, a: Guid, b: Guid) -> Optional[float]:
        """The distance in metres between two stored objects in the world, or None."""
    def runtime_pose(self, guid: Guid) -> Optional[Position]:
        """Where the client shows the object now."""
    def player(self) -> dict[str, Json]:
        """The player: guid, name, entity, attributes, vitals, skills, enchantments, spell_ids,
        level_info, level, resistances, armor, vitae, inventory, equipped, derived_stats."""
    def player_name(self) -> str:
        """The player's name, or 'Unknown'."""
    def fellowship(self) -> Optional[dict[str, Json]]:
        """The fellowship, or None."""
    def trade(self) -> Optional[dict[str, Json]]:
        """The trade, or None."""
    def vendor(self) -> Optional[dict[str, Json]]:
        """The open vendor, or None."""
    def open_containers(self) -> list[str]:
        """The containers the player is looking into, ascending."""
    def summary(self) -> dict[str, Json]:
        """What `sorrelwick replay --summary` prints, as a dict."""
    def can_use(self, item: Guid) -> bool:
        """Whether the player can use `item` on its own now."""
    def can_begin_use_with(self, item: Guid) -> bool:
        """Whether the player can start using `item` on a target."""
    def can_use_with(self, source: Guid, target: Guid) -> bool:
        """Whether the player can use `source` on `target`."""
    def combat_target_status(self, guid: Guid) -> Literal["Available", "Unavailable", "DeathMotionObserved"]:
        """Whether the object can be attacked now."""
    def storage_usage(self, container: Guid) -> Optional[dict[str, int]]:
        """main_pack_items, main_pack_capacity, container_slots_used, container_slots_capacity; or None."""
    def container_can_accept_item(self, container: Guid, item: Guid) -> bool:
        """Whether `item` fits into `container` now."""
    def find_non_full_pack(self, item: Guid) -> Optional[str]:
        """Where `item` can be put: the player, else a carried container with room; or None."""
    def is_owned_by_player(self, guid: Guid) -> bool:
        """Whether the player carries or wears the object."""
    def player_monarch_guid(self) -> Optional[str]:
        """The player's monarch, or None."""
    def player_capacity(self) -> Optional[float]:
        """What the player can carry, or None."""
    def player_encumbrance(self) -> Optional[float]:
        """The burden the player carries, or None."""
    def player_run_rate(self) -> Optional[float]:
        """The run rate from the Run skill and the burden, or None."""
    def suggested_combat_mode(self) -> Literal["Undef", "NonCombat", "Melee", "Missile", "Magic"]:
        """The combat mode the wielded items suggest."""
    def resolve_player_guid_by_name(self, name: str) -> Optional[str]:
        """The guid of the player character known by `name`, or None."""
    @overload
    def save(self, path: None = None) -> bytes: ...
    @overload
    def save(self, path: Path) -> None: ...
    def save(self, path: Optional[Path] = None) -> Optional[bytes]:
        """The world's snapshot as bytes, or written to `path` (never half a file). Raises SnapshotError."""
    @staticmethod
    def restore(data: Union[Snapshot, str, os.PathLike[str]], *, archive: Optional[Path] = None, dat: Optional[Path] = None) -> World:
        """The world of a snapshot (bytes or a file's path) over the tables of `archive` or `dat`, else the
        synthetic ones. Raises SnapshotError (OtherTables for other tables), DataFileError for the tables."""

class Archive:
    """A packed asset archive opened for reading; safe to share between threads."""

    @staticmethod
    def open(path: str, *, max_entry_size: Optional[int] = None) -> Archive:
        """Opens and checks the archive. Raises DataFileError naming the file.

        `max_entry_size` is the largest payload read() returns (default 16 MiB)."""
    def read(self, namespace: str, id: int) -> bytes:
        """The entry's payload, exactly as `sorrelwick archive extract` writes it.

        Raises DataFileError when the entry is larger than max_entry_size, before anything is
        allocated for it; read_into streams an entry of any size."""
    def read_into(self, namespace: str, id: int, file: Union[str, os.PathLike[str], IO[bytes]]) -> int:
        """Streams the entry's payload in pieces of at most 128 KiB and returns its length.

        To a path: written beside it and put in place only once complete and checked. To an
        object with write(): the pieces as they come; after DataFileError what it received is
        incomplete or unchecked."""
    @property
    def max_entry_size(self) -> int:
        """The largest payload read() returns, in bytes; settable."""
    @max_entry_size.setter
    def max_entry_size(self, value: int) -> None: ...
    def entries(self) -> list[dict[str, Any]]:
        """namespace, id, type, size, stored, compressed, pruned; in file order."""
    @property
    def version(self) -> int:
        """The archive format version."""
    def __len__(self) -> int: ...

class LegacyFile:
    """A legacy data file (portal.dat) opened for reading."""

    @staticmethod
    def open(path: str) -> LegacyFile:
        """Opens the file and reads its directory. Raises DataFileError naming the file."""
    def read(self, id: int) -> bytes:
        """The record's bytes, decompressed."""
    def entries(self) -> list[dict[str, Any]]:
        """id, offset, size, compressed, timestamp, version; ascending by id."""
    def __len__(self) -> int: ...

def world_coords(position: Position) -> dict[str, float]:
    """A position's coordinates in world space: x and y count 192 metres per landblock index."""
def position_at(x: float, y: float, z: float) -> Position:
    """The outdoor position at world coordinates (x, y, z); the inverse of world_coords outdoors."""

def snapshot_info(data: Union[Snapshot, str, os.PathLike[str]]) -> SnapshotInfo:
    """What a snapshot holds, from its header. Raises SnapshotError."""

def build_archive(path: str, entries: Iterable[tuple[str, int, int, bytes]], *, compress: bool = True) -> None:
    """Writes an archive from (namespace, id, file_type, payload); the file appears only once complete.

    The payload is bytes-like (bytes, bytearray, memoryview). TypeError for a value of the wrong
    type (a str payload included), ValueError for an id or file type outside 32 bits, each naming
    the entry by its position."""

def decode_xp_table(data: bytes) -> dict[str, Any]:
    """The experience table record (0x0E000018): the counts and the six experience lists."""
def decode_skill_table(data: bytes) -> dict[str, Any]:
    """The skill table record (0x0E000004): id, and skills keyed by skill id."""
def decode_spell_table(data: bytes) -> dict[str, Any]:
    """The spell table record (0x0E00000E): id, spells keyed by spell id, spell_sets keyed by set and tier."""

class Region:
    """The region record (0x13000000): the calendar and the sky."""

    @staticmethod
    def from_bytes(data: bytes) -> Region:
        """Decodes a region record. Raises DataFileError with the library's text."""
    @staticmethod
    def open(path: str) -> Region:
        """The region record of an archive or a legacy data file."""
    @staticmethod
    def sample() -> Region:
        """The built-in sample region."""
    def summary(self) -> dict[str, Any]:
        """id, region_number, version, region_name, land_params, game_time, parts_mask, day_groups, has_sky."""
    def sky(self, time_of_day: float, day_of_year: int, year: int) -> Optional[dict[str, Any]]:
        """The sky at `time_of_day` (0.0 to 1.0) on that day, as `sorrelwick sky --time` evaluates it."""

class Recorder:
    """Records what a bot does to its world as a replay stream (see sorrelwick.recorder).

    ``with Recorder(path_or_file, world) as world:`` gives a stand-in for the world that applies
    and writes every handle, handle_lines, step, tick, seeded player and clock change; everything
    else is the world's own."""

    def __init__(self, target: Union[str, os.PathLike[str], IO[str]], world: World) -> None: ...
    def __enter__(self) -> World: ...
    def __exit__(self, *exc: object) -> Literal[False]: ...
# ---- Sessions as tables (sorrelwick.analysis; pandas, numpy and Dask are needed only here) ----

Session = Union[str, bytes, os.PathLike[str], IO[str], IO[bytes]]
"""A path (os.PathLike, or a str not starting with "{"), the stream's text (a str starting with
"{", or bytes) or a file object."""
DataFilePath = Optional[Union[str, os.PathLike[str]]]

def events_frame(session: Session, *, archive: DataFilePath = None, dat: DataFilePath = None,
                 kinds: Optional[Union[str, Iterable[str]]] = None,
                 columns: Optional[Union[str, Iterable[str]]] = None) -> Any:
    """The session's events as a pandas.DataFrame, one row per event `sorrelwick replay` writes:
    the columns of sorrelwick.analysis.EVENT_COLUMNS, filled in C++. `kinds` keeps those kinds;
    `columns` keeps those columns, and "<payload field>.<key>..." flattens a payload value into a
    column. Raises ReplayLineError naming the session and the line, ImportError without pandas."""
def objects_frame(session: Session, *, line: Optional[int] = None, archive: DataFilePath = None, dat: DataFilePath = None,
                  payload: bool = True) -> Any:
    """The stored objects at the end of the session (or after input line `line`), one row each,
    ascending by guid, as a pandas.DataFrame."""
def player_frame(session: Session, *, archive: DataFilePath = None, dat: DataFilePath = None, every_line: bool = False) -> Any:
    """The player's vitals and derived statistics through the session, one row per line after which
    any of them changed (every line with every_line=True), as a pandas.DataFrame."""
def dask_events(paths: Union[str, os.PathLike[str], Iterable[Union[str, os.PathLike[str]]]], *,
                snapshots: Optional[dict[Union[str, os.PathLike[str]], Iterable[Union[str, os.PathLike[str]]]]] = None,
                archive: DataFilePath = None, dat: DataFilePath = None, kinds: Optional[Iterable[str]] = None,
                columns: Optional[Iterable[str]] = None) -> Any:
    """The events of many sessions as a dask.dataframe.DataFrame, one partition per session read by
    path where its task runs (per stretch between its snapshots, when `snapshots` gives some), with
    a categorical `session` column in front; the metadata is declared. ReplayLineError from a
    malformed session reaches the caller from the workers too."""
def write_snapshots(session: Session, folder: Union[str, os.PathLike[str]], *, every: int,
                    archive: DataFilePath = None, dat: DataFilePath = None) -> list[str]:
    """Replays the session and saves the world after every `every` lines into `folder`, each
    snapshot marked with its place in the session; returns the files in line order."""

class ViewServer:
    """A World's live page, served over HTTP; read-only. Close it, or use it as a context manager."""
    @property
    def url(self) -> str:
        """The page's address, e.g. 'http://127.0.0.1:40123/' (with '?token=...' when there is one)."""
    @property
    def closed(self) -> bool: ...
    @property
    def watchers(self) -> int:
        """How many pages follow the world now."""
    def close(self) -> None:
        """Stops serving and ends every page's stream; safe to call twice."""
    def __enter__(self) -> "ViewServer": ...
    def __exit__(self, *exc: Any) -> None: ...

def serve_view(world: World, port: int = 0, *, address: str = "127.0.0.1", token: Optional[str] = None,
               source: str = "world") -> ViewServer:
    """Serves `world`'s live page (GET /, /state.json, /events) while the bot that drives it runs.

    Every later call that changes the world is pushed to the open pages as it happens. Port 0
    picks a free port. Beyond loopback a token is required (random when None) and a RuntimeWarning
    is given. One server per World at a time. Raises Error when it cannot listen."""
