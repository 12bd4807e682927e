// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The system game-event handler: the server's error, status and text notices, turned into world
/// events. Routing offers it every game event before the other game-event handlers.

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::system {

/// Appends `ErrorNoticeReceived`, `ServerMessageReceived` or `StatusNoticeReceived` for the
/// three notice kinds and returns true; every other kind returns false and changes nothing. The
/// error notice 1321 says the open trade went through: its events (`handle_trade_complete`)
/// follow `ErrorNoticeReceived`.
bool handle_event(state::WorldState& world, const protocol::GameEventMessage& event, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::system
