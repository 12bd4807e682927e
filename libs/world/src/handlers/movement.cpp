// SPDX-License-Identifier: MIT
// Position, vector and motion messages of every object.

#include "handlers/movement.hpp"

#include <cmath>
#include <iterator>
#include <optional>
#include <variant>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/quaternion.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
#include "state/sequence_rules.hpp"

namespace sorrelwick::world::handlers::movement {

namespace {

using common::Guid;
using state::PositionSyncKind;
using state::WorldState;
namespace msg = protocol::game_messages;
namespace seq = protocol::object_sequence;

// Below this magnitude the desired heading of a turn towards an object counts as not given, and
// the heading is worked out from the two objects' positions instead.
constexpr float kUsableHeadingThreshold = 1e-6F;

// The rotation that faces heading `h` (radians, clockwise from west). The detour through degrees,
// the single-precision constants and the order of the products are kept exactly: the result is
// compared bit for bit with rotations computed the same way elsewhere. The sign flip keeps w
// non-negative, so the same heading always gives the same quaternion.
common::Quaternion rotation_facing(float h) {
  const float yaw = 450.0F - h * 57.29578F;
  const float half = yaw * 0.017453292F * 0.5F;
  const float s = std::sin(half);
  const float c = std::cos(half);
  return common::Quaternion{std::fabs(c), 0.0F, 0.0F, c >= 0.0F ? s : -s};
}

bool on_update_position(WorldState& world, const msg::UpdatePosition& pack, events::WorldEvents& events) {
  if (!world.is_player(pack.guid)) {
    return world.apply_entity_position_pack(pack.guid, pack, events);
  }
  // Routing applies the player's own packs with their sequence gate; one that reaches this point
  // simply moves the player.
  events::append(events, world.set_player_position(pack.position));
  return true;
}

bool on_private_update_position(WorldState& world, const msg::PrivateUpdatePosition& update,
                                events::WorldEvents& events) {
  if (update.key != msg::kPositionKeyLocation) {
    // A remembered position (a lifestone tie, a house, ...), not where the player stands.
    world.player.positions.insert_or_assign(update.key, update.position);
    return true;
  }
  events::append(events, world.set_player_position(update.position));
  return true;
}

bool on_vector_update(WorldState& world, const msg::VectorUpdate& update, events::WorldEvents& events) {
  const Guid guid = update.guid;
  if (world.is_player(guid)) {
    events::append(events, world.set_player_vector(update.velocity, update.omega));
    return true;
  }
  entity::Entity* e = world.entities.get_mut(guid);
  if (e == nullptr) {
    return false;
  }
  // No ordering check for vectors: the latest one received wins, whatever its sequences.
  e->velocity = update.velocity;
  e->omega = update.omega;
  if (!guid.is_null()) {
    const auto id = spatial::SpatialBodyId::entity(guid);
    if (e->position.landblock_id == 0) {
      world.retire_runtime_bodies(guid);
    } else {
      world.scene.reconcile_authoritative_body(id, e->position, update.velocity, update.omega, /*forced=*/false,
                                               world.body_clock_now());
    }
    events.emplace_back(events::RuntimeBodyChanged{id});
  }
  events.emplace_back(events::EntityVectorUpdated{guid, update.velocity, update.omega});
  return true;
}

// Caches the motion summary of a stored object and hands it to the object's body; nothing is
// reported when the summary did not change.
void cache_motion_snapshot(WorldState& world, Guid guid, const std::optional<entity::EntityMotionSnapshot>& snapshot,
                           events::WorldEvents& events) {
  const entity::Entity* current = world.entities.get(guid);
  if (current == nullptr || current->motion_snapshot == snapshot) {
    return;
  }
  world.entities.get_mut(guid)->motion_snapshot = snapshot;
  if (!guid.is_null()) {
    const auto id = world.canonical_body_id(guid);
    if (world.ensure_runtime_body(id)) {
      if (spatial::SpatialBody* body = world.scene.body_mut(id)) {
        body->motion_state = snapshot;
        events.emplace_back(events::RuntimeBodyChanged{id});
      }
    }
  }
  events.emplace_back(events::EntityMotionUpdated{guid, snapshot ? events::share(*snapshot) : nullptr});
}

// The heading a turn asks for, or nothing when the motion is no turn or the heading cannot be
// known (a non-finite heading, a target the world does not hold or in another landblock).
std::optional<float> turn_heading(const WorldState& world, const protocol::MovementEventData& motion) {
  if (const auto* turn = std::get_if<protocol::TurnToObject>(&motion.movement)) {
    if (std::isfinite(turn->desired_heading) && std::fabs(turn->desired_heading) > kUsableHeadingThreshold) {
      return turn->desired_heading;
    }
    const entity::Entity* target = world.entities.get(turn->target);
    const entity::Entity* mover = world.entities.get(motion.guid);
    if (target == nullptr || mover == nullptr ||
        !common::same_landblock(mover->position.landblock_id, target->position.landblock_id)) {
      return std::nullopt;
    }
    return mover->position.coords.heading_to(target->position.coords);
  }
  if (const auto* turn = std::get_if<protocol::TurnToHeading>(&motion.movement)) {
    if (!std::isfinite(turn->params.desired_heading)) {
      return std::nullopt;
    }
    return turn->params.desired_heading;
  }
  return std::nullopt;
}

bool on_update_motion(WorldState& world, const msg::UpdateMotion& update, events::WorldEvents& events) {
  const protocol::MovementEventData& motion = update.movement;
  const Guid guid = motion.guid;
  const auto snapshot = entity::EntityMotionSnapshot::from_movement_event(motion);
  cache_motion_snapshot(world, guid, snapshot, events);
  if (snapshot && snapshot->motion_command() == protocol::InterpretedMotionCommand::DEAD) {
    world.update_health_fraction(guid, 0.0F, events);
  }

  const auto heading = turn_heading(world, motion);
  if (!heading) {
    return false;
  }
  entity::Entity* e = world.entities.get_mut(guid);
  if (e == nullptr) {
    return false;
  }
  e->position.rotation = rotation_facing(*heading);
  const common::WorldPosition pos = e->position;
  world.emit_entity_position_sync(guid, pos.landblock_id, pos, PositionSyncKind::routine(), events);
  return true;
}

bool on_autonomous_position(WorldState& world, const msg::AutonomousPosition& update, events::WorldEvents& events) {
  const Guid guid = update.guid;
  if (world.is_player(guid)) {
    events::append(events, world.apply_player_autonomous_position(update));
    return true;
  }
  const entity::Entity* current = world.entities.get(guid);
  if (current == nullptr) {
    return false;
  }
  const auto& stored = current->object_sequences;
  if (!state::position_accepted(update.teleport_sequence, update.force_position_sequence, stored[seq::TELEPORT],
                                stored[seq::FORCE_POSITION])) {
    world.emit_entity_position_sync(guid, current->position.landblock_id, update.position, PositionSyncKind::none(),
                                    events);
    return false;
  }
  entity::Entity* e = world.entities.get_mut(guid);
  const std::uint32_t old_cell = e->position.landblock_id;
  e->position = update.position;
  e->object_sequences[seq::INSTANCE] = update.instance_sequence;
  e->object_sequences[seq::SERVER_CONTROL] = update.server_control_sequence;
  e->object_sequences[seq::TELEPORT] = update.teleport_sequence;
  e->object_sequences[seq::FORCE_POSITION] = update.force_position_sequence;
  // Another client's own position, relayed: it overrides whatever we simulated for the object,
  // so it is always a forced reposition, even when no sequence advanced.
  world.emit_entity_position_sync(guid, old_cell, update.position,
                                  PositionSyncKind::forced(update.force_position_sequence), events);
  return true;
}

}  // namespace

bool handle_message(WorldState& world, const protocol::GameMessage& message, events::WorldEvents& events) {
  if (const auto* m = message.get_if<msg::UpdatePosition>()) {
    return on_update_position(world, *m, events);
  }
  if (const auto* m = message.get_if<msg::PrivateUpdatePosition>()) {
    return on_private_update_position(world, *m, events);
  }
  if (const auto* m = message.get_if<msg::PublicUpdatePosition>()) {
    return world.apply_public_position_update(m->object, m->key, m->position, events);
  }
  if (const auto* m = message.get_if<msg::VectorUpdate>()) {
    return on_vector_update(world, *m, events);
  }
  if (const auto* m = message.get_if<msg::UpdateMotion>()) {
    return on_update_motion(world, *m, events);
  }
  if (const auto* m = message.get_if<msg::AutonomousPosition>()) {
    return on_autonomous_position(world, *m, events);
  }
  return false;
}

}  // namespace sorrelwick::world::handlers::movement
