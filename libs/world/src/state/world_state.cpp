// SPDX-License-Identifier: MIT
// Construction, the store operations, the clock, and the lookups into the shared tables.

#include "sorrelwick/world/state/world_state.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"

namespace sorrelwick::world::state {

using common::Guid;
using common::PropertyInstanceId;
using common::PropertyInt;
using entity::Entity;

// Keeps the entity store, the spatial scene and the lifecycle records in step as objects are
// added, moved, marked and removed. A position whose landblock_id is 0 means the object is not in
// the world, so its runtime bodies are retired instead of being placed. Which body an object has
// depends on whether it is the player, so the player's guid has to be set before that object is
// added. Worlds are built through the factories, which fill in the shared tables that the spell
// and level lookups dereference. The two clock functions both give a host-set clock priority over
// real time.
WorldState::WorldState(spatial::SpatialScene scene_in) : scene_(std::move(scene_in)) {}

WorldState WorldState::new_(std::shared_ptr<const bootstrap::WorldBootstrap> bootstrap) {
  return new_with_spatial_physics(std::move(bootstrap), std::make_shared<spatial::BasicSpatialPhysics>());
}

// Both the bundle pointer and its spell_table must be non-null, since they are dereferenced here
// without a test. Two worlds built from the same bundle share its skill, experience, motion and
// emote tables, while each gets a spell catalogue of its own.
WorldState WorldState::new_with_spatial_physics(std::shared_ptr<const bootstrap::WorldBootstrap> bootstrap,
                                                std::shared_ptr<spatial::SpatialPhysics> physics) {
  WorldState w(spatial::SpatialScene::new_with_physics(std::move(physics)));
  w.skill_table_ = bootstrap->skill_table;
  w.xp_table_ = bootstrap->xp_table;
  w.motion_kinematics_ = bootstrap->motion_kinematics;
  w.soul_emote_catalog_ = bootstrap->soul_emote_catalog;
  // The catalogue is built from a copy: the bundle's table stays shared and untouched.
  w.spell_catalog_ = std::make_shared<const spell::SpellCatalog>(spell::SpellCatalog::from(*bootstrap->spell_table));
  // `bootstrap` goes out of scope here: the world keeps the tables, not the bundle.
  return w;
}

WorldState WorldState::synthetic() {
  return new_(std::make_shared<const bootstrap::WorldBootstrap>(bootstrap::WorldBootstrap::synthetic()));
}

// The null test matters before a player is known: player_.guid is then null too, and without it a
// null guid would compare equal and be given the local player's body id.
spatial::SpatialBodyId WorldState::canonical_body_id(Guid guid) const {
  return guid == player_.guid && !guid.is_null() ? spatial::SpatialBodyId::local_player(guid)
                                                : spatial::SpatialBodyId::entity(guid);
}

void WorldState::sync_body_from_entity(Guid guid, const common::WorldPosition& pos, const common::Vector3& velocity,
                                       const common::Vector3& omega) {
  if (guid.is_null()) {
    return;
  }
  if (pos.landblock_id == 0) {
    retire_runtime_bodies(guid);
  } else {
    // The body is stamped with body_clock_now rather than the real clock, so a world whose clock
    // the host sets gets body times that follow that clock.
    scene_.reconcile_authoritative_body(canonical_body_id(guid), pos, velocity, omega, /*forced=*/false,
                                       body_clock_now());
  }
}

void WorldState::retire_runtime_bodies(Guid guid) {
  if (guid.is_null()) {
    return;
  }
  // Both ids: a guid that was the player before (or became it) may still hold the other one.
  scene_.retire_authoritative_body(spatial::SpatialBodyId::entity(guid));
  scene_.retire_authoritative_body(spatial::SpatialBodyId::local_player(guid));
}

void WorldState::add_entity(Entity e) {
  // The entity has been moved from after this line, so everything below reads the stored copy. The
  // guid and position are copied out for the calls that follow.
  const Entity& stored = entities_.insert(std::move(e));
  const Guid guid = stored.guid;
  const common::WorldPosition pos = stored.position;
  scene_.update_entity(guid, pos.landblock_id, pos);
  sync_body_from_entity(guid, pos, stored.velocity(), stored.omega());
}

// An unknown guid returns empty and changes nothing. Otherwise the object leaves the store first,
// and the returned copy supplies the cell that the scene needs to drop it from its index. Only
// after its bodies and lifecycle record are gone are the objects that named it detached.
std::optional<Entity> WorldState::remove_entity(Guid guid) {
  std::optional<Entity> removed = entities_.erase(guid);
  if (!removed) {
    return std::nullopt;
  }
  scene_.remove_entity(guid, removed->position.landblock_id);
  retire_runtime_bodies(guid);
  entity_lifecycle_.remove(guid);

  // Detach what the removed object held. The holder index lists exactly the objects that name it,
  // so removing a container costs its contents, not the whole store.
  for (const Guid dependent : entities_.dependents_of(guid)) {
    Entity* d = entities_.get_mut(dependent);
    if (d == nullptr) {
      continue;
    }
    bool changed = false;
    bool wielder_cleared = false;
    // The three links are tested separately, because a dependent may name the removed object
    // through one of them or several at once. A link to some other object is left as it is.
    if (common::get_instance_prop(*d, PropertyInstanceId::Container) == guid) {
      d->properties.apply(common::PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()});
      changed = true;
    }
    if (common::get_instance_prop(*d, PropertyInstanceId::Wielder) == guid) {
      d->properties.apply(common::PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, Guid::null()});
      // The wielded location is cleared together with the wielder, otherwise the item would still
      // claim an equipment slot with nobody holding it.
      d->properties.apply(common::PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, 0});
      changed = true;
      wielder_cleared = true;
    }
    if (d->physics_parent() == guid) {
      d->set_physics_parent(std::nullopt);
      changed = true;
    }
    // A wielded item leaves the world together with the creature that held it.
    if (wielder_cleared && d->position.landblock_id != 0) {
      // The cell is saved before it is zeroed, because the scene has to be told where the item
      // was. With a cell of 5, the item's position becomes 0 and the scene is asked to remove it
      // from 5.
      const std::uint32_t old_cell = d->position.landblock_id;
      d->position.landblock_id = 0;
      scene_.remove_entity(dependent, old_cell);
      retire_runtime_bodies(dependent);
    }
    if (changed) {
      // This runs after all the links are cleared, so both ownership and the pruning check see the
      // item's final state rather than a half-detached one.
      sync_player_ownership_for_entity(dependent);
      mark_entity_immediately_eligible_for_pruning_if_unretained(dependent);
    }
  }
  return removed;
}

void WorldState::seed_local_player_entity(Guid guid, std::string name, const common::WorldPosition& position) {
  // Setting the guid first makes add_entity choose the local player body id. In the opposite order
  // the player would be given an ordinary entity body.
  player_.guid = guid;
  add_entity(Entity::new_(guid, std::move(name), position));
}

// Null covers two cases: no player guid has been set, or the guid is set but its entity is not in
// the store. Callers have to handle both.
const Entity* WorldState::player_entity() const {
  if (player_.guid.is_null()) {
    return nullptr;
  }
  return entities_.get(player_.guid);
}

std::string WorldState::player_name() const {
  if (const Entity* e = player_entity()) {
    if (const auto name = e->name()) {
      return std::string(*name);
    }
  }
  return "Unknown";
}

std::optional<std::int32_t> WorldState::player_int_property(PropertyInt key) const {
  const Entity* e = player_entity();
  return e != nullptr ? common::get_int_prop(*e, key) : std::nullopt;
}

std::optional<std::int64_t> WorldState::player_int64_property(common::PropertyInt64 key) const {
  const Entity* e = player_entity();
  return e != nullptr ? common::get_int64_prop(*e, key) : std::nullopt;
}

// Installs a new table instead of changing the current one, which may be shared with the bootstrap
// bundle and with other worlds.
void WorldState::set_motion_kinematics(dat::MotionKinematics kinematics) {
  motion_kinematics_ = std::make_shared<const dat::MotionKinematics>(std::move(kinematics));
}

std::optional<EntityLifecycleState> WorldState::entity_lifecycle_state(Guid guid) const {
  const EntityLifecycleState* s = entity_lifecycle_.get(guid);
  return s != nullptr ? std::optional<EntityLifecycleState>(*s) : std::nullopt;
}

// An object whose deletion was requested is hidden at once, even while it is still in the store.
// Having no lifecycle record counts as visible.
bool WorldState::is_entity_client_visible(Guid guid) const {
  if (!entities_.contains(guid)) {
    return false;
  }
  const EntityLifecycleState* s = entity_lifecycle_.get(guid);
  return s == nullptr || !s->explicit_delete_requested;
}

const Entity* WorldState::get_visible_entity(Guid guid) const {
  return is_entity_client_visible(guid) ? entities_.get(guid) : nullptr;
}

// The first clock that is set wins: the host's, then the anchor, then the system clock. With a
// base of 100 and an anchor taken 2.5 seconds ago, the result is 102.5.
double WorldState::world_now_secs() const {
  if (host_clock_secs_) {
    return *host_clock_secs_;
  }
  if (time_anchor_) {
    const std::chrono::duration<double> elapsed = spatial::monotonic_now() - *time_anchor_;
    return time_base_secs_ + elapsed.count();
  }
  const std::chrono::duration<double> since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A system clock set before its epoch would give a negative time, so the result stops at 0.
  return std::max(0.0, since_epoch.count());
}

// A host time of 12.5 becomes the instant 12.5 seconds after the default one. Without a host clock
// this is the plain monotonic clock; the anchor used by world_now_secs plays no part here.
spatial::MonotonicInstant WorldState::body_clock_now() const {
  if (host_clock_secs_) {
    // Saturate rather than overflow for a clock set absurdly far out (or to a non-finite value).
    constexpr double kMaxSecs = 9.0e9;  // ~285 years of nanoseconds, well inside 64 bits
    // Finiteness is tested first, so an infinite time becomes 0 and not the limit, while a finite
    // 1e12 is cut to 9e9.
    const double secs = std::isfinite(*host_clock_secs_) ? std::clamp(*host_clock_secs_, -kMaxSecs, kMaxSecs) : 0.0;
    return spatial::MonotonicInstant{} +
           std::chrono::duration_cast<spatial::MonotonicInstant::duration>(std::chrono::duration<double>(secs));
  }
  return spatial::monotonic_now();
}

std::optional<spell::SpellInfo> WorldState::resolve_spell_info(std::uint32_t spell_id) const {
  return spell_catalog_->spell_info(spell_id);
}

std::optional<std::string> WorldState::resolve_spell_name(std::uint32_t spell_id) const {
  return spell_catalog_->spell_name(spell_id);
}

void WorldState::emit_player_derived_stats(events::WorldEvents& events) {
  const Entity* e = player_entity();
  const player::PlayerProperties properties(e != nullptr ? &e->properties : nullptr);
  player::report_player_derived_stats(player_, properties, events);
}

void WorldState::emit_level_info(events::WorldEvents& events) {
  const Entity* e = player_entity();
  const player::PlayerProperties properties(e != nullptr ? &e->properties : nullptr);
  events.emplace_back(events::LevelInfoUpdated{events::share(player::get_level_info(properties, *xp_table_))});
}

// Merges both sides into one ascending list without repeats: {7, 3} and {3, 9} give {3, 7, 9}. The
// sort has to come first because std::unique drops only neighbouring duplicates. The result is a
// separate copy, so callers can change lifecycle records or the trade while looping over it.
std::vector<Guid> WorldState::current_trade_item_guids() const {
  std::vector<Guid> guids;
  if (!trade_) {
    return guids;
  }
  guids = trade_->self_side.items;
  guids.insert(guids.end(), trade_->partner_side.items.begin(), trade_->partner_side.items.end());
  std::sort(guids.begin(), guids.end());
  guids.erase(std::unique(guids.begin(), guids.end()), guids.end());
  return guids;
}

// Called once the entity already holds its new position, so the cell it came from must be passed
// in. Going from cell 3 to 0 takes it out of the scene and retires its bodies; going from 3 to 5
// moves the index entry and reconciles the body.
void WorldState::entity_position_changed(const Entity& e, std::uint32_t previous_cell) {
  const common::WorldPosition& pos = e.position;
  if (pos.landblock_id == 0) {
    if (previous_cell != 0) {
      scene_.remove_entity(e.guid, previous_cell);
    }
    retire_runtime_bodies(e.guid);
    return;
  }
  scene_.update_entity(e.guid, previous_cell, pos);
  sync_body_from_entity(e.guid, pos, e.velocity(), e.omega());
}

void WorldState::restore_invariants() {
  entities_.reindex_all();
  for (const auto& [guid, e] : entities_) {
    const std::uint32_t cell = e.position.landblock_id;
    if (cell == 0) {
      retire_runtime_bodies(guid);
      continue;
    }
    const auto indexed = scene_.indexed_entity_cell(guid);
    if (!indexed || *indexed != cell) {
      // The scene's own record of the cell is passed as the previous one, since that is where the
      // stale entry sits. If the index says 3 and the entity says 5, the entry moves from 3 to 5.
      // An entity that is not indexed passes its own cell.
      scene_.update_entity(guid, indexed.value_or(cell), e.position);
    }
  }
}

bool WorldState::apply_entity_property_update(Guid guid, const common::PropertyUpdate& update) {
  return modify_entity(guid, [&](Entity& e) { e.properties.apply(update); });
}

bool WorldState::set_entity_physics_parent(Guid guid, std::optional<Guid> parent) {
  return modify_entity(guid, [&](Entity& e) { e.set_physics_parent(parent); });
}

// This sets a mark and removes nothing: the entity stays stored, but visibility checks fail from
// now on.
void WorldState::request_explicit_delete(Guid guid) {
  entity_lifecycle_.get_or_default_for_update(guid).explicit_delete_requested = true;
}

// Clearing looks for an existing record first, so a guid without one does not gain a record just
// to hold a false mark.
void WorldState::set_container_preview(Guid guid, bool preview) {
  if (preview) {
    entity_lifecycle_.get_or_default_for_update(guid).container_preview = true;
  } else if (entity_lifecycle_.get(guid) != nullptr) {
    entity_lifecycle_.get_or_default_for_update(guid).container_preview = false;
    entity_lifecycle_.compact(guid);
  }
}

void WorldState::open_container(Guid container) { open_containers_.insert(container); }

void WorldState::close_container(Guid container) { open_containers_.erase(container); }

void WorldState::add_to_player_inventory(Guid item) { player_.inventory.insert(item); }

// Both collections are updated so that an item cannot stay equipped after leaving the inventory.
// Equipping keeps the same rule by inserting into both.
void WorldState::remove_from_player_inventory(Guid item) {
  player_.inventory.erase(item);
  player_.equipped.erase(item);
}

void WorldState::equip_for_player(Guid item, std::int32_t location) {
  player_.inventory.insert(item);
  // Equipping an item again replaces its location, so each item has one location at a time.
  player_.equipped.insert_or_assign(item, location);
}

}  // namespace sorrelwick::world::state
