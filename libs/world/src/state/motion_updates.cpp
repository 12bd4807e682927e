// SPDX-License-Identifier: MIT
// The motion, vector, turn and relayed-position updates of objects other than the player: each
// writes the stored object and its body together.

#include <optional>

#include "sorrelwick/world/state/world_state.hpp"
#include "state/sequence_rules.hpp"

namespace sorrelwick::world::state {

using common::Guid;
namespace msg = protocol::game_messages;
namespace seq = protocol::object_sequence;

// Writes the snapshot to the stored object and copies it onto the runtime body, so both hold the
// same motion. An unknown guid or a snapshot equal to the stored one changes nothing and sends no
// event, so a repeated message costs only the comparison.
void WorldState::cache_entity_motion_snapshot(Guid guid, const std::optional<entity::EntityMotionSnapshot>& snapshot,
                                              events::WorldEvents& events) {
  entity::Entity* current = entities_.get_mut_motion(guid);
  if (current == nullptr || current->motion_snapshot == snapshot) {
    return;
  }
  current->motion_snapshot = snapshot;
  if (!guid.is_null()) {
    const auto id = canonical_body_id(guid);
    // With no body yet and a landblock of 0 this returns false. The record then keeps the snapshot
    // and only EntityMotionUpdated goes out.
    if (ensure_runtime_body(id)) {
      if (spatial::SpatialBody* body = scene_.body_mut(id)) {
        body->motion_state = snapshot;
        events.emplace_back(events::RuntimeBodyChanged{id});
      }
    }
  }
  // An empty snapshot is a real change, sent as a null pointer, so receivers must test the pointer
  // before reading it.
  events.emplace_back(events::EntityMotionUpdated{guid, snapshot ? events::share(*snapshot) : nullptr});
}

bool WorldState::apply_entity_vector_update(const msg::VectorUpdate& update, events::WorldEvents& events) {
  const Guid guid = update.guid;
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr) {
    return false;
  }
  // No ordering check for vectors: the latest one received wins, whatever its sequences.
  e->set_velocity(update.velocity);
  e->set_omega(update.omega);
  if (!guid.is_null()) {
    const auto id = spatial::SpatialBodyId::entity(guid);
    // Landblock 0 means the object has no place in the world. Its vectors are still stored on the
    // record, but it may not keep a body.
    if (e->position.landblock_id == 0) {
      retire_runtime_bodies(guid);
    } else {
      scene_.reconcile_authoritative_body(id, e->position, update.velocity, update.omega, /*forced=*/false,
                                          body_clock_now());
    }
    events.emplace_back(events::RuntimeBodyChanged{id});
  }
  events.emplace_back(events::EntityVectorUpdated{guid, update.velocity, update.omega});
  return true;
}

// Changes the heading only. The cell passed as the previous one is the current one, and the
// routine kind makes the sync announce EntityMoved rather than ForcedReposition.
bool WorldState::turn_entity_to(Guid guid, const common::Quaternion& rotation, events::WorldEvents& events) {
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr) {
    return false;
  }
  e->position.rotation = rotation;
  const common::WorldPosition pos = e->position;
  emit_entity_position_sync(guid, pos.landblock_id, pos, e->velocity(), e->omega(), PositionSyncKind::routine(),
                            events);
  return true;
}

bool WorldState::apply_entity_autonomous_position(const msg::AutonomousPosition& update, events::WorldEvents& events) {
  const Guid guid = update.guid;
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr) {
    return false;
  }
  // A reference into the record, not a copy, so the check has to run before the sequence writes
  // below replace the values it compares with.
  const auto& stored = e->object_sequences;
  if (!position_accepted(update.teleport_sequence, update.force_position_sequence, stored[seq::TELEPORT],
                         stored[seq::FORCE_POSITION])) {
    // With kind none the sync returns at once, so a stale update leaves the record, scene, body
    // and events untouched.
    emit_entity_position_sync(guid, e->position.landblock_id, update.position, PositionSyncKind::none(), events);
    return false;
  }
  // Read before the position is overwritten, because the scene is told both the cell the object
  // leaves and the one it enters.
  const std::uint32_t old_cell = e->position.landblock_id;
  e->position = update.position;
  e->object_sequences[seq::INSTANCE] = update.instance_sequence;
  e->object_sequences[seq::SERVER_CONTROL] = update.server_control_sequence;
  e->object_sequences[seq::TELEPORT] = update.teleport_sequence;
  e->object_sequences[seq::FORCE_POSITION] = update.force_position_sequence;
  // Another client's own position, relayed: it overrides whatever we simulated for the object,
  // so it is always a forced reposition, even when no sequence advanced.
  emit_entity_position_sync(guid, old_cell, update.position, e->velocity(), e->omega(),
                            PositionSyncKind::forced(update.force_position_sequence), events);
  return true;
}

}  // namespace sorrelwick::world::state
