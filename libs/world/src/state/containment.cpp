// SPDX-License-Identifier: MIT
// Where an object is: in the 3D world, inside a container, or wielded. Moves between the three,
// the player's ownership derived from them, and the previews of ground containers.

#include <algorithm>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::state {

using common::Guid;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyUpdate;

namespace {

// Equip locations travel with a flag in the top bit that the equipment map does not keep.
constexpr std::uint32_t kLocationFlagBit = 0x80000000U;

// An absent Container property reads as the null guid, so one is_null() test covers both "not set"
// and "set to nothing".
Guid container_of(const entity::Entity& e) {
  return common::get_instance_prop(e, PropertyInstanceId::Container).value_or(Guid::null());
}

Guid wielder_of(const entity::Entity& e) {
  return common::get_instance_prop(e, PropertyInstanceId::Wielder).value_or(Guid::null());
}

}  // namespace

// Rewrites Container, Wielder and the wielded location together, which keeps the item from being
// contained and wielded at once. Returns false, with nothing changed or reported, when the item is
// unknown; the container guid itself is not checked.
bool WorldState::move_entity_into_container(Guid item, Guid container, events::WorldEvents& events) {
  // get_mut(), unlike get(), marks the item dirty in the store, so the next dependents_of() call
  // files it under its new holder.
  entity::Entity* e = entities_.get_mut(item);
  if (e == nullptr) {
    return false;
  }
  std::vector<PropertyUpdate> updates{
      PropertyUpdate::InstanceId{PropertyInstanceId::Container, container},
      PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, Guid::null()},
      PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, 0},
  };
  // The list applied here is the one later moved into the event, so what is stored and what is
  // reported cannot differ.
  for (const auto& u : updates) {
    e->properties.apply(u);
  }
  finalize_entity_inventory_location_update(item, /*leaves_world=*/true, std::move(updates), events);
  return true;
}

// Clears both holders without naming a place. As leaves_world is false, no loss of world presence
// is emitted, but ownership is still recomputed, which drops the item and its contents from the
// player's inventory.
bool WorldState::move_entity_into_world(Guid item, events::WorldEvents& events) {
  entity::Entity* e = entities_.get_mut(item);
  if (e == nullptr) {
    return false;
  }
  std::vector<PropertyUpdate> updates{
      PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()},
      PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, Guid::null()},
      PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, 0},
  };
  for (const auto& u : updates) {
    e->properties.apply(u);
  }
  // No position yet: a position message places the item.
  finalize_entity_inventory_location_update(item, /*leaves_world=*/false, std::move(updates), events);
  return true;
}

bool WorldState::wield_entity_for(Guid item, Guid wielder, std::uint32_t location, events::WorldEvents& events) {
  entity::Entity* e = entities_.get_mut(item);
  if (e == nullptr) {
    return false;
  }
  // The property keeps the location as received: with the top bit set, 0x80000002 is stored as a
  // negative number.
  const auto slot = static_cast<std::int32_t>(location);
  e->properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()});
  e->properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, wielder});
  e->properties.apply(PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, slot});
  // Reported with the wielder first: that is the change a front end cares about.
  std::vector<PropertyUpdate> updates{
      PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, wielder},
      PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()},
      PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, slot},
  };
  finalize_entity_inventory_location_update(item, /*leaves_world=*/true, std::move(updates), events);
  return true;
}

// Shared tail of the three moves. The item's properties must already hold the new state, because
// the ownership step reads the holder from the entity and not from the updates, which serve only
// the event.
void WorldState::finalize_entity_inventory_location_update(Guid guid, bool leaves_world,
                                                           std::vector<PropertyUpdate> updates,
                                                           events::WorldEvents& events) {
  if (leaves_world) {
    emit_entity_world_presence_cleared(guid, events);
  }
  // Ownership comes before retention: the retention snapshot carries in_player_inventory and
  // equipped_by_player, which would otherwise describe the place the item has just left.
  sync_player_ownership_for_entity(guid);
  reconcile_entity_retention(guid);
  events.emplace_back(events::PropertiesUpdated{guid, std::move(updates)});
}

void WorldState::sync_player_ownership_for_entity(Guid guid) {
  const entity::Entity* e = entities_.get(guid);
  if (e == nullptr) {
    return;
  }
  const Guid container = container_of(*e);
  const Guid wielder = wielder_of(*e);
  const auto location = static_cast<std::uint32_t>(
      common::get_int_prop(*e, PropertyInt::CurrentWieldedLocation).value_or(0));
  const Guid me = player_.guid;
  // One level is enough, because an owned container is itself in the inventory set: a gem in a
  // pack counts when the pack's guid is there. If the pack is not recorded yet, the gem is picked
  // up when the pack is synced and the walk goes down into it.
  const bool in_owned_container =
      !container.is_null() && (container == me || player_.inventory.contains(container));
  const bool wielded_by_player = !wielder.is_null() && wielder == me;

  // With add true the walk leaves the equipped map alone, so an item moved from hand to pack loses
  // its entry only through the erase in the else branch.
  update_player_inventory_recursive(guid, in_owned_container || wielded_by_player);
  if (wielded_by_player) {
    player_.inventory.insert(guid);
    // An item moved to another slot already has an entry, which must be overwritten. A location of
    // 0x80000002 is filed as 2.
    player_.equipped.insert_or_assign(guid, static_cast<std::int32_t>(location & ~kLocationFlagBit));
  } else {
    player_.equipped.erase(guid);
  }
}

void WorldState::update_player_inventory_recursive(Guid root, bool add) {
  const auto mark = [&](Guid guid) {
    if (add) {
      player_.inventory.insert(guid);
    } else {
      player_.inventory.erase(guid);
      player_.equipped.erase(guid);
    }
  };
  // The objects directly inside `guid`, pushed in the holder index's order.
  const auto push_contents = [&](Guid guid, std::vector<Guid>& stack) {
    if (guid.is_null()) {
      return;  // nothing is "inside" the null guid
    }
    for (const Guid dependent : entities_.dependents_of(guid)) {
      const entity::Entity* d = entities_.get(dependent);
      // dependents_of() also lists what guid wields or is the physics parent of; only real
      // contents follow its ownership.
      if (d != nullptr && container_of(*d) == guid) {
        stack.push_back(dependent);
      }
    }
  };
  mark(root);
  std::vector<Guid> stack;
  push_contents(root, stack);
  if (stack.empty()) {
    return;  // most objects hold nothing: no walk to set up
  }
  // Seeded with root, which is already marked, so a cycle leading back to it stops there.
  absl::flat_hash_set<Guid> visited{root};
  while (!stack.empty()) {
    const Guid guid = stack.back();
    stack.pop_back();
    // A containment cycle (A in B, B in A) would otherwise walk forever.
    if (!visited.insert(guid).second) {
      continue;
    }
    mark(guid);
    push_contents(guid, stack);
  }
}

std::vector<Guid> WorldState::current_container_preview_item_guids(Guid container) const {
  std::vector<Guid> guids;
  if (container.is_null()) {
    return guids;
  }
  for (const Guid dependent : entities_.dependents_of(container)) {
    const entity::Entity* d = entities_.get(dependent);
    const EntityLifecycleState* state = entity_lifecycle_.get(dependent);
    if (d != nullptr && container_of(*d) == container && state != nullptr && state->container_preview) {
      guids.push_back(dependent);
    }
  }
  std::sort(guids.begin(), guids.end());
  guids.erase(std::unique(guids.begin(), guids.end()), guids.end());
  return guids;
}

void WorldState::mark_container_preview_entities_for_prune(const std::vector<Guid>& guids) {
  const double now = world_now_secs();
  for (const Guid guid : guids) {
    const auto snapshot = reconcile_entity_retention(guid);
    if (!snapshot) {
      continue;
    }
    const bool kept = snapshot->in_world || snapshot->in_player_inventory || snapshot->equipped_by_player ||
                      snapshot->container_open || snapshot->retained_by_container || snapshot->wielder_known ||
                      snapshot->has_physics_parent;
    if (!kept) {
      // Seen only through the closed container: forget where it was and let the next sweep take
      // it (unless a trade still shows it).
      if (entity::Entity* e = entities_.get_mut(guid)) {
        // Once Container is null, dependents_of() no longer ties the item to the closed container,
        // and current_container_preview_item_guids() stops listing it.
        e->properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()});
      }
      entity_lifecycle_.get_or_default_for_update(guid).container_preview = false;
      entity_lifecycle_.compact(guid);
      set_prune_deadline(guid, now);
    } else {
      // Checked first so that an item without a lifecycle record is not given one just to clear a
      // flag.
      if (entity_lifecycle_.get(guid) != nullptr) {
        entity_lifecycle_.get_or_default_for_update(guid).container_preview = false;
        entity_lifecycle_.compact(guid);
      }
      // The first reconcile ran before the preview flag was cleared, so retention is worked out
      // again without it.
      reconcile_entity_retention(guid);
    }
  }
}

// True means the deadline is set to now, not that the entity is gone. False covers both a guid
// without a snapshot and one that something still retains; neither gets a deadline here.
bool WorldState::mark_entity_immediately_eligible_for_pruning_if_unretained(Guid guid) {
  const double now = world_now_secs();
  const auto snapshot = reconcile_entity_retention(guid);
  if (!snapshot || snapshot->retained()) {
    return false;
  }
  set_prune_deadline(guid, now);
  return true;
}

}  // namespace sorrelwick::world::state
