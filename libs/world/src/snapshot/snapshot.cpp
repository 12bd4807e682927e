// SPDX-License-Identifier: MIT
// Writing and reading snapshots: the header, the records of the payload, the tables' identity and
// the errors. docs/snapshot-format.md is the reference for every byte written here.
//
// The header (104 bytes, little-endian):
//
//   OFFSET SIZE MEANING
//        0    4 magic "SWSN"
//        4    2 format version (1)
//        6    2 header size in bytes (104)
//        8    1 tables: 0 synthetic, 1 loaded tables
//        9    1 clock: 0 wall, 1 anchored, 2 host-set
//       10    1 body instants: 0 relative to the moment of the save, 1 on the host-set clock's line
//       11    1 flags: bit 0 a session mark is present; other bits 0
//       12    4 reserved, 0
//       16   16 tables digest (zero for synthetic tables)
//       32    8 clock value at the save (f64; 0 under the wall clock)
//       40    8 session line N (0 without a mark)
//       48   16 digest of session lines 1..N (zero without a mark)
//       64    8 stored entities
//       72    8 runtime bodies
//       80    8 payload bytes (the records, uncompressed)
//       88    8 stored bytes (the Zstandard frame that follows the header)
//       96    8 header check: the first 8 bytes of the digest of bytes 0..95
//      104    - the frame: the payload at level 3 with its content checksum

#include "sorrelwick/world/snapshot.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "fields.hpp"
#include "payload.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/file_ext.hpp"
#include "sorrelwick/dat/replacing_file.hpp"
#include "sorrelwick/dat/zstd_frame.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"
#include "sorrelwick/world/spatial/scene.hpp"
#include "sorrelwick/world/state/world_state.hpp"
#include "state/engine_access.hpp"

namespace sorrelwick::world::snapshot {

namespace detail {

// The world and the scene, whose members the records below write one by one (see the
// tripwires in fields.hpp).
#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(spatial::SpatialScene) == 416);
// The sizes hold for one ABI and standard library, so the check is compiled only there. A failure
// means a member was added, removed or resized: bring the records below into line with it first,
// then correct the number.
static_assert(sizeof(state::WorldState) == 1776);
#endif

// The scene's stores, as snapshots see them.
struct SceneAccess {
  // One body serves both directions. With a writing `IO` the calls pass the scene's values out,
  // and with a reading one the same calls fill them in. The two directions therefore cannot drift
  // apart, but swapping two lines changes the layout, and snapshots already saved would then be
  // misread.
  template <typename IO>
  static void scene(IO& io, spatial::SpatialScene& s, spatial::MonotonicInstant origin) {
    // Bodies, ascending by id. Instants travel as signed nanoseconds from `origin`.
    const auto instant = [&](spatial::MonotonicInstant& t) {
      // A body last updated two seconds before an `origin` of now is written as -2000000000. On
      // restore the same number is added to the new origin, so the body is again two seconds old,
      // however long the snapshot lay on disk.
      std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - origin).count();
      io.num(ns);
      if constexpr (IO::kReading) t = origin + std::chrono::duration_cast<spatial::MonotonicInstant::duration>(
                                                   std::chrono::nanoseconds(ns));
    };
    // When writing, `n` is the number of bodies in the scene. When reading, `count` replaces it
    // with the stored number, which the loop below then follows.
    std::size_t n = s.bodies_.size();
    io.count(n, 80);
    std::vector<spatial::SpatialBodyId> ids;
    if constexpr (!IO::kReading) {
      ids.reserve(n);
      for (const auto& [id, body] : s.bodies_) ids.push_back(id);
      // Sorting makes the bytes independent of the order in which the store keeps its bodies, and
      // it gives the strictly ascending order that the reading side insists on.
      std::sort(ids.begin(), ids.end());
    }
    // Empty until the first body has been read, so the first id is accepted whatever its value and
    // needs no sentinel.
    std::optional<spatial::SpatialBodyId> last;
    for (std::size_t i = 0; i < n && !io.failed(); ++i) {
      // When reading, the ephemeral id is only a placeholder that the next line overwrites. When
      // writing, the id comes from the sorted list.
      spatial::SpatialBodyId id = IO::kReading ? spatial::SpatialBodyId::ephemeral(0) : ids[i];
      field(io, id);
      spatial::SpatialBody scratch;
      // Reading fills `scratch` and not the store, so a body whose fields fail halfway is never
      // inserted. Writing refers to the stored body directly and copies nothing.
      spatial::SpatialBody& b = IO::kReading ? scratch : *s.bodies_.find(id);
      field(io, b.authoritative_pose);
      field(io, b.pose);
      field(io, b.velocity);
      field(io, b.omega);
      enum_field(io, b.contact, static_cast<std::uint8_t>(spatial::ContactState::Grounded));
      field(io, b.motion_state);
      enum_field(io, b.sampling.mode, static_cast<std::uint8_t>(spatial::SpatialSampleMode::Suspended));
      instant(b.sampling.last_authoritative_update);
      instant(b.sampling.last_derived_at);
      if constexpr (IO::kReading) {
        // Strict order also rules out duplicates: for ids 3, 5, 5 the second 5 fails. Without this
        // check `insert_or_assign` would silently let the later body replace the earlier one.
        if (last && !(*last < id)) io.fail("body ids are not strictly ascending");
        last = id;
        // A failure only marks `io` and does not leave the iteration, so it has to be tested again
        // here before the body goes into the store. The loop condition then ends the loop.
        if (!io.failed()) s.bodies_.insert_or_assign(id, std::move(scratch));
      }
    }
    field(io, s.next_ephemeral_);

    // The entity index: buckets (each set ascending) and cells.
    hash_map_field(io, s.entity_buckets_, [](IO& i, absl::flat_hash_set<common::Guid>& set) { field(i, set); });
    field(io, s.entity_cells_);

    // The geometry.
    field(io, s.static_aabbs_);
    field(io, s.building_aabbs_);
    field(io, s.building_triangles_);
    std::size_t cells = s.cell_aabbs_.size();
    io.count(cells, 28);
    if constexpr (IO::kReading) {
      // The stored cells replace whatever the scene holds, so none from a fresh world can mix with
      // them.
      s.cell_aabbs_.clear();
      std::optional<std::uint32_t> last_cell;
      for (std::size_t i = 0; i < cells && !io.failed(); ++i) {
        std::uint32_t cell = 0;
        common::Aabb box;
        io.num(cell);
        field(io, box);
        // Equal ids fail as well as descending ones. The box may still be added below after a
        // failure, which does no harm because `restore` discards the whole world when decoding
        // fails.
        if (last_cell && *last_cell >= cell) io.fail("cell ids are not strictly ascending");
        last_cell = cell;
        // Ids arrive in ascending order, so each new cell belongs at the end of the map, and the
        // hint spares a search from the root.
        s.cell_aabbs_.emplace_hint(s.cell_aabbs_.end(), cell, box);
      }
    } else {
      for (auto& [cell, box] : s.cell_aabbs_) {
        // The map's key is const while `num` takes a variable it could also read into, so a copy
        // is handed over. The map already iterates in ascending order and needs no sort.
        std::uint32_t c = cell;
        io.num(c);
        field(io, box);
      }
    }
    field(io, s.cell_triangles_);
    field(io, s.cell_portals_);
  }
};

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'S', 'W', 'S', 'N'};
constexpr std::size_t kHeaderBytes = 104;

// The records of the payload, in this order.
constexpr char kWorldTag[5] = "WRLD";
// Each tag is four characters and a terminating NUL, which is why the arrays have five elements.
// In the payload a record starts with the four characters and an eight-byte length, the twelve
// bytes that `decode_payload` steps over when it looks for a failed record.
constexpr char kEntitiesTag[5] = "ENTS";
constexpr char kPlayerTag[5] = "PLYR";
constexpr char kLifecycleTag[5] = "LIFE";
constexpr char kSceneTag[5] = "SCNE";
constexpr char kSidesTag[5] = "SIDE";

// Where the instants of bodies are measured from: the host-set clock's own time line (its zero),
// which is the same on every machine, or else the monotonic clock at the save or the restore.
[[nodiscard]] spatial::MonotonicInstant instants_origin(bool host_line, spatial::MonotonicInstant now) {
  // A default instant is the zero of the clock's line, so under a host-set clock an instant is
  // stored as its plain distance from that zero. Saving and restoring must choose the same branch,
  // which is why the header carries the choice.
  return host_line ? spatial::MonotonicInstant{} : now;
}


// The clock fields: the host-set value, the time base, and for an anchored clock its value now
// (a restored world anchors that value at the moment of its restore).
template <typename IO>
void clock_record(IO& io, state::WorldMembers& w, spatial::MonotonicInstant now) {
  field(io, w.host_clock_secs);
  field(io, w.time_base_secs);
  // Holds a value only for an anchored clock. With a base of 100 s and an anchor set 7.5 s ago,
  // 107.5 is written. The restored world gets 107.5 as its base and the moment of restore as its
  // anchor, so the time between save and restore does not count.
  std::optional<double> anchored;
  if constexpr (!IO::kReading) {
    if (w.time_anchor) {
      const std::chrono::duration<double> elapsed = now - *w.time_anchor;
      anchored = w.time_base_secs + elapsed.count();
    }
  }
  field(io, anchored);
  if constexpr (IO::kReading) {
    if (anchored) {
      // Overwrites the base read above, which belonged to the old anchor. Base and anchor have to
      // change together, or the elapsed time would be counted twice or lost.
      w.time_base_secs = *anchored;
      w.time_anchor = now;
    } else {
      // No stored value means the saved clock was not anchored, so an anchor the world already has
      // must go.
      w.time_anchor.reset();
    }
  }
  field(io, w.self_movement_override);
}

// Writes or reads the entities in ascending order of guid, so that equal sets of entities give the
// same order in the payload whatever the order of the store. The reading side accepts no other
// order.
template <typename IO>
void entities_record(IO& io, state::WorldMembers& w) {
  std::size_t n = w.entities.size();
  io.count(n, 64);
  if constexpr (IO::kReading) {
    common::Guid last;
    for (std::size_t i = 0; i < n && !io.failed(); ++i) {
      entity::Entity e;
      field(io, e);
      // The first entity is exempt because `last` then still holds a default guid, which was not
      // read from the payload. From the second on, an equal or smaller guid fails, so no duplicate
      // reaches the store.
      if (i > 0 && !(last < e.guid)) io.fail("entity guids are not strictly ascending");
      // The guid is taken before the entity is moved into the store on the next line.
      last = e.guid;
      if (!io.failed()) w.entities.insert(std::move(e));
    }
  } else {
    // Ascending by guid, each with its entity (no second lookup).
    std::vector<std::pair<common::Guid, const entity::Entity*>> sorted;
    sorted.reserve(n);
    for (const auto& [guid, e] : w.entities) sorted.emplace_back(guid, &e);
    sort_by_key(sorted, [](const auto& e) -> const common::Guid& { return e.first; });
    // `field` takes a mutable reference so that it can serve both directions. This branch is
    // compiled only for writing, where the entity is just read, so the cast changes nothing.
    for (const auto& [guid, e] : sorted) field(io, const_cast<entity::Entity&>(*e));
  }
}

template <typename IO>
void lifecycle_record(IO& io, state::WorldMembers& w) {
  // The store hands out its entries read-only (written from there, only read); they are rebuilt
  // through its update accessor.
  if constexpr (IO::kReading) {
    absl::flat_hash_map<common::Guid, state::EntityLifecycleState> entries;
    field(io, entries);
    // The entries are gathered in a map of their own and then copied in one by one. If reading
    // them failed, a partial set may be copied, but `restore` then gives up the world as a whole.
    for (const auto& [guid, s] : entries) w.entity_lifecycle.get_or_default_for_update(guid) = s;
  } else {
    field(io, const_cast<absl::flat_hash_map<common::Guid, state::EntityLifecycleState>&>(w.entity_lifecycle.entries()));
  }
}

template <typename IO>
void sides_record(IO& io, state::WorldMembers& w) {
  field(io, w.trade);
  field(io, w.fellowship);
  field(io, w.vendor);
  field(io, w.open_containers);
}

// Every record of the world, in order. `now` is the monotonic instant of the save or restore,
// `origin` the instant the bodies' instants are measured from.
template <typename IO>
void world_records(IO& io, state::WorldMembers w, spatial::MonotonicInstant origin, spatial::MonotonicInstant now) {
  // Wraps one record: the tag opens it, `body` handles the contents and the mark lets `end_record`
  // close it. The second check is needed because opening may itself fail, for example on an
  // unexpected tag, and the body must not run then. After a failure the remaining records are
  // skipped, so the first error is the one reported.
  const auto record = [&](const char(&tag)[5], auto&& body) {
    if (io.failed()) return;
    const std::size_t mark = io.begin_record(tag);
    if (io.failed()) return;
    body();
    io.end_record(mark);
  };
  record(kWorldTag, [&] { clock_record(io, w, now); });
  record(kEntitiesTag, [&] { entities_record(io, w); });
  record(kPlayerTag, [&] { field(io, w.player); });
  record(kLifecycleTag, [&] { lifecycle_record(io, w); });
  record(kSceneTag, [&] { SceneAccess::scene(io, w.scene, origin); });
  record(kSidesTag, [&] { sides_record(io, w); });
}

}  // namespace
}  // namespace detail

// ---- Tables -----------------------------------------------------------------------------------

namespace {

// Feeds the tables' contents to a digest in a fixed order: every map ascending by key, every
// number as its little-endian bytes, every text with its length.
class TableHasher {
 public:
  template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  void operator()(T v) {
    std::uint8_t raw[sizeof(T)];
    dat::BinaryWriter::store(raw, v);
    stream_.update(std::span<const std::uint8_t>(raw, sizeof(T)));
  }
  // A bool goes in as one byte, 0 or 1, so the digest does not depend on how the platform stores
  // it.
  void operator()(bool v) { (*this)(static_cast<std::uint8_t>(v ? 1 : 0)); }
  void operator()(std::string_view s) {
    (*this)(static_cast<std::uint64_t>(s.size()));
    // The length before the text keeps neighbouring texts apart: "ab", "c" and "a", "bc" would
    // otherwise feed the same three bytes to the stream.
    stream_.update(s);
  }
  void operator()(const std::string& s) { (*this)(std::string_view(s)); }
  template <typename T, std::size_t N>
  void operator()(const std::array<T, N>& a) {
    // No length is fed in here, unlike for a vector, because the type fixes the number of
    // elements.
    for (const auto& x : a) (*this)(x);
  }
  template <typename T>
  void operator()(const std::vector<T>& v) {
    (*this)(static_cast<std::uint64_t>(v.size()));
    for (const auto& x : v) (*this)(x);
  }
  void operator()(const dat::SkillFormula& f) {
    // Field names are ignored, so renaming a field keeps the digest, while adding, removing or
    // reordering fields changes it.
    dat::for_each_field(f, [&](std::string_view, const auto& v) { (*this)(v); });
  }
  void operator()(const dat::SpellExtras& x) {
    (*this)(static_cast<std::uint64_t>(x.value.index()));
    // The index of the alternative went in first, so two spells of different kinds differ even
    // when their numbers agree. A kind with neither set of extras adds nothing beyond its index.
    if (const auto* e = x.enchantment()) {
      (*this)(e->duration);
      (*this)(e->degrade_modifier);
      (*this)(e->degrade_limit);
    } else if (const auto* p = x.portal_summon()) {
      (*this)(p->portal_lifetime);
    }
  }
  void bytes(std::span<const std::uint8_t> b) {
    (*this)(static_cast<std::uint64_t>(b.size()));
    stream_.update(b);
  }
  [[nodiscard]] common::Digest128 digest() const { return stream_.digest(); }

 private:
  common::DigestStream stream_;
};

// Returns pointers to the map's own entries in ascending order of key, without copying them. They
// are valid only while the map lives and is not modified.
template <typename Map>
std::vector<const typename Map::value_type*> sorted_entries(const Map& m) {
  std::vector<const typename Map::value_type*> out;
  for (const auto& e : m) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return out;
}

// Two worlds have the same tables when this digest agrees. Any change to what is fed in, or to its
// order, gives loaded tables a new identity, and snapshots saved over them are then refused with
// `OtherTables`. Snapshots over synthetic tables are matched by their flag and are not affected.
common::Digest128 digest_tables(const state::WorldState& w) {
  TableHasher h;
  // The explicit `string_view` matters: a bare literal would convert to bool in preference to a
  // string class, and each section name would be hashed as the single byte 1. The names mark where
  // one table ends and the next begins.
  h(std::string_view("skills"));
  h(w.skill_table()->id);
  for (const auto* e : sorted_entries(w.skill_table()->skill_base_hash)) {
    h(e->first);
    dat::for_each_field(e->second, [&](std::string_view, const auto& v) { h(v); });
  }
  h(std::string_view("spells"));
  for (const auto* e : sorted_entries(w.spell_catalog()->spells)) {
    h(e->first);
    dat::for_each_field(static_cast<const dat::SpellBase&>(e->second), [&](std::string_view, const auto& v) { h(v); });
  }
  h(std::string_view("spell sets"));
  for (const auto* e : sorted_entries(w.spell_catalog()->spell_sets)) {
    h(e->first);
    for (const auto* tier : sorted_entries(e->second.tiers)) {
      h(tier->first);
      h(tier->second);
    }
  }
  h(std::string_view("experience"));
  const dat::XpTable& xp = *w.xp_table();
  h(xp.id);
  h(xp.attribute_count);
  h(xp.vital_count);
  h(xp.trained_skill_count);
  h(xp.specialized_skill_count);
  h(xp.level_count);
  h(xp.attribute_xp_list);
  h(xp.vital_xp_list);
  h(xp.trained_skill_xp_list);
  h(xp.specialized_skill_xp_list);
  h(xp.character_level_xp_list);
  h(xp.character_level_skill_credit_list);
  h(std::string_view("motion kinematics"));
  // These tables go in as the bytes of their own writer, so a change to that serialisation changes
  // the identity too.
  dat::BinaryWriter kinematics;
  w.motion_kinematics()->write(kinematics);
  h.bytes(kinematics.bytes());
  h(std::string_view("emotes"));
  for (const auto& [token, id] : w.soul_emote_catalog()->tokens) {
    h(token);
    h(id);
  }
  for (const auto& [id, text] : w.soul_emote_catalog()->emotes) {
    h(id);
    h(text);
  }
  return h.digest();
}

const common::Digest128& synthetic_digest() {
  // Computed on the first call and kept, because it takes building a whole synthetic world. The
  // language makes the initialisation of a local static run once even when threads race to it.
  static const common::Digest128 digest = digest_tables(state::WorldState::synthetic());
  return digest;
}

}  // namespace

std::string TablesIdentity::to_string() const {
  return synthetic ? std::string("synthetic") : "tables " + common::to_hex(digest);
}

TablesIdentity tables_identity(const state::WorldState& world) {
  const common::Digest128 d = digest_tables(world);
  // The contents decide, not how the world was made: loaded tables equal to the synthetic ones
  // count as synthetic. The digest then stays at its default, just as `read_header` leaves it, so
  // that the comparison in `restore` succeeds.
  if (d == synthetic_digest()) return {true, {}};
  return {false, d};
}

std::string_view to_string(SnapshotClock clock) noexcept {
  switch (clock) {
    case SnapshotClock::Wall:
      return "wall";
    case SnapshotClock::Anchored:
      return "anchored";
    case SnapshotClock::HostSet:
      return "host-set";
  }
  // Reached only with a value that is none of the enumerators.
  return "wall";
}

// ---- Errors -----------------------------------------------------------------------------------

std::string SnapshotError::reason() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, snapshot_error::Io>) {
          if (e.operation.empty()) return e.error.to_string();
          return fmt::format("cannot {}: {}", e.operation, e.error.to_string());
        } else if constexpr (std::is_same_v<E, snapshot_error::NotASnapshot>) {
          return "not a snapshot (it does not start with the snapshot magic)";
        } else if constexpr (std::is_same_v<E, snapshot_error::NewerVersion>) {
          return fmt::format("snapshot format version {} is newer than this build reads (up to version {})",
                             e.version, e.supported);
        } else if constexpr (std::is_same_v<E, snapshot_error::Truncated>) {
          return fmt::format("truncated snapshot: {} of {} bytes", e.present, e.needed);
        } else if constexpr (std::is_same_v<E, snapshot_error::Damaged>) {
          return fmt::format("damaged snapshot: {}", e.what);
        } else if constexpr (std::is_same_v<E, snapshot_error::BadRecord>) {
          return fmt::format("damaged snapshot: record {} at payload offset {}: {}", e.record, e.offset, e.reason);
        } else {
          // The one alternative left is `OtherTables`. An alternative added later without
          // `snapshot` and `world` members will not compile until it has its own branch.
          return fmt::format("snapshot taken over other tables: it needs {}, the world has {}",
                             e.snapshot.to_string(), e.world.to_string());
        }
      },
      value());
}

std::string SnapshotError::to_string() const {
  // The replacing writer's texts name the file themselves.
  const auto* io = get_if<snapshot_error::Io>();
  const bool named = io != nullptr && io->operation.empty();
  return file_ && !named ? *file_ + ": " + reason() : reason();
}

// ---- The header -------------------------------------------------------------------------------

namespace {

// What `read_header` finds. `host_line` stays outside `SnapshotInfo` because only decoding the
// bodies needs it, and `read_info` does not hand it out.
struct Header {
  SnapshotInfo info;
  bool host_line = false;
};

std::uint64_t header_check(std::span<const std::uint8_t> first96) {
  const common::Digest128 d = common::digest_of(first96);
  return dat::BinaryReader::load<std::uint64_t>(d.data());
}

void write_header(std::uint8_t* out, const SnapshotInfo& info, bool host_line) {
  // Clears the reserved bytes and the fields left out below, such as the digest of synthetic
  // tables or a missing session mark. The check covers them as well, so they must have fixed
  // values.
  std::memset(out, 0, detail::kHeaderBytes);
  using W = dat::BinaryWriter;
  std::memcpy(out, detail::kMagic.data(), 4);
  W::store(out + 4, kFormatVersion);
  W::store(out + 6, static_cast<std::uint16_t>(detail::kHeaderBytes));
  out[8] = info.tables.synthetic ? 0 : 1;
  out[9] = static_cast<std::uint8_t>(info.clock);
  out[10] = host_line ? 1 : 0;
  out[11] = info.session ? 1 : 0;
  if (!info.tables.synthetic) std::memcpy(out + 16, info.tables.digest.data(), 16);
  W::store(out + 32, info.clock_value.value_or(0.0));
  if (info.session) {
    W::store(out + 40, info.session->line);
    std::memcpy(out + 48, info.session->lines_digest.data(), 16);
  }
  W::store(out + 64, info.entities);
  W::store(out + 72, info.bodies);
  W::store(out + 80, info.payload_bytes);
  W::store(out + 88, info.stored_bytes);
  // Must come last, since it covers all 96 bytes before it. A field stored after this line would
  // make the header fail its own check.
  W::store(out + 96, header_check({out, 96}));
}

SnapshotResult<Header> read_header(std::span<const std::uint8_t> bytes) {
  using R = dat::BinaryReader;
  if (bytes.size() < 4 || std::memcmp(bytes.data(), detail::kMagic.data(), 4) != 0) {
    // A file too short to hold the magic, but whose bytes begin it, is a cut snapshot.
    if (bytes.size() < 4 && std::memcmp(bytes.data(), detail::kMagic.data(), bytes.size()) == 0 && !bytes.empty()) {
      return tl::unexpected(snapshot_error::Truncated{detail::kHeaderBytes, bytes.size()});
    }
    return tl::unexpected(snapshot_error::NotASnapshot{});
  }
  // Six bytes are the least that hold the magic and the version. A file cut to five bytes is
  // reported as 5 of 104.
  if (bytes.size() < 6) return tl::unexpected(snapshot_error::Truncated{detail::kHeaderBytes, bytes.size()});
  const auto version = R::load<std::uint16_t>(bytes.data() + 4);
  // The version is judged before the length and the check, because a later format may lay out the
  // rest of its header differently. Such a file is then called newer and not damaged.
  if (version > kFormatVersion) return tl::unexpected(snapshot_error::NewerVersion{version, kFormatVersion});
  if (version == 0) return tl::unexpected(snapshot_error::Damaged{"format version 0"});
  if (bytes.size() < detail::kHeaderBytes) return tl::unexpected(snapshot_error::Truncated{detail::kHeaderBytes, bytes.size()});
  // Compared before any of the fields below is used, so a damaged size or count is caught here and
  // does not turn into a misleading error further on.
  if (R::load<std::uint64_t>(bytes.data() + 96) != header_check(bytes.first(96))) {
    return tl::unexpected(snapshot_error::Damaged{"the header's check does not match"});
  }
  if (R::load<std::uint16_t>(bytes.data() + 6) != detail::kHeaderBytes) {
    return tl::unexpected(snapshot_error::Damaged{"the header size is not 104"});
  }
  Header h;
  SnapshotInfo& info = h.info;
  info.version = version;
  // The clock byte has to be in range before it is cast to the enum below. For the flags, a byte
  // of 3 leaves 2 after masking and is refused, so bits without a meaning cannot pass unnoticed.
  if (bytes[8] > 1 || bytes[9] > 2 || bytes[10] > 1 || (bytes[11] & ~1U) != 0) {
    return tl::unexpected(snapshot_error::Damaged{"a header field is out of range"});
  }
  info.tables.synthetic = bytes[8] == 0;
  if (!info.tables.synthetic) std::memcpy(info.tables.digest.data(), bytes.data() + 16, 16);
  info.clock = static_cast<SnapshotClock>(bytes[9]);
  h.host_line = bytes[10] == 1;
  // The wall clock has no value of its own; the 0 stored for it is not passed on as a reading.
  if (info.clock != SnapshotClock::Wall) info.clock_value = R::load<double>(bytes.data() + 32);
  if ((bytes[11] & 1U) != 0) {
    SessionMark mark;
    mark.line = R::load<std::uint64_t>(bytes.data() + 40);
    std::memcpy(mark.lines_digest.data(), bytes.data() + 48, 16);
    info.session = mark;
  }
  info.entities = R::load<std::uint64_t>(bytes.data() + 64);
  info.bodies = R::load<std::uint64_t>(bytes.data() + 72);
  info.payload_bytes = R::load<std::uint64_t>(bytes.data() + 80);
  info.stored_bytes = R::load<std::uint64_t>(bytes.data() + 88);
  // Cannot wrap, because a file shorter than the header has already been turned away.
  const std::uint64_t present = bytes.size() - detail::kHeaderBytes;
  if (info.stored_bytes > present) {
    // The sum is capped: a stored size of 2^64 - 1 plus 104 would wrap round to 103 and claim that
    // fewer bytes are needed than are there. In the plain case, a file of 604 bytes whose header
    // gives 1000 is reported as 604 of 1104.
    const std::uint64_t needed =
        info.stored_bytes > std::numeric_limits<std::uint64_t>::max() - detail::kHeaderBytes ? std::numeric_limits<std::uint64_t>::max()
                                                                                      : detail::kHeaderBytes + info.stored_bytes;
    return tl::unexpected(snapshot_error::Truncated{needed, bytes.size()});
  }
  if (info.stored_bytes < present) {
    return tl::unexpected(
        snapshot_error::Damaged{fmt::format("{} bytes after the payload", present - info.stored_bytes)});
  }
  info.total_bytes = bytes.size();
  return h;
}

SnapshotResult<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  auto file = dat::ReadOnlyFile::open(path);
  if (!file) return tl::unexpected(snapshot_error::Io{"open", file.error()});
  const auto len = (*file)->len_compat();
  if (!len) return tl::unexpected(snapshot_error::Io{"read", len.error()});
  const std::uint64_t size = *len;
  // Tested before the buffer is allocated, so an oversized file costs an error and not the memory
  // to hold it.
  if (size > kMaxFileBytes) {
    return tl::unexpected(snapshot_error::Damaged{fmt::format("the file holds {} bytes, more than the {} a snapshot may",
                                                              size, kMaxFileBytes)});
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (auto read = (*file)->read_exact_at_compat(bytes, 0); !read) return tl::unexpected(snapshot_error::Io{"read", read.error()});
  return bytes;
}

}  // namespace

// ---- Save ---------------------------------------------------------------------------------------

std::vector<std::uint8_t> save(const state::WorldState& world, const SaveOptions& options) {
  const std::vector<std::uint8_t> payload = detail::encode_payload(world);
  // Must be the same condition by which `encode_payload` picks its origin. If the two differed,
  // the restored instants of bodies would be measured from the wrong point.
  const bool host_line = world.host_clock_secs().has_value();

  SnapshotInfo info;
  info.version = kFormatVersion;
  info.tables = tables_identity(world);
  // The host-set clock takes precedence over an anchor when both are present. The clock in the
  // header is for readers of the info; `restore` takes the world's clock from the payload's first
  // record.
  if (world.host_clock_secs()) {
    info.clock = SnapshotClock::HostSet;
    info.clock_value = *world.host_clock_secs();
  } else if (world.time_anchor()) {
    info.clock = SnapshotClock::Anchored;
    info.clock_value = world.world_now_secs();
  }
  info.session = options.session;
  info.entities = world.entities().size();
  info.bodies = world.scene().body_count();
  info.payload_bytes = payload.size();

  // The frame follows the header in the same buffer.
  std::vector<std::uint8_t> out = dat::compress_zstd_frame(payload, detail::kHeaderBytes);
  // Known only after compression, which is why the header is written last, into the space kept
  // free for it at the front of the buffer.
  info.stored_bytes = out.size() - detail::kHeaderBytes;
  write_header(out.data(), info, host_line);
  return out;
}

SnapshotResult<void> save_file(const state::WorldState& world, const std::filesystem::path& path,
                               const SaveOptions& options) {
  // The whole snapshot is built in memory before the file is created, so `path` is not involved
  // until the bytes are complete.
  const std::vector<std::uint8_t> bytes = save(world, options);
  // The replacing writer's texts name the file and what failed ("cannot create PATH: reason").
  const auto failed = [&](const dat::IoError& e) {
    return tl::unexpected(SnapshotError(snapshot_error::Io{"", e}).with_file(path.string()));
  };
  auto file = dat::ReplacingFile::create(path);
  if (!file) return failed(file.error());
  if (auto written = file->write_at(bytes, 0); !written) return failed(written.error());
  // Reached only when the write succeeded, so an incomplete snapshot is never committed.
  if (auto committed = file->commit(); !committed) return failed(committed.error());
  return {};
}

// ---- Restore ------------------------------------------------------------------------------------

SnapshotResult<SnapshotInfo> read_info(std::span<const std::uint8_t> bytes) {
  // Only the header is examined. The stored length must match the bytes given, but the frame is
  // not decompressed, so damage inside it shows up only in `restore`.
  auto header = read_header(bytes);
  if (!header) return tl::unexpected(std::move(header.error()));
  return header->info;
}

SnapshotResult<SnapshotInfo> read_info_file(const std::filesystem::path& path) {
  // The whole file is read although only the header is wanted, because `read_header` compares the
  // stored length with the bytes present.
  auto bytes = read_whole_file(path);
  if (!bytes) return tl::unexpected(std::move(bytes.error()).with_file(path.string()));
  auto info = read_info(*bytes);
  if (!info) return tl::unexpected(std::move(info.error()).with_file(path.string()));
  return info;
}

SnapshotResult<state::WorldState> restore(std::span<const std::uint8_t> bytes,
                                          std::shared_ptr<const bootstrap::WorldBootstrap> tables) {
  auto header = read_header(bytes);
  if (!header) return tl::unexpected(std::move(header.error()));
  const SnapshotInfo& info = header->info;

  // Without tables the world is built over the synthetic ones. `tables` is moved from here and
  // must not be used afterwards.
  state::WorldState world = tables ? state::WorldState::new_(std::move(tables)) : state::WorldState::synthetic();
  const TablesIdentity have = tables_identity(world);
  // Settled before decompression, so a snapshot for other tables gets this error and not a
  // puzzling one from its records.
  if (have != info.tables) return tl::unexpected(snapshot_error::OtherTables{info.tables, have});

  // The payload is never larger than its header says: a frame claiming more is damage.
  auto payload = dat::decompress_zstd_frame_checked(bytes.subspan(detail::kHeaderBytes),
                                                    static_cast<std::size_t>(std::min<std::uint64_t>(
                                                        info.payload_bytes, std::numeric_limits<std::size_t>::max())));
  if (!payload) {
    return tl::unexpected(snapshot_error::Damaged{payload.error() == dat::ZstdFrameFailure::Checksum
                                                      ? "the payload's checksum does not match"
                                                      : "the payload is not a valid Zstandard frame of its size"});
  }
  // A frame that unpacks to more was refused above by the limit, so this catches one that unpacks
  // to less.
  if (payload->size() != info.payload_bytes) {
    return tl::unexpected(snapshot_error::Damaged{
        fmt::format("the payload holds {} bytes, not the {} the header gives", payload->size(), info.payload_bytes)});
  }

  // The world may be partly filled when this fails. It is a local and is dropped on return, so the
  // caller gets either a complete world or an error.
  if (auto decoded = detail::decode_payload(*payload, world, header->host_line); !decoded) {
    return tl::unexpected(std::move(decoded.error()));
  }
  return world;
}

std::vector<std::uint8_t> detail::encode_payload(const state::WorldState& world) {
  // Only read, through the references the decoder fills in (see codec.hpp).
  auto& w = const_cast<state::WorldState&>(world);
  // Read once and used for the clock and the bodies alike, so that all times in the payload refer
  // to the same moment.
  const spatial::MonotonicInstant now = spatial::monotonic_now();
  const auto origin = instants_origin(world.host_clock_secs().has_value(), now);
  std::vector<std::uint8_t> payload;
  // Room for a typical world (about 530 bytes an object of 30 properties), so that the buffer
  // rarely grows.
  payload.reserve(64 * 1024 + world.entities().size() * 640);
  Encoder enc(payload);
  world_records(enc, state::EngineAccess::members(w), origin, now);
  enc.finish();
  return payload;
}

SnapshotResult<void> detail::decode_payload(std::span<const std::uint8_t> payload, state::WorldState& world,
                                            bool host_line) {
  const spatial::MonotonicInstant now = spatial::monotonic_now();
  const auto origin = instants_origin(host_line, now);
  Decoder dec(payload);
  try {
    world_records(dec, state::EngineAccess::members(world), origin, now);
  } catch (const std::invalid_argument& e) {
    // Values built from the payload may refuse their input by throwing. The exception becomes an
    // ordinary failure at the decoder's current position, and the caller sees a result like any
    // other.
    dec.fail(e.what());
  }
  // A complete payload is used up exactly by its records. Leftover bytes count as damage, but only
  // if nothing failed earlier, so the first error keeps its place.
  if (!dec.failed() && dec.remaining() != 0) dec.fail("bytes follow the last record");
  if (!dec.failed()) return {};
  // Name the record the failure lies in by walking the tags up to it.
  std::string record = "payload";
  std::size_t at = 0;
  while (at + 12 <= payload.size()) {
    const std::uint64_t length = dat::BinaryReader::load<std::uint64_t>(payload.data() + at + 4);
    // The length may itself be damaged, so it is capped at the payload's size to keep the sum from
    // overflowing. A capped record still ends beyond the payload, and the test below stops at it.
    const std::size_t end = at + 12 + static_cast<std::size_t>(std::min<std::uint64_t>(length, payload.size()));
    // With a first record of length 100, `end` is 112: a failure at offset 50 lies in it, while
    // one at 150 sends the walk on to the record at 112. A record that runs past the payload is
    // blamed too, since no further tag could be found after it.
    if (dec.fail_offset() < end || end > payload.size()) {
      // The tag as found, which damage may have made anything: printable ASCII as it is, any
      // other byte as \xNN, so that the text stays one line.
      record.clear();
      for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t b = payload[at + i];
        record += b >= 0x20 && b < 0x7F ? std::string(1, static_cast<char>(b)) : fmt::format("\\x{:02X}", b);
      }
      break;
    }
    at = end;
  }
  return tl::unexpected(snapshot_error::BadRecord{record, dec.fail_offset(), dec.reason()});
}

SnapshotResult<state::WorldState> restore_file(const std::filesystem::path& path,
                                               std::shared_ptr<const bootstrap::WorldBootstrap> tables) {
  auto bytes = read_whole_file(path);
  // `restore` works on bytes and knows no path, so the file's name is added to its errors here and
  // below.
  if (!bytes) return tl::unexpected(std::move(bytes.error()).with_file(path.string()));
  auto world = restore(*bytes, std::move(tables));
  if (!world) return tl::unexpected(std::move(world.error()).with_file(path.string()));
  return world;
}

}  // namespace sorrelwick::world::snapshot
