// SPDX-License-Identifier: MIT
// The secure-trade game events.

#include "handlers/trade.hpp"

#include <type_traits>
#include <variant>

namespace sorrelwick::world::handlers::trade {

namespace ge = protocol::game_events;

// Applies a trade or vendor game event by visiting its variant with one generic lambda, in which
// each known kind leads to a single `WorldState` operation that also receives the event list.
// Because the branches are `if constexpr`, each instantiation keeps just its own one, so a branch
// can read members that other kinds lack.
bool handle_event(state::WorldState& world, const protocol::GameEventMessage& event, events::WorldEvents& events) {
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        // `e` is a const reference, so without `decay_t` no comparison would match and each event
        // would end in the last branch.
        if constexpr (std::is_same_v<E, ge::RegisterTrade>) {
          world.register_trade(e.initiator, e.partner, events);
          return true;
        } else if constexpr (std::is_same_v<E, ge::CloseTrade>) {
          world.close_trade(events);
          return true;
        } else if constexpr (std::is_same_v<E, ge::AddToTrade>) {
          world.add_trade_item(e.side, e.item, events);
          return true;
        } else if constexpr (std::is_same_v<E, ge::AcceptTrade>) {
          world.accept_trade(e.guid, events);
          return true;
        } else if constexpr (std::is_same_v<E, ge::DeclineTrade> || std::is_same_v<E, ge::TradeFailure> ||
                             std::is_same_v<E, ge::ClearTradeAcceptance>) {
          // Whoever declined or whatever failed, both sides must accept again.
          world.clear_trade_acceptance(events);
          return true;
        } else if constexpr (std::is_same_v<E, ge::ResetTrade>) {
          world.reset_trade(events);
          return true;
        } else if constexpr (std::is_same_v<E, ge::ApproachVendor>) {
          world.set_vendor_state(e.data, events);
          return true;
        } else {
          // A kind newly added to the variant still compiles and lands here.
          return false;
        }
      },
      event.event);
}

}  // namespace sorrelwick::world::handlers::trade
