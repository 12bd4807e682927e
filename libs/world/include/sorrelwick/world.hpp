// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `sorrelwick::World`: the one object a host drives.
///
/// A host builds a world (synthetic, from a `WorldBootstrap`, or from a data file), then, on its
/// own thread, hands it every decoded server message (`handle`), steps the simulation when it
/// moves bodies (`step`), sweeps periodically (`tick`, every second or so) and reads what it
/// needs through the views and the context queries. Every call that changes the world appends
/// the events of its changes, in order, to a list the caller owns and never clears it: the one
/// event convention of this surface. Drain the list when convenient (`events.clear()`).
///
/// The clock. Liveness deadlines (an object out of sight for 25 seconds is forgotten) are read
/// from the world clock, which is one of: the wall clock (the default), a clock anchored to the
/// monotonic clock at a starting value (`anchor_clock`), or a clock the host sets and advances
/// itself (`set_clock`, `advance_clock`). Under the host-set clock a world is deterministic: the
/// same messages, steps, ticks and clock values give the same events, byte for byte, however fast
/// the machine runs (the replayer uses it).
///
/// This header is deliberately light: it names the types it uses without defining them. Include
/// `sorrelwick/sorrelwick.hpp` (or the headers named below) to read events, messages and errors.
///
/// Threads: a `World` is single-threaded; the tables it shares with other worlds are immutable
/// and safe to share. Errors: nothing here fails except `open` and the snapshots; messages about objects the world
/// does not hold are ignored (see `MessageOutcome`).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorrelwick/world/events/fwd.hpp"
#include "sorrelwick/world/handlers/message_outcome.hpp"

namespace tl {
template <class T, class E>
class expected;
}  // namespace tl

namespace sorrelwick {
namespace common {
class Guid;
struct WorldPosition;
}  // namespace common
namespace protocol {
class GameMessage;
}  // namespace protocol
namespace world {
namespace bootstrap {
struct WorldBootstrap;
class BootstrapLoadError;
}  // namespace bootstrap
namespace entity {
struct Entity;
}  // namespace entity
namespace player {
struct PlayerState;
}  // namespace player
namespace state {
class WorldState;
struct FellowshipState;
struct TradeState;
}  // namespace state
namespace vendor {
struct VendorState;
}  // namespace vendor
namespace snapshot {
class SnapshotError;
}  // namespace snapshot
namespace context {
enum class CombatTargetStatus : std::uint8_t;
enum class CombatMode : std::uint32_t;
struct StorageUsage;
struct NearbyObject;
}  // namespace context
}  // namespace world

using world::handlers::MessageOutcome;

/// Where the world clock's value comes from (see the file comment).
enum class ClockSource : std::uint8_t {
  Wall,      ///< wall-clock seconds since the Unix epoch
  Anchored,  ///< a starting value plus the monotonic time since it was set
  HostSet,   ///< exactly the value the host last set or advanced it to
};

class World {
 public:
  // ---- Construction -------------------------------------------------------------------------

  /// A world over the built-in synthetic tables: runs without any data file.
  [[nodiscard]] static World synthetic();
  /// A world over the tables of `bootstrap` (shared, not copied).
  [[nodiscard]] static World from_bootstrap(const world::bootstrap::WorldBootstrap& bootstrap);
  /// A world over the tables of the data file at `path`, a packed asset archive or a legacy data
  /// file (told apart by content). An archive must hold the three tables and the motion
  /// kinematics asset; a legacy file gives empty motion kinematics. The error's text names the
  /// file and what is wrong with it ("assets.swa: missing record SpellTable 0x0E00000E in
  /// legacy/portal", "human.json: not a legacy data file or an asset archive (...)");
  /// `library_text()` gives the loader's own text without the file (see
  /// `BootstrapLoadError::in_file`).
  [[nodiscard]] static tl::expected<World, world::bootstrap::BootstrapLoadError> open(std::string_view path);

  World(World&& other) noexcept;
  World& operator=(World&& other) noexcept;
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  // ---- The host's loop ----------------------------------------------------------------------

  /// Applies one decoded server message (`handlers::handle_message`): each kind goes to the one
  /// handler of its feature (the player's direct updates and sequence gates first where the
  /// message concerns the player), and the world's operations it calls append the events of the
  /// changes in order.
  MessageOutcome handle(const protocol::GameMessage& message, world::events::WorldEvents& events);
  /// One physics step of `seconds` for every runtime body: solver inputs in body-id order, the
  /// engine's solve, then each solved body and each body event written back (`RuntimeBodyChanged`,
  /// `PlayerGroundedUpdated`, `ForcedReposition`). The clock does not move.
  void step(double seconds, world::events::WorldEvents& events);
  /// The liveness sweep at the current clock: removes what was deleted or has been out of sight
  /// for 25 seconds (`RuntimeBodyRemoved`, `EntityDespawned` per object, ascending by guid), then
  /// starts or clears the deadlines of the objects left.
  void tick(world::events::WorldEvents& events);
  /// Makes `guid` the local player, stored with its name at `position` (for a host that knows the
  /// player before its description arrives). No events.
  void seed_player(common::Guid guid, std::string name, const common::WorldPosition& position);

  // ---- The clock ----------------------------------------------------------------------------

  /// The world clock in seconds.
  [[nodiscard]] double now() const;
  [[nodiscard]] ClockSource clock_source() const;
  // The setters refuse a value that is not finite (or a result that would not be), returning
  // false and leaving the clock as it was: a deadline computed from it could never be reached.

  /// From now on the clock reads exactly `seconds` until set or advanced again.
  bool set_clock(double seconds);
  /// Moves the host-set clock on by `seconds` (from `now()` when another clock was in use).
  bool advance_clock(double seconds);
  /// The clock reads `seconds` now and runs on with the monotonic clock.
  bool anchor_clock(double seconds);
  /// Back to the wall clock.
  void use_wall_clock();

  // ---- Views (read-only; pointers stay valid until the next call that changes the world) ----

  /// The stored object under `guid` unless the server deleted it; null otherwise.
  [[nodiscard]] const world::entity::Entity* entity(common::Guid guid) const;
  /// Where the client shows the object now: its runtime body's pose (advanced by `step`), else
  /// its stored position; nothing for a guid the world does not hold.
  [[nodiscard]] std::optional<common::WorldPosition> runtime_pose(common::Guid guid) const;
  /// The guids of the stored objects that are not deleted, ascending.
  [[nodiscard]] std::vector<common::Guid> entity_guids() const;
  /// The local player's state (guid 0 until known).
  [[nodiscard]] const world::player::PlayerState& player() const;
  /// The player's stored object; null while the player is unknown or not stored.
  [[nodiscard]] const world::entity::Entity* player_entity() const;
  /// The player's name, or "Unknown".
  [[nodiscard]] std::string player_name() const;
  [[nodiscard]] const world::state::FellowshipState* fellowship() const;
  [[nodiscard]] const world::state::TradeState* trade() const;
  [[nodiscard]] const world::vendor::VendorState* vendor() const;
  /// The containers the player is looking into, ascending.
  [[nodiscard]] std::vector<common::Guid> open_containers() const;

  // ---- Context queries (world/context/world_context.hpp says what each answers) --------------

  [[nodiscard]] bool can_use(common::Guid item) const;
  [[nodiscard]] bool can_begin_use_with(common::Guid item) const;
  [[nodiscard]] bool can_use_with(common::Guid source, common::Guid target) const;
  [[nodiscard]] world::context::CombatTargetStatus combat_target_status(common::Guid guid) const;
  [[nodiscard]] std::optional<world::context::StorageUsage> storage_usage(common::Guid container) const;
  [[nodiscard]] bool container_can_accept_item(common::Guid container, common::Guid item) const;
  [[nodiscard]] std::optional<common::Guid> find_non_full_pack(common::Guid item) const;
  [[nodiscard]] bool is_owned_by_player(common::Guid guid) const;
  [[nodiscard]] std::optional<common::Guid> player_monarch_guid() const;
  [[nodiscard]] std::optional<float> player_capacity() const;
  [[nodiscard]] std::optional<float> player_encumbrance() const;
  [[nodiscard]] std::optional<float> player_run_rate() const;
  [[nodiscard]] world::context::CombatMode suggested_combat_mode() const;
  [[nodiscard]] std::optional<common::Guid> resolve_player_guid_by_name(std::string_view name) const;

  // ---- What is near ---------------------------------------------------------------------------
  //
  // Distances are straight lines between stored positions (where the server last placed each
  // object), in world coordinates: across landblock boundaries, x and y count 192 metres per
  // landblock index. Objects that are deleted, or not in the world (carried, contained), have no
  // distance.

  /// The stored, not deleted, in-world objects within `radius` metres of the player, nearest
  /// first (equal distances by guid), the player left out. With `item_type` non-zero, only
  /// objects whose `ItemType` shares a bit with it (16: creatures). Empty while the player is
  /// unknown or not in the world.
  [[nodiscard]] std::vector<world::context::NearbyObject> nearby(float radius, std::uint32_t item_type = 0) const;
  /// The same around the object `of` (left out itself); empty when it is not stored in the world.
  [[nodiscard]] std::vector<world::context::NearbyObject> nearby(common::Guid of, float radius,
                                                                 std::uint32_t item_type = 0) const;
  /// The distance between two stored, in-world objects; nothing when either is not.
  [[nodiscard]] std::optional<float> distance(common::Guid a, common::Guid b) const;

  // ---- Snapshots (world/snapshot.hpp; the layout is in docs/snapshot-format.md) -----------------
  //
  // A snapshot is the whole state of the world; a world restored from it answers every later
  // call exactly as this one would. It records which tables the world runs on (not the tables),
  // and a restore over other tables is refused.

  /// The snapshot of the world.
  [[nodiscard]] std::vector<std::uint8_t> save() const;
  /// The snapshot written to `path` through a replacing writer: a failure leaves whatever was
  /// there untouched, and no partial file. The error names the file.
  [[nodiscard]] tl::expected<void, world::snapshot::SnapshotError> save(std::string_view path) const;
  /// The world of a snapshot taken over the synthetic tables.
  [[nodiscard]] static tl::expected<World, world::snapshot::SnapshotError> restore(
      std::span<const std::uint8_t> bytes);
  /// The world of a snapshot taken over `tables` (shared, not copied).
  [[nodiscard]] static tl::expected<World, world::snapshot::SnapshotError> restore(
      std::span<const std::uint8_t> bytes, const world::bootstrap::WorldBootstrap& tables);
  /// The same, from the snapshot file at `path`; errors name the file.
  [[nodiscard]] static tl::expected<World, world::snapshot::SnapshotError> restore(std::string_view path);
  [[nodiscard]] static tl::expected<World, world::snapshot::SnapshotError> restore(
      std::string_view path, const world::bootstrap::WorldBootstrap& tables);

  /// A world taking over `state` (for hosts and tools that build the engine level themselves).
  [[nodiscard]] static World from_state(world::state::WorldState state);

  // ---- The engine level -----------------------------------------------------------------------

  /// The world state underneath, for hosts that need the engine's own operations (the spatial
  /// scene, custom physics, the player's mutations). Changing it directly bypasses nothing that
  /// `World` adds: `World` keeps no state of its own besides it.
  [[nodiscard]] world::state::WorldState& state() noexcept { return *state_; }
  [[nodiscard]] const world::state::WorldState& state() const noexcept { return *state_; }

 private:
  explicit World(world::state::WorldState* state) noexcept : state_(state) {}

  // Owned; held by plain pointer so that this header needs neither <memory> nor the state's
  // definition. Null only in a moved-from world.
  world::state::WorldState* state_;
};

}  // namespace sorrelwick
