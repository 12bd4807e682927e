// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The root of the client-side world model: every object the client knows, the local player, the
/// shared reference tables, the spatial scene and the liveness metadata that decides when an object
/// is forgotten.
///
/// Everything here runs on the caller's thread; operations that change the world take it by
/// exclusive access. Nothing reports failure: guids that are not stored, stale sequences and
/// non-finite inputs leave the world unchanged (the bool and optional results say so). Every change
/// is reported as `WorldEvent` values appended, in the order the changes are made, to a list the
/// caller owns; operations never clear that list.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/content/soul_emote_catalog.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/motion/self_movement.hpp"
#include "sorrelwick/world/player/player_state.hpp"
#include "sorrelwick/world/spatial/body_event.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
#include "sorrelwick/world/spatial/physics.hpp"
#include "sorrelwick/world/spatial/scene.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"
#include "sorrelwick/world/spell/spell_catalog.hpp"
#include "sorrelwick/world/state/entity_lifecycle.hpp"
#include "sorrelwick/world/state/entity_store.hpp"
#include "sorrelwick/world/state/fellowship_state.hpp"
#include "sorrelwick/world/state/trade_state.hpp"
#include "sorrelwick/world/vendor/vendor_state.hpp"

namespace sorrelwick::world::state {

/// How long an unretained object may stay out of the player's vicinity before it is swept.
inline constexpr double kPruneDelaySecs = 25.0;
/// An object within this straight-line distance of the player counts as in view even when the
/// scene's landblock neighbourhood does not list it (an indoor player next to an outdoor object).
inline constexpr float kConservativeVisibilityRadius = 384.0F;

/// What `emit_entity_position_sync` announces for a position change.
struct PositionSyncKind {
  enum class Kind : std::uint8_t {
    None,     ///< stale: nothing is touched, nothing announced
    Routine,  ///< a routine move: `EntityMoved`
    Forced,   ///< a forced reposition: `ForcedReposition` with `sequence`
  };
  Kind kind = Kind::None;
  std::uint16_t sequence = 0;  ///< the force-position sequence of a forced reposition

  [[nodiscard]] static constexpr PositionSyncKind none() noexcept { return {Kind::None, 0}; }
  [[nodiscard]] static constexpr PositionSyncKind routine() noexcept { return {Kind::Routine, 0}; }
  [[nodiscard]] static constexpr PositionSyncKind forced(std::uint16_t sequence) noexcept {
    return {Kind::Forced, sequence};
  }
  friend bool operator==(const PositionSyncKind&, const PositionSyncKind&) = default;
};

/// The retention facts of one stored object at one clock value.
struct EntityRetentionSnapshot {
  bool in_world = false;              ///< landblock id non-zero
  bool in_player_inventory = false;   ///< in the player's inventory set
  bool equipped_by_player = false;    ///< in the player's equipment map
  bool container_open = false;        ///< its container is set and open
  bool retained_by_container = false; ///< its container is set and open, or it is not a preview
  bool wielder_known = false;         ///< its wielder is set and stored
  bool has_physics_parent = false;
  bool trade_preview = false;
  bool container_preview = false;
  bool explicit_delete_requested = false;
  bool prune_deadline_expired = false;  ///< a deadline is set and the clock has reached it

  /// Something other than being in the world keeps the object: this is what protects an object
  /// whose deadline has expired.
  [[nodiscard]] bool held() const noexcept {
    return in_player_inventory || equipped_by_player || container_open || retained_by_container ||
           wielder_known || has_physics_parent || trade_preview;
  }
  /// Anything keeps the object (the world, a holder, a trade or an open preview).
  [[nodiscard]] bool retained() const noexcept {
    return in_world || held() || (container_preview && container_open);
  }

  friend bool operator==(const EntityRetentionSnapshot&, const EntityRetentionSnapshot&) = default;
};

enum class EntityUpsertKind : std::uint8_t { Inserted, Replaced };

/// How far routing's spell-name filling has seen a caller's event list: the list, its buffer, the
/// end of its elements and the catalogue the names came from. While the list is that same object
/// on that buffer with its elements ending there (the same length), and the catalogue is the same,
/// every `SpellLearned` before `end` is named or unknown to the catalogue.
struct SpellNameMark {
  const void* list = nullptr;
  const void* data = nullptr;
  const void* end = nullptr;
  const void* catalog = nullptr;
};

struct EngineAccess;

class WorldState {
 public:
  // ---- Construction ---------------------------------------------------------------------------

  /// A world over `bootstrap`'s tables with the default physics. The world shares the tables and
  /// keeps no hold on the bundle itself.
  [[nodiscard]] static WorldState new_(std::shared_ptr<const bootstrap::WorldBootstrap> bootstrap);
  [[nodiscard]] static WorldState new_with_spatial_physics(std::shared_ptr<const bootstrap::WorldBootstrap> bootstrap,
                                                           std::shared_ptr<spatial::SpatialPhysics> physics);
  /// A world over synthetic reference data: runs without any data file; every table lookup is
  /// "not found" and falls back to its documented default.
  [[nodiscard]] static WorldState synthetic();

  // ---- The store ------------------------------------------------------------------------------

  /// Inserts or replaces the object under its guid and brings the scene in step: indexed, and a
  /// body reconciled from its pose when it is in the world (removed when it is not). No events.
  void add_entity(entity::Entity e);
  /// Removes the object, its scene entry, body and liveness record, and detaches what it held:
  /// contents lose their container, wielded items their wielder and slot (and leave the world),
  /// children their physics parent; each detached object is re-assessed for ownership and made
  /// immediately eligible for pruning when nothing else keeps it. No events (the sweep emits them).
  std::optional<entity::Entity> remove_entity(common::Guid guid);
  /// Makes `guid` the player and stores a minimal player object (only its `Name`).
  void seed_local_player_entity(common::Guid guid, std::string name, const common::WorldPosition& position);

  [[nodiscard]] std::string player_name() const;
  [[nodiscard]] std::optional<std::int32_t> player_int_property(common::PropertyInt key) const;
  [[nodiscard]] std::optional<std::int64_t> player_int64_property(common::PropertyInt64 key) const;
  /// True when `guid` is the player's (never while the player is unknown).
  [[nodiscard]] bool is_player(common::Guid guid) const noexcept {
    return !guid.is_null() && guid == player_.guid;
  }
  /// The player's object, or null while the player is unknown or not stored.
  [[nodiscard]] const entity::Entity* player_entity() const;

  void set_motion_kinematics(dat::MotionKinematics kinematics);

  [[nodiscard]] std::optional<EntityLifecycleState> entity_lifecycle_state(common::Guid guid) const;
  /// Stored and not explicitly deleted.
  [[nodiscard]] bool is_entity_client_visible(common::Guid guid) const;
  [[nodiscard]] const entity::Entity* get_visible_entity(common::Guid guid) const;

  /// The liveness clock: exactly `host_clock_secs` when the host sets the clock; else
  /// `time_base_secs` plus the monotonic time since `time_anchor` when an anchor is set; otherwise
  /// wall-clock seconds since the Unix epoch.
  [[nodiscard]] double world_now_secs() const;
  /// The instant runtime bodies are stamped with: under a host-set clock, the clock's value on the
  /// monotonic time line (so a replay stamps the same instants however fast it runs); otherwise
  /// the monotonic clock now.
  [[nodiscard]] spatial::MonotonicInstant body_clock_now() const;

  // ---- Spell lookups (bit 31 of the id is ignored) --------------------------------------------

  [[nodiscard]] std::optional<spell::SpellInfo> resolve_spell_info(std::uint32_t spell_id) const;
  [[nodiscard]] std::optional<std::string> resolve_spell_name(std::uint32_t spell_id) const;

  // ---- Derived statistics ---------------------------------------------------------------------

  /// Recomputes the player's derived statistics and appends `DerivedStatsUpdated` when they differ
  /// from the last report.
  void emit_player_derived_stats(events::WorldEvents& events);
  /// Appends `LevelInfoUpdated` with the player's level information.
  void emit_level_info(events::WorldEvents& events);

  // ---- Player description -------------------------------------------------------------------

  /// Creates or updates the player's object from a player description (after the player state
  /// took its part), then appends `PlayerInfo` and `LevelInfoUpdated`.
  void apply_player_description_world_state(const protocol::PlayerDescriptionEventData& description,
                                            events::WorldEvents& events);

  // ---- Runtime bodies -------------------------------------------------------------------------

  /// The canonical body id of a guid: `LocalPlayer` for the player, `Entity` otherwise.
  [[nodiscard]] spatial::SpatialBodyId canonical_body_id(common::Guid guid) const;
  /// True when a body exists under `id` afterwards (created from the guid's other body or its
  /// stored object when needed).
  bool ensure_runtime_body(const spatial::SpatialBodyId& id);
  /// Removes every body of `guid`, under either id (a guid that was or became the player may
  /// hold the other one). Nothing for guid 0.
  void retire_runtime_bodies(common::Guid guid);
  [[nodiscard]] std::optional<common::WorldPosition> runtime_pose_for_guid(common::Guid guid) const;
  /// Freezes every body at its authoritative pose (a teleport); exactly one `RuntimeBodiesReset`.
  events::WorldEvents suspend_runtime_bodies(events::RuntimeBodyResetCause cause);
  events::WorldEvents apply_solved_body_kinematics(const spatial::SolvedBodyKinematics& solved);
  events::WorldEvents apply_spatial_body_event(const spatial::SpatialBodyEvent& event);
  void emit_entity_position_sync(common::Guid guid, std::uint32_t previous_cell, const common::WorldPosition& position,
                                 PositionSyncKind kind, events::WorldEvents& events);
  /// The same, for a caller that holds the stored object's velocity and omega already (zero when
  /// no object is stored under `guid`).
  void emit_entity_position_sync(common::Guid guid, std::uint32_t previous_cell, const common::WorldPosition& position,
                                 const common::Vector3& velocity, const common::Vector3& omega, PositionSyncKind kind,
                                 events::WorldEvents& events);
  /// A body of no object (a missile, a spell effect): the scene numbers it, at `pose`, stamped
  /// `now`.
  spatial::SpatialBodyId register_ephemeral_body(const common::WorldPosition& pose,
                                                 spatial::MonotonicInstant now = spatial::monotonic_now()) {
    return scene_.register_ephemeral_body(pose, now);
  }
  /// Publishes the locally simulated player pose: exactly one `RuntimeBodyChanged`.
  events::WorldEvents set_local_player_runtime_pose(const common::WorldPosition& pose);

  // ---- Positions and state --------------------------------------------------------------------

  /// Caches a stored object's motion summary and hands it to its body (`RuntimeBodyChanged`,
  /// then `EntityMotionUpdated`); nothing when the object is not stored or the summary is the same.
  void cache_entity_motion_snapshot(common::Guid guid, const std::optional<entity::EntityMotionSnapshot>& snapshot,
                                    events::WorldEvents& events);
  /// A stored object's velocity and omega: its body takes them (or is retired off-world), then
  /// `RuntimeBodyChanged` and `EntityVectorUpdated`. False when the object is not stored.
  bool apply_entity_vector_update(const protocol::game_messages::VectorUpdate& update, events::WorldEvents& events);
  /// Turns a stored object to `rotation` in place: a routine position sync. False when not stored.
  bool turn_entity_to(common::Guid guid, const common::Quaternion& rotation, events::WorldEvents& events);
  /// Another client's own position, relayed, for a stored object other than the player: a forced
  /// reposition when its sequences are accepted; otherwise nothing changes. False when the
  /// object is not stored or the position was stale.
  bool apply_entity_autonomous_position(const protocol::game_messages::AutonomousPosition& update,
                                        events::WorldEvents& events);

  std::optional<std::pair<common::Guid, common::WorldPosition>> update_player_position(common::WorldPosition pos);
  events::WorldEvents set_player_position(const common::WorldPosition& pos);
  events::WorldEvents set_player_vector(const common::Vector3& velocity, const common::Vector3& omega);
  bool apply_public_position_update(common::Guid guid, std::uint32_t key, const common::WorldPosition& pos,
                                    events::WorldEvents& events);
  events::WorldEvents apply_player_autonomous_position(const protocol::game_messages::AutonomousPosition& payload);
  bool apply_entity_position_pack(common::Guid guid, const protocol::game_messages::UpdatePosition& pack,
                                  events::WorldEvents& events);
  bool apply_set_state_update(const protocol::game_messages::SetState& payload, events::WorldEvents& events);
  bool update_health_fraction(common::Guid guid, float fraction, events::WorldEvents& events);
  /// Takes a stored in-world object out of the world (landblock id 0, no index entry, no body) and
  /// returns its new position; nothing when it was not stored or already off-world. No events.
  std::optional<common::WorldPosition> clear_entity_world_presence(common::Guid guid);
  void emit_entity_world_presence_cleared(common::Guid guid, events::WorldEvents& events);

  // ---- Containment and wielding ---------------------------------------------------------------

  bool move_entity_into_container(common::Guid item, common::Guid container, events::WorldEvents& events);
  bool move_entity_into_world(common::Guid item, events::WorldEvents& events);
  bool wield_entity_for(common::Guid item, common::Guid wielder, std::uint32_t location, events::WorldEvents& events);
  void finalize_entity_inventory_location_update(common::Guid guid, bool leaves_world,
                                                 std::vector<common::PropertyUpdate> updates,
                                                 events::WorldEvents& events);
  void sync_player_ownership_for_entity(common::Guid guid);
  /// Adds `root` and everything stored inside it (transitively) to the player's inventory, or
  /// removes them from inventory and equipment. Each guid is visited at most once per walk.
  void update_player_inventory_recursive(common::Guid root, bool add);
  [[nodiscard]] std::vector<common::Guid> current_container_preview_item_guids(common::Guid container) const;
  void mark_container_preview_entities_for_prune(const std::vector<common::Guid>& guids);
  bool mark_entity_immediately_eligible_for_pruning_if_unretained(common::Guid guid);

  // ---- Liveness -------------------------------------------------------------------------------

  [[nodiscard]] std::optional<EntityRetentionSnapshot> retention_snapshot(common::Guid guid, double now) const;
  /// Drops the deadline of a retained object; returns its snapshot at the current clock.
  std::optional<EntityRetentionSnapshot> reconcile_entity_retention(common::Guid guid);
  /// The stored in-world objects in the player's landblock neighbourhood, not explicitly deleted.
  [[nodiscard]] std::vector<const entity::Entity*> get_nearby_world_entities() const;
  [[nodiscard]] bool is_conservatively_visible_world_entity(const entity::Entity& e,
                                                            const std::set<common::Guid>& nearby) const;
  EntityUpsertKind upsert_entity_from_create(entity::Entity e, events::WorldEvents& events);
  /// The liveness pass: sweeps what is deleted or expired (`RuntimeBodyRemoved`, `EntityDespawned`
  /// per object), then sets or clears deadlines for the next pass.
  events::WorldEvents tick();

  // ---- Secure trade ---------------------------------------------------------------------------
  //
  // Items shown in a trade window may be objects the client would otherwise not keep. An item
  // that nothing else retains when it is added gets the trade-preview mark, which keeps it
  // stored while the trade shows it; resetting, completing or closing the trade lifts the marks
  // and leaves such items to the next sweep. Every change to the trade appends
  // `TradeStateUpdated` with a copy of the trade (null once closed).

  /// Both trade sides' items, ascending and without duplicates; empty without a trade.
  [[nodiscard]] std::vector<common::Guid> current_trade_item_guids() const;
  /// Opens a new trade with empty sides, replacing any open one (whose items are released as by
  /// `close_trade`). The partner is `initiator` unless the player initiated, then `second`.
  void register_trade(common::Guid initiator, common::Guid second, events::WorldEvents& events);
  /// Lists `item` on the player's side (`side` 1) or the partner's (any other value) and clears
  /// both acceptances. The item is marked as a trade preview when nothing else retains it (or
  /// the world does not hold it yet), whether or not a trade is open.
  void add_trade_item(std::uint32_t side, common::Guid item, events::WorldEvents& events);
  /// Marks the side of `guid` (the player's, or else the partner's) as accepted.
  void accept_trade(common::Guid guid, events::WorldEvents& events);
  /// Clears both acceptances; the listed items and their marks stay.
  void clear_trade_acceptance(events::WorldEvents& events);
  /// Releases the listed items, then empties both sides and clears both acceptances; the trade
  /// stays open.
  void reset_trade(events::WorldEvents& events);
  /// The trade went through: the same as `reset_trade`.
  void handle_trade_complete(events::WorldEvents& events);
  /// Releases the listed items and closes the trade; reports the absent trade even when none was
  /// open.
  void close_trade(events::WorldEvents& events);

  // ---- Vendor ---------------------------------------------------------------------------------

  /// Replaces `vendor` with the vendor of an approach message (every item built from its record)
  /// and appends `VendorStateUpdated` with a copy.
  void set_vendor_state(const protocol::ApproachVendorEventData& payload, events::WorldEvents& events);

  // ---- Reading the world -------------------------------------------------------------------
  //
  // The world's parts, read-only. References stay valid as long as the world; what they refer to
  // changes with the world (pointers into the store: until the next operation that stores or
  // removes an object).

  [[nodiscard]] const EntityStore& entities() const noexcept { return entities_; }
  [[nodiscard]] const player::PlayerState& player() const noexcept { return player_; }
  [[nodiscard]] const std::shared_ptr<const dat::XpTable>& xp_table() const noexcept { return xp_table_; }
  [[nodiscard]] const std::shared_ptr<const dat::SkillTable>& skill_table() const noexcept { return skill_table_; }
  [[nodiscard]] const std::shared_ptr<const spell::SpellCatalog>& spell_catalog() const noexcept {
    return spell_catalog_;
  }
  [[nodiscard]] const std::shared_ptr<const content::SoulEmoteCatalog>& soul_emote_catalog() const noexcept {
    return soul_emote_catalog_;
  }
  [[nodiscard]] const std::shared_ptr<const dat::MotionKinematics>& motion_kinematics() const noexcept {
    return motion_kinematics_;
  }
  [[nodiscard]] const spatial::SpatialScene& scene() const noexcept { return scene_; }
  [[nodiscard]] const std::optional<TradeState>& trade() const noexcept { return trade_; }
  /// The player's fellowship; none while the player is in none.
  [[nodiscard]] const std::optional<FellowshipState>& fellowship() const noexcept { return fellowship_; }
  /// The vendor the player is browsing.
  [[nodiscard]] const std::optional<vendor::VendorState>& vendor() const noexcept { return vendor_; }
  [[nodiscard]] const absl::flat_hash_set<common::Guid>& open_containers() const noexcept { return open_containers_; }
  [[nodiscard]] const EntityLifecycleStore& entity_lifecycle() const noexcept { return entity_lifecycle_; }
  /// When set, the self-movement capabilities reported instead of those derived from the motion
  /// tables (a host that knows better, or a test).
  [[nodiscard]] const std::optional<motion::SelfMovementCapabilities>& self_movement_override() const noexcept {
    return self_movement_override_;
  }
  [[nodiscard]] double time_base_secs() const noexcept { return time_base_secs_; }
  [[nodiscard]] const std::optional<spatial::MonotonicInstant>& time_anchor() const noexcept { return time_anchor_; }
  /// A clock the host sets: when present, the world clock reads exactly this many seconds, never
  /// moving on its own (the host advances it). Takes precedence over `time_anchor`. This is the
  /// clock of deterministic runs: replays, simulations, tests.
  [[nodiscard]] const std::optional<double>& host_clock_secs() const noexcept { return host_clock_secs_; }
  /// Kept by routing (see `handlers::handle_message`).
  [[nodiscard]] const SpellNameMark& spell_name_mark() const noexcept { return spell_name_mark_; }

  // ---- Clock and configuration ----------------------------------------------------------------

  /// Sets (or, with nothing, lifts) the host's clock.
  void set_host_clock_secs(std::optional<double> secs) noexcept { host_clock_secs_ = secs; }
  /// Runs the world clock from `anchor` on the monotonic clock, starting at `base_secs` (or, with
  /// no anchor, from the wall clock; `base_secs` is kept either way).
  void set_time_anchor(double base_secs, std::optional<spatial::MonotonicInstant> anchor) noexcept {
    time_base_secs_ = base_secs;
    time_anchor_ = anchor;
  }
  void set_self_movement_override(std::optional<motion::SelfMovementCapabilities> capabilities) {
    self_movement_override_ = std::move(capabilities);
  }
  void set_spell_name_mark(const SpellNameMark& mark) noexcept { spell_name_mark_ = mark; }

  // ---- Changing one object --------------------------------------------------------------------

  /// Runs `f` on the stored object under `guid` and brings the world in step with what it
  /// changed: the holder index re-reads its `Container`, `Wielder` and physics parent, and a
  /// changed position moves its scene entry and body (into, within or out of the world, as
  /// `add_entity` places them). `f` must not change the guid. False (and `f` not run) when
  /// nothing is stored under `guid`. No events: the caller reports what it changed.
  template <typename F>
  bool modify_entity(common::Guid guid, F&& f) {
    entity::Entity* e = entities_.get_mut(guid);
    if (e == nullptr) {
      return false;
    }
    const common::WorldPosition before = e->position;
    std::forward<F>(f)(*e);
    // Compared as bits: a position with a NaN coordinate that `f` left alone is unchanged.
    static_assert(sizeof(common::WorldPosition) == 32, "no padding to compare");
    if (std::memcmp(&e->position, &before, sizeof before) != 0) {
      entity_position_changed(*e, before.landblock_id);
    }
    return true;
  }
  /// Applies one property change to a stored object (`modify_entity`); false when none is stored.
  bool apply_entity_property_update(common::Guid guid, const common::PropertyUpdate& update);
  /// Sets or clears the physics parent of a stored object; false when none is stored.
  bool set_entity_physics_parent(common::Guid guid, std::optional<common::Guid> parent);

  // ---- Object liveness marks and open containers ----------------------------------------------

  /// The server deleted the object: it is hidden from visible-entity queries at once and swept by
  /// the next tick.
  void request_explicit_delete(common::Guid guid);
  /// Marks (or unmarks) the object as seen only through an open container; an unmarked object
  /// with nothing else on record loses its liveness record.
  void set_container_preview(common::Guid guid, bool preview);
  /// The player is looking into `container`.
  void open_container(common::Guid container);
  /// The player stopped looking into `container` (see `mark_container_preview_entities_for_prune`).
  void close_container(common::Guid container);

  // ---- The player's belongings ------------------------------------------------------------------

  void add_to_player_inventory(common::Guid item);
  /// Strikes `item` from the player's inventory and equipment.
  void remove_from_player_inventory(common::Guid item);
  /// Adds `item` to the player's inventory and equips it in `location`.
  void equip_for_player(common::Guid item, std::int32_t location);

  // ---- Escape hatch ---------------------------------------------------------------------------

  /// The world's members by reference, for `edit_unchecked`.
  struct Parts {
    EntityStore& entities;
    player::PlayerState& player;
    spatial::SpatialScene& scene;
    std::optional<TradeState>& trade;
    std::optional<FellowshipState>& fellowship;
    std::optional<vendor::VendorState>& vendor;
    absl::flat_hash_set<common::Guid>& open_containers;
    EntityLifecycleStore& entity_lifecycle;
  };
  /// Engine level, for hosts and tests that must arrange a situation no message produces: `f` gets
  /// write access to the world's members as they are, with none of the named operations' upkeep.
  /// When `f` returns, the store re-establishes its invariants from what it finds: the holder
  /// index is rebuilt from every object's links, every stored object's scene entry follows its
  /// position, and a stored object that is off-world keeps no body. Retention is not re-derived
  /// here (the next tick sets and clears deadlines from what it finds) and neither is the player's
  /// ownership of what it carries. Costs a walk over every stored object: not for hot paths.
  template <typename F>
  decltype(auto) edit_unchecked(F&& f) {
    struct Restore {
      WorldState& w;
      ~Restore() { w.restore_invariants(); }
    } restore{*this};
    Parts parts{entities_, player_, scene_, trade_, fellowship_, vendor_, open_containers_, entity_lifecycle_};
    return std::forward<F>(f)(parts);
  }

 private:
  friend struct EngineAccess;

  explicit WorldState(spatial::SpatialScene scene);

  void entity_position_changed(const entity::Entity& e, std::uint32_t previous_cell);
  void restore_invariants();
  void sync_body_from_entity(common::Guid guid, const common::WorldPosition& pos, const common::Vector3& velocity,
                             const common::Vector3& omega);
  void update_grounded_cache(const spatial::SpatialBodyId& id, spatial::ContactState contact,
                             events::WorldEvents& events);
  void set_prune_deadline(common::Guid guid, double deadline);
  void clear_prune_deadline(common::Guid guid);
  void release_trade_items();
  void emit_trade_state(events::WorldEvents& events) const;

  EntityStore entities_;
  player::PlayerState player_;
  std::shared_ptr<const dat::XpTable> xp_table_;
  std::shared_ptr<const dat::SkillTable> skill_table_;
  std::shared_ptr<const spell::SpellCatalog> spell_catalog_;
  std::shared_ptr<const content::SoulEmoteCatalog> soul_emote_catalog_;
  std::shared_ptr<const dat::MotionKinematics> motion_kinematics_;
  spatial::SpatialScene scene_;
  std::optional<TradeState> trade_;
  std::optional<FellowshipState> fellowship_;
  std::optional<vendor::VendorState> vendor_;
  absl::flat_hash_set<common::Guid> open_containers_;
  EntityLifecycleStore entity_lifecycle_;
  std::optional<motion::SelfMovementCapabilities> self_movement_override_;
  double time_base_secs_ = 0.0;
  std::optional<spatial::MonotonicInstant> time_anchor_;
  std::optional<double> host_clock_secs_;
  SpellNameMark spell_name_mark_;
};

}  // namespace sorrelwick::world::state
