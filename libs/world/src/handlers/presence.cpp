// SPDX-License-Identifier: MIT
// Creation, deletion, parenting and pickups of objects.

#include <utility>

#include "handlers/presence.hpp"

#include <optional>
#include <string>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "state/engine_access.hpp"

namespace sorrelwick::world::handlers::presence {

using common::Guid;

namespace {

// The player's own description arrives before the object is stored or replaced: its position
// seeds the player's body and its motion style becomes the player's stance.
void seed_player_from_description(state::WorldState& world, const protocol::ObjectDescriptionData& d) {
  if (d.position) {
    (void)world.update_player_position(*d.position);
  }
  const auto snapshot = entity::EntityMotionSnapshot::from_object_description(d);
  if (snapshot && snapshot->current_style && snapshot->current_style->interpreted() != 0) {
    if (const auto stance = protocol::MotionStance::from_interpreted(snapshot->current_style->interpreted())) {
      state::EngineAccess::player(world).current_stance = *stance;
    }
  }
}

void forget_object(state::WorldState& world, Guid guid) {
  world.update_player_inventory_recursive(guid, /*add=*/false);
  world.request_explicit_delete(guid);  // the next sweep removes it and reports the despawn
}

void take_out_of_world(state::WorldState& world, Guid guid, events::WorldEvents& events) {
  if (const auto cleared = world.clear_entity_world_presence(guid)) {
    events.emplace_back(events::EntityMoved{guid, *cleared});
  }
}

}  // namespace

void on_object_create(state::WorldState& world, const msg::ObjectCreate& m, events::WorldEvents& events) {
  const protocol::ObjectDescriptionData& d = m.description;
  if (world.is_player(d.guid)) {
    seed_player_from_description(world, d);
  }
  world.upsert_entity_from_create(entity::Entity::from_description(d, "Unknown"), events);
  // Created while its container is open: part of what the player is looking into.
  const entity::Entity* stored = world.open_containers().empty() ? nullptr : world.entities().get(d.guid);
  if (stored != nullptr) {
    const auto container = common::get_instance_prop(*stored, common::PropertyInstanceId::Container);
    if (container && world.open_containers().contains(*container)) {
      world.set_container_preview(d.guid, true);
    }
  }
  world.sync_player_ownership_for_entity(d.guid);
  world.reconcile_entity_retention(d.guid);
}

void on_object_delete(state::WorldState& world, const msg::ObjectDelete& m) { forget_object(world, m.guid); }

void on_inventory_remove_object(state::WorldState& world, const msg::InventoryRemoveObject& m) {
  world.remove_from_player_inventory(m.guid);
  forget_object(world, m.guid);
}

bool on_parent_event(state::WorldState& world, const msg::ParentEvent& m, events::WorldEvents& events) {
  if (!world.set_entity_physics_parent(m.child, m.parent.is_null() ? std::nullopt : std::optional<Guid>(m.parent))) {
    return false;
  }
  // The player is never carried out of the world by what it holds or rides.
  if (!m.parent.is_null() && !world.is_player(m.child)) {
    take_out_of_world(world, m.child, events);
  }
  world.reconcile_entity_retention(m.child);
  return true;
}

bool on_pickup_event(state::WorldState& world, const msg::PickupEvent& m, events::WorldEvents& events) {
  if (!world.entities().contains(m.guid)) {
    return false;
  }
  take_out_of_world(world, m.guid, events);
  const auto snapshot = world.reconcile_entity_retention(m.guid);
  if (snapshot && !snapshot->retained()) {
    world.request_explicit_delete(m.guid);  // picked up by someone else
  }
  return true;
}

}  // namespace sorrelwick::world::handlers::presence
