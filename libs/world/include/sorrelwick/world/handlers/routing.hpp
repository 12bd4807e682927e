// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The one entry point a host calls for every decoded server message.
///
/// `handle_message` applies the message to the world: the player-specific steps first (stat
/// updates with the derived-stat report, the player's own create, position, vector and motion of
/// the player with their sequence gates, teleports, state changes), then the movement and property
/// handlers, then object presence (creates, deletes, parenting and pickups), and last the game
/// events (system notices, then the player's, fellowship, trade and inventory events). Each kind
/// has one function in its feature's handler file; `route_message` is the one place that calls
/// them, except that `handle_message` calls the position and motion handlers itself (the most
/// frequent kinds; the same functions, so the same events). Whenever the message was applied,
/// spell names that producers left empty are filled in over the whole event list (earlier
/// entries included).
///
/// Never fails; a message nothing consumes leaves world and list unchanged. The result says which
/// of the three happened (applied, ignored, dropped by a sequence gate). Events already in the
/// list stay where they are; new ones are appended in the order the changes happen.
///
/// Public because hosts that hold a `WorldState` of their own route through it: the replay
/// library's replayer, the benchmarks and the message fuzzer. The handlers it calls are private.

#include <cstddef>
#include <utility>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/handlers/message_outcome.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers {

/// Routes the message, then fills in spell names. A host that keeps one list across calls pays
/// only for what each call appends: the world remembers how far it has named the list (see
/// `state::SpellNameMark`) and walks it from its first element again only when the list is not
/// exactly as the world left it (another list, or events added, dropped or moved since; an empty
/// list has nothing to name). Only a message that can learn a spell appends anything to name.
/// Rewriting an already named event in place behind the world's back is not noticed.
MessageOutcome handle_message(state::WorldState& world, const protocol::GameMessage& message,
                              events::WorldEvents& events);

/// Applies the message without filling in spell names.
MessageOutcome route_message(state::WorldState& world, const protocol::GameMessage& message,
                             events::WorldEvents& events);

/// Names every `SpellLearned` of `events` from index `from` on that has no name yet (those the
/// catalogue does not know stay unnamed). Harmless to repeat.
void resolve_spell_names(const state::WorldState& world, events::WorldEvents& events, std::size_t from = 0);

/// Whether `events` is exactly as the last message (or `keep_spell_name_mark`) left it.
[[nodiscard]] bool spell_name_mark_is_current(const state::WorldState& world, const events::WorldEvents& events);
/// Records `events` as seen in full. Only for a list whose mark was current before events that
/// are never `SpellLearned` (ticks, steps) were appended to it.
void keep_spell_name_mark(state::WorldState& world, const events::WorldEvents& events);

/// Runs `append`, which adds events to `events` but never a `SpellLearned` (a tick, a step): a
/// list whose spell names were all filled in stays recorded as such.
template <class Append>
void append_learning_no_spell(state::WorldState& world, events::WorldEvents& events, Append&& append) {
  const bool named = spell_name_mark_is_current(world, events);
  std::forward<Append>(append)();
  if (named) keep_spell_name_mark(world, events);
}

}  // namespace sorrelwick::world::handlers
