// SPDX-License-Identifier: MIT
// Position, vector and motion messages of every object.

#include "handlers/movement.hpp"

#include <cmath>
#include <iterator>
#include <optional>
#include <variant>

#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/quaternion.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
#include "state/engine_access.hpp"
#include "state/sequence_rules.hpp"

namespace sorrelwick::world::handlers::movement {

using common::Guid;
using state::PositionSyncKind;
using state::WorldState;
namespace msg = protocol::game_messages;
namespace seq = protocol::object_sequence;

namespace {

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

// The player's own motion takes the server's sequences first; a server-controlled motion that is
// not newer than the last one is stale. False when it was dropped.
bool take_player_motion_sequences(WorldState& world, const protocol::MovementEventData& movement,
                                  events::WorldEvents& events) {
  auto& me = state::EngineAccess::player(world);
  if (!movement.autonomous &&
      common::sequence_is_stale(movement.server_control_sequence, me.server_control_sequence)) {
    return false;
  }
  me.instance_sequence = movement.instance_sequence;
  me.server_control_sequence = movement.server_control_sequence;
  me.movement_sequence = movement.movement_sequence;
  if (movement.style != 0) {
    if (const auto stance = protocol::MotionStance::from_interpreted(movement.style)) {
      me.current_stance = *stance;
    }
  }
  if (!movement.autonomous) {
    events.emplace_back(events::SelfServerControlledMotion{events::share(movement)});
  }
  return true;
}

// The heading a turn asks for, or nothing when the motion is no turn or the heading cannot be
// known (a non-finite heading, a target the world does not hold or in another landblock).
std::optional<float> turn_heading(const WorldState& world, const protocol::MovementEventData& motion) {
  if (const auto* turn = std::get_if<protocol::TurnToObject>(&motion.movement)) {
    if (std::isfinite(turn->desired_heading) && std::fabs(turn->desired_heading) > kUsableHeadingThreshold) {
      return turn->desired_heading;
    }
    const entity::Entity* target = world.entities().get(turn->target);
    const entity::Entity* mover = world.entities().get(motion.guid);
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

}  // namespace

// A pack older than the last teleport or forced reposition the player took is stale and dropped
// whole.
MessageOutcome apply_player_position(WorldState& world, const msg::UpdatePosition& m, events::WorldEvents& events) {
  auto& me = state::EngineAccess::player(world);
  const std::uint16_t t = m.teleport_sequence;
  const std::uint16_t f = m.force_position_sequence;
  const bool is_stale = (t != me.teleport_sequence && common::sequence_is_stale(t, me.teleport_sequence)) ||
                        (t == me.teleport_sequence && f != me.force_position_sequence &&
                         common::sequence_is_stale(f, me.force_position_sequence));
  if (is_stale) {
    return MessageOutcome::Dropped;
  }
  me.update_position_from_server(m, events);
  events.emplace_back(events::SelfServerPositionAccepted{t, f});
  events::append(events, world.set_player_position(m.position));
  return MessageOutcome::Applied;
}

bool on_private_update_position(WorldState& world, const msg::PrivateUpdatePosition& update,
                                events::WorldEvents& events) {
  if (update.key != msg::kPositionKeyLocation) {
    // A remembered position (a lifestone tie, a house, ...), not where the player stands.
    state::EngineAccess::player(world).positions.insert_or_assign(update.key, update.position);
    return true;
  }
  events::append(events, world.set_player_position(update.position));
  return true;
}

bool on_vector_update(WorldState& world, const msg::VectorUpdate& update, events::WorldEvents& events) {
  const Guid guid = update.guid;
  if (world.is_player(guid)) {
    state::EngineAccess::player(world).instance_sequence = update.instance_sequence;
    events::append(events, world.set_player_vector(update.velocity, update.omega));
    return true;
  }
  return world.apply_entity_vector_update(update, events);
}

MessageOutcome on_update_motion(WorldState& world, const msg::UpdateMotion& update, events::WorldEvents& events) {
  const protocol::MovementEventData& motion = update.movement;
  const Guid guid = motion.guid;
  // The player's motion passes its sequence gate, then is cached and turned like anyone's.
  if (world.is_player(guid) && !take_player_motion_sequences(world, motion, events)) {
    return MessageOutcome::Dropped;
  }
  const auto snapshot = entity::EntityMotionSnapshot::from_movement_event(motion);
  world.cache_entity_motion_snapshot(guid, snapshot, events);
  if (snapshot && snapshot->motion_command() == protocol::InterpretedMotionCommand::DEAD) {
    world.update_health_fraction(guid, 0.0F, events);
  }

  const auto heading = turn_heading(world, motion);
  if (!heading) {
    return MessageOutcome::Ignored;
  }
  if (!world.turn_entity_to(guid, rotation_facing(*heading), events)) {
    return MessageOutcome::Ignored;
  }
  return MessageOutcome::Applied;
}

bool on_autonomous_position(WorldState& world, const msg::AutonomousPosition& update, events::WorldEvents& events) {
  const Guid guid = update.guid;
  if (world.is_player(guid)) {
    events::append(events, world.apply_player_autonomous_position(update));
    return true;
  }
  return world.apply_entity_autonomous_position(update, events);
}

void on_player_teleport(WorldState& world, const msg::PlayerTeleport& teleport, events::WorldEvents& events) {
  state::EngineAccess::player(world).teleport_sequence = teleport.teleport_sequence;
  events::append(events, world.suspend_runtime_bodies(events::RuntimeBodyResetCause::TeleportOrWorldReset));
  events.emplace_back(events::TeleportStarted{teleport.teleport_sequence});
}

}  // namespace sorrelwick::world::handlers::movement
