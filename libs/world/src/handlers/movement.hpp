// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The movement messages: position, vector and motion of every object, the player's own with
/// their sequence gates, and the player's teleports. Routing calls one function per message kind.

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/handlers/message_outcome.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::movement {

namespace msg = protocol::game_messages;

/// The player's own position pack: passes the teleport / force-position gate (Dropped when
/// stale), then the player takes its sequences and moves (`SelfServerPositionAccepted` between the
/// two). Out of line: every other object's pack passes by it.
[[gnu::noinline]] MessageOutcome apply_player_position(state::WorldState& world, const msg::UpdatePosition& pack,
                                                       events::WorldEvents& events);

/// The player's own pack goes to `apply_player_position`. Any other object's pack is applied when
/// it is stored and not stale, else Ignored. Inline: the most frequent message of a stream, and
/// routing calls it straight.
inline MessageOutcome on_update_position(state::WorldState& world, const msg::UpdatePosition& pack,
                                         events::WorldEvents& events) {
  if (world.is_player(pack.guid)) {
    return apply_player_position(world, pack, events);
  }
  return applied_if(world.apply_entity_position_pack(pack.guid, pack, events));
}

/// The location key moves the player; any other key only remembers the position. Always consumed.
bool on_private_update_position(state::WorldState& world, const msg::PrivateUpdatePosition& update,
                                events::WorldEvents& events);

/// The player's vector (with its instance sequence) or a stored object's, without any sequence
/// check. False for an object the world does not hold.
bool on_vector_update(state::WorldState& world, const msg::VectorUpdate& update, events::WorldEvents& events);

/// The player's motion first passes its server-control gate (Dropped when stale) and takes its
/// sequences and stance. Then, for every object: the motion summary is cached, a dead creature's
/// health drops to zero, and a turn faces its heading. Applied only when a turn was applied;
/// otherwise Ignored, even when the summary changed.
MessageOutcome on_update_motion(state::WorldState& world, const msg::UpdateMotion& update,
                                events::WorldEvents& events);

/// The player's own autonomous position, or a relayed one of another object (a forced reposition
/// when accepted). False for an object the world does not hold and for a stale update.
bool on_autonomous_position(state::WorldState& world, const msg::AutonomousPosition& update,
                            events::WorldEvents& events);

/// Takes the teleport sequence, suspends the runtime bodies and reports `TeleportStarted`.
void on_player_teleport(state::WorldState& world, const msg::PlayerTeleport& teleport, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::movement
