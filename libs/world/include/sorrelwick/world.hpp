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
/// and safe to share. Errors: nothing here fails except `open`; messages about objects the world
/// does not hold are ignored (see `MessageOutcome`).

#include <cstdint>
#include <optional>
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
namespace context {
enum class CombatTargetStatus : std::uint8_t;
enum class CombatMode : std::uint32_t;
struct StorageUsage;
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

  /// Applies one decoded server message: the routing chain (the player's direct updates and
  /// sequence gates, movement, properties, object presence, then the game-event handlers; the
  /// first that consumes the message ends it). Appends the events of its changes in order.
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
