// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The movement message handler: applies the position, vector and motion messages of every object
/// (remote objects, and the player's messages that routing let through) to the world.

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::movement {

/// Applies `message` when it is one of `UpdatePosition`, `PrivateUpdatePosition`,
/// `PublicUpdatePosition`, `VectorUpdate`, `UpdateMotion` or `AutonomousPosition`, appending what
/// changed to `events`. Returns true when the message was consumed; every other kind, and a
/// message about an object the world does not hold, returns false. Stale remote positions are
/// declined without changing anything; vector updates carry no sequence check.
bool handle_message(state::WorldState& world, const protocol::GameMessage& message, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::movement
