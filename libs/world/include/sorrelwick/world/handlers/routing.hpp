// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The one entry point a host calls for every decoded server message.
///
/// `handle_message` applies the message to the world in four stages, stopping at the first that
/// consumes it: (1) direct player-state updates and pre-steps (stat updates with the derived-stat
/// report, the player's own create, position/vector/motion of the player with their sequence
/// gates, teleports, state changes, and the system notices among game events); (2) the movement
/// and property handlers; (3) object presence: creates, deletes, parenting and pickups; (4) the
/// chain of game-event handlers. Whenever a stage consumed the message, spell names that
/// producers left empty are filled in over the whole event list (earlier entries included).
///
/// Never fails; a message nothing consumes leaves world and list unchanged. The result says which
/// of the three happened (applied, ignored, dropped by a sequence gate). Events already in the
/// list stay where they are; new ones are appended in the order the changes happen.
///
/// Public because hosts that hold a `WorldState` of their own route through it: the replay
/// library's replayer, the benchmarks and the message fuzzer. The handlers it calls are private.

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/handlers/message_outcome.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers {

MessageOutcome handle_message(state::WorldState& world, const protocol::GameMessage& message,
                              events::WorldEvents& events);

/// Names every `SpellLearned` of `events` that has no name yet (those the catalogue does not
/// know stay unnamed). Harmless to repeat.
void resolve_spell_names(const state::WorldState& world, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers
