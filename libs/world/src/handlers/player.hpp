// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The player's game events: the player description's player-state half, inventory membership,
/// enchantments, the spellbook and health.

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::player {

/// True when the event was consumed. A player description and the three inventory kinds are
/// never consumed here: routing applies the description's world half and the inventory handler
/// still sees the moves. Enchantment events are consumed only when they concern the player.
bool handle_event(state::WorldState& world, const protocol::GameEventMessage& message, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::player
