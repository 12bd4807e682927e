// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The fellowship game events: full updates, single member updates, departures, dismissals and
/// the disband. Every change appends a `FellowshipActivity` where a front end would announce
/// something, then `FellowshipStateUpdated` with a copy of the fellowship (null once the player
/// has none).

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::fellowship {

/// The fellowship as the server lists it; the player joining it is announced.
void on_full_update(state::WorldState& world, const protocol::FellowshipFullUpdateEventData& data,
                    events::WorldEvents& events);
/// The fellowship is gone.
void on_disband(state::WorldState& world, events::WorldEvents& events);
/// One member added or updated (a fellowship of that member alone when none was known yet).
void on_update_fellow(state::WorldState& world, const protocol::FellowshipMemberRecord& record,
                      events::WorldEvents& events);

/// `member` left the fellowship (`dismissed`: was dismissed). The member is removed; a departing
/// leader hands over to the lowest remaining guid. When the member is the player, or no member
/// remains, the fellowship is gone. Appends the activity (the player's own, or the member's with
/// its name, or "0x" and its guid in eight upper-case hex digits when it was not listed), then
/// the fellowship state.
void apply_member_departure(state::WorldState& world, common::Guid member, bool dismissed,
                            events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::fellowship
