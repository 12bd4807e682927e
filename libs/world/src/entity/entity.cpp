// SPDX-License-Identifier: MIT
#include "sorrelwick/world/entity/entity.hpp"

#include <utility>

#include "sorrelwick/world/hydration/object_description_hydration.hpp"

namespace sorrelwick::world::entity {

Entity Entity::new_(common::Guid guid, std::string name, common::WorldPosition position) {
  Entity e;
  e.guid = guid;
  e.position = position;
  // Stored as given (an empty name included): the store's removal rule belongs to updates.
  e.properties.strings().insert_or_assign(common::PropertyString::Name, std::move(name));
  return e;
}

void Entity::apply_description(const protocol::ObjectDescriptionData& d) {
  apply_description_values(d);
  // Hydration and the item type, in one pass over the store.
  hydration::hydrate_entity_properties(properties, d);
}

Entity Entity::from_description(const protocol::ObjectDescriptionData& d, std::string_view name_if_absent) {
  Entity e(d);
  e.apply_description_values(d);
  hydration::hydrate_new_entity_properties(e.properties, d, name_if_absent);
  return e;
}

void Entity::apply_description_values(const protocol::ObjectDescriptionData& d) {
  header_a = d.header_a;
  header_b = d.header_b;
  set_header_c(d.header_c);
  set_header_d(d.header_d);
  physics_state = d.physics_state;
  set_physics_parent(d.physics_parent);
  // A description without a vector says nothing about it: keep what the entity knows.
  if (d.velocity) {
    set_velocity(*d.velocity);
  }
  if (d.acceleration) {
    set_acceleration(*d.acceleration);
  }
  if (d.omega) {
    set_omega(*d.omega);
  }
  description_flags = d.description_flags;
  object_sequences = d.sequences;
  if (d.header_flag) {
    set_header_flag(d.header_flag);
  }
  if (!d.movement_buffer) {
    motion_snapshot.reset();
    return;
  }
  // Read in place, into the block the entity already holds or a new one.
  EntityMotionSnapshot& snapshot =
      motion_snapshot ? (*motion_snapshot = EntityMotionSnapshot{}) : motion_snapshot.emplace();
  if (!EntityMotionSnapshot::read_object_description(d, snapshot)) {
    motion_snapshot.reset();
  }
}

}  // namespace sorrelwick::world::entity
