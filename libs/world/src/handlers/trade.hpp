// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The secure-trade game events: opening, listing items, accepting, declining, resetting and
/// closing a trade (the trade operations of `WorldState` do the work).

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::trade {

/// Consumes `RegisterTrade`, `CloseTrade`, `AddToTrade`, `AcceptTrade`, `DeclineTrade`,
/// `TradeFailure`, `ClearTradeAcceptance`, `ResetTrade` and `ApproachVendor` (the vendor view)
/// and returns true; every other kind returns false and changes nothing. A decline or a failure only clears both acceptances.
bool handle_event(state::WorldState& world, const protocol::GameEventMessage& event, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::trade
