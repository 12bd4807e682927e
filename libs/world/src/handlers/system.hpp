// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The system game-event handler: the server's error, status and text notices, turned into world
/// events. Routing applies them before anything else a game event could mean.

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::system {

namespace ge = protocol::game_events;

/// Appends `ErrorNoticeReceived`. The error notice 1321 says the open trade went through: its
/// events (`handle_trade_complete`) follow.
void on_error_notice(state::WorldState& world, const ge::ErrorNotice& notice, events::WorldEvents& events);
/// Appends `ServerMessageReceived`.
void on_server_message(const ge::ServerMessage& message, events::WorldEvents& events);
/// Appends `StatusNoticeReceived`.
void on_status_notice(const ge::StatusNotice& notice, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::system
