// SPDX-License-Identifier: MIT
// The open secure trade and the liveness of the items it shows.

#include <vector>

#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::state {

using common::Guid;

void WorldState::emit_trade_state(events::WorldEvents& events) const {
  events.emplace_back(events::TradeStateUpdated{trade_ ? events::share(*trade_) : nullptr});
}

// Lifts the trade-preview mark of every listed item. An item that nothing else keeps becomes
// eligible for the very next sweep: it was only ever stored because the trade window showed it.
void WorldState::release_trade_items() {
  for (const Guid guid : current_trade_item_guids()) {
    if (entity_lifecycle_.get(guid) != nullptr) {
      entity_lifecycle_.get_or_default_for_update(guid).trade_preview = false;
      entity_lifecycle_.compact(guid);
    }
    mark_entity_immediately_eligible_for_pruning_if_unretained(guid);
  }
}

void WorldState::register_trade(Guid initiator, Guid second, events::WorldEvents& events) {
  // The new trade starts with empty sides, so nothing of the old one is on show any more. Without
  // this release a replaced trade's preview-only items would keep their marks, and with them
  // their place in the store, for good.
  release_trade_items();
  const Guid partner = initiator != player_.guid ? initiator : second;
  trade_ = TradeState{
      TradeSideState{{}, player_.guid, false},
      TradeSideState{{}, partner, false},
      partner,
      initiator,
  };
  emit_trade_state(events);
}

void WorldState::add_trade_item(std::uint32_t side, Guid item, events::WorldEvents& events) {
  if (trade_) {
    (side == 1 ? trade_->self_side : trade_->partner_side).items.push_back(item);
    trade_->self_side.accepted = false;
    trade_->partner_side.accepted = false;
    emit_trade_state(events);
  }
  // Judged without the mark itself, so an item listed twice keeps it. An item the world does not
  // hold yet is marked too: its description usually follows, and the create keeps the mark while
  // the trade lists the item.
  auto snapshot = retention_snapshot(item, world_now_secs());
  if (snapshot) {
    snapshot->trade_preview = false;
  }
  if (!snapshot || !snapshot->retained()) {
    entity_lifecycle_.get_or_default_for_update(item).trade_preview = true;
  }
}

void WorldState::accept_trade(Guid guid, events::WorldEvents& events) {
  if (!trade_) {
    return;
  }
  (guid == player_.guid ? trade_->self_side : trade_->partner_side).accepted = true;
  emit_trade_state(events);
}

void WorldState::clear_trade_acceptance(events::WorldEvents& events) {
  if (!trade_) {
    return;
  }
  trade_->self_side.accepted = false;
  trade_->partner_side.accepted = false;
  emit_trade_state(events);
}

void WorldState::reset_trade(events::WorldEvents& events) {
  release_trade_items();
  if (!trade_) {
    return;
  }
  trade_->self_side.items.clear();
  trade_->partner_side.items.clear();
  trade_->self_side.accepted = false;
  trade_->partner_side.accepted = false;
  emit_trade_state(events);
}

void WorldState::handle_trade_complete(events::WorldEvents& events) { reset_trade(events); }

void WorldState::close_trade(events::WorldEvents& events) {
  release_trade_items();
  trade_.reset();
  emit_trade_state(events);
}

}  // namespace sorrelwick::world::state
