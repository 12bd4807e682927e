// SPDX-License-Identifier: MIT
// Liveness: what keeps an object, the deadlines of objects out of sight, and the sweep that
// forgets what expired or was deleted.

#include <algorithm>
#include <vector>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/state/world_state.hpp"
#include "state/landblock_grid.hpp"

namespace sorrelwick::world::state {

using common::Guid;
using common::PropertyInstanceId;

void WorldState::set_prune_deadline(Guid guid, double deadline) {
  entity_lifecycle_.get_or_default_for_update(guid).prune_deadline = deadline;
}

void WorldState::clear_prune_deadline(Guid guid) {
  if (entity_lifecycle_.empty() || entity_lifecycle_.get(guid) == nullptr) {
    return;  // nothing to clear, and no empty entry to create
  }
  entity_lifecycle_.get_or_default_for_update(guid).prune_deadline.reset();
  entity_lifecycle_.compact(guid);
}

std::optional<EntityRetentionSnapshot> WorldState::retention_snapshot(Guid guid, double now) const {
  const entity::Entity* e = entities_.get(guid);
  if (e == nullptr) {
    return std::nullopt;
  }
  const EntityLifecycleState* state = entity_lifecycle_.get(guid);
  const auto container = common::get_instance_prop(*e, PropertyInstanceId::Container);
  const auto wielder = common::get_instance_prop(*e, PropertyInstanceId::Wielder);

  EntityRetentionSnapshot s;
  s.in_world = e->position.landblock_id != 0;
  s.in_player_inventory = player_.inventory.contains(guid);
  s.equipped_by_player = player_.equipped.contains(guid);
  s.container_open = container.has_value() && open_containers_.contains(*container);
  if (state != nullptr) {
    s.trade_preview = state->trade_preview;
    s.container_preview = state->container_preview;
    s.explicit_delete_requested = state->explicit_delete_requested;
    s.prune_deadline_expired = state->prune_deadline.has_value() && now >= *state->prune_deadline;
  }
  // A preview is held by its container only while the container is open; real contents always.
  s.retained_by_container = container.has_value() && (s.container_open || !s.container_preview);
  s.wielder_known = wielder.has_value() && entities_.contains(*wielder);
  s.has_physics_parent = e->physics_parent().has_value();
  return s;
}

std::optional<EntityRetentionSnapshot> WorldState::reconcile_entity_retention(Guid guid) {
  // The clock is read only for an object with a deadline: nothing else in the snapshot needs it.
  const EntityLifecycleState* state = entity_lifecycle_.empty() ? nullptr : entity_lifecycle_.get(guid);
  const double now = state != nullptr && state->prune_deadline.has_value() ? world_now_secs() : 0.0;
  const auto snapshot = retention_snapshot(guid, now);
  if (snapshot && snapshot->retained()) {
    clear_prune_deadline(guid);
  }
  return snapshot;
}

std::vector<const entity::Entity*> WorldState::get_nearby_world_entities() const {
  std::vector<const entity::Entity*> found;
  const entity::Entity* me = player_entity();
  if (me == nullptr || me->position.landblock_id == 0) {
    return found;
  }
  for (const Guid guid : scene_.get_nearby_entities(me->position.landblock_id)) {
    const entity::Entity* e = entities_.get(guid);
    if (e == nullptr || e->position.landblock_id == 0) {
      continue;
    }
    const EntityLifecycleState* state = entity_lifecycle_.get(guid);
    if (state != nullptr && state->explicit_delete_requested) {
      continue;
    }
    found.push_back(e);
  }
  return found;
}

bool WorldState::is_conservatively_visible_world_entity(const entity::Entity& e,
                                                        const std::set<Guid>& nearby) const {
  if (nearby.contains(e.guid)) {
    return true;
  }
  const entity::Entity* me = player_entity();
  return me != nullptr && landblock_grid_distance(me->position, e.position) <= kConservativeVisibilityRadius;
}

EntityUpsertKind WorldState::upsert_entity_from_create(entity::Entity e, events::WorldEvents& events) {
  const Guid guid = e.guid;
  const entity::Entity* stored = entities_.get(guid);

  // Liveness first, judged against the store as it was before the create.
  if (entity_lifecycle_.get(guid) != nullptr) {
    const auto open_container = [this](const entity::Entity& x) {
      const auto c = common::get_instance_prop(x, PropertyInstanceId::Container);
      return c.has_value() && open_containers_.contains(*c);
    };
    const bool keep_preview = open_container(e) || (stored != nullptr && open_container(*stored));
    const bool keep_trade = trade_.has_value() && trade_->lists_item(guid);
    EntityLifecycleState& state = entity_lifecycle_.get_or_default_for_update(guid);
    if (!keep_preview) {
      state.container_preview = false;
    }
    state.explicit_delete_requested = false;
    state.prune_deadline.reset();
    if (!keep_trade) {
      state.trade_preview = false;
    }
    entity_lifecycle_.compact(guid);
  }

  // The event's copy is the one copy made; the entity itself moves into the store.
  auto shared = events::share(e);
  const bool drawn = e.should_draw();
  EntityUpsertKind kind = EntityUpsertKind::Inserted;
  if (stored != nullptr) {
    const std::uint32_t old_cell = stored->position.landblock_id;
    // The replaced record's vector and snapshot boxes serve the new one (the event's copy above
    // is made without them); the new one's values stay as described.
    e.take_spare_blocks(*entities_.get_mut_motion(guid));
    const entity::Entity& now = entities_.insert(std::move(e));
    scene_.update_entity(guid, old_cell, now.position);
    sync_body_from_entity(guid, now.position, now.velocity(), now.omega());
    events.emplace_back(events::EntityReplaced{std::move(shared)});
    kind = EntityUpsertKind::Replaced;
  } else {
    add_entity(std::move(e));
    events.emplace_back(events::EntitySpawned{std::move(shared)});
  }
  if (!drawn) {
    events.emplace_back(events::EntityVisibilityChanged{guid, false});
  }
  return kind;
}

events::WorldEvents WorldState::tick() {
  events::WorldEvents out;
  const double now = world_now_secs();

  // Sweep first, so an object is removed by the first tick at or after its deadline.
  std::vector<Guid> pending;
  pending.reserve(entity_lifecycle_.size());
  for (const auto& [guid, state] : entity_lifecycle_.entries()) {
    pending.push_back(guid);
  }
  // The lifecycle store is a hash map: sweep in ascending guid order, so the despawn events of
  // one tick come out in the same order on every run and every build.
  std::sort(pending.begin(), pending.end());
  for (const Guid guid : pending) {
    const auto snapshot = retention_snapshot(guid, now);
    if (!snapshot) {
      continue;  // a mark for an object we do not hold (a trade item not yet described) stays
    }
    const bool swept = snapshot->explicit_delete_requested || (snapshot->prune_deadline_expired && !snapshot->held());
    if (!swept) {
      continue;
    }
    const auto body = canonical_body_id(guid);
    if (remove_entity(guid)) {
      if (!guid.is_null()) {
        out.emplace_back(events::RuntimeBodyRemoved{body});
      }
      out.emplace_back(events::EntityDespawned{guid});
    } else {
      entity_lifecycle_.remove(guid);
    }
  }

  // Deadlines: in sight clears, out of sight and unheld starts the clock (never pushes it back).
  const entity::Entity* me = player_entity();
  const bool player_placed = me != nullptr && me->position.landblock_id != 0;
  const common::WorldPosition centre = player_placed ? me->position : common::WorldPosition{};
  for (const auto& [guid, e] : entities_) {
    if (guid == player_.guid) {
      continue;
    }
    // The same test as `is_conservatively_visible_world_entity` against the scene's nearby set,
    // asked per object instead of building the set, the distance (read off the record at hand)
    // before the scene's lookups.
    const bool in_view =
        player_placed && (landblock_grid_distance(centre, e.position) <= kConservativeVisibilityRadius ||
                          scene_.is_entity_nearby(guid, centre.landblock_id));
    bool clock_runs = false;
    if (!in_view) {
      const auto snapshot = retention_snapshot(guid, now);
      // An explicitly deleted object goes with the next sweep anyway.
      clock_runs = !snapshot->explicit_delete_requested && !snapshot->held();
    }
    if (!clock_runs) {
      clear_prune_deadline(guid);
      continue;
    }
    EntityLifecycleState& state = entity_lifecycle_.get_or_default_for_update(guid);
    if (!state.prune_deadline) {
      state.prune_deadline = now + kPruneDelaySecs;
    }
  }
  return out;
}

}  // namespace sorrelwick::world::state
