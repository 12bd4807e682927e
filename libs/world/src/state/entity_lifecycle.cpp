// SPDX-License-Identifier: MIT
#include "sorrelwick/world/state/entity_lifecycle.hpp"

#include <algorithm>

#include "sorrelwick/world/state/trade_state.hpp"

namespace sorrelwick::world::state {

// Null means nothing is recorded for the guid; looking does not create an entry.
const EntityLifecycleState* EntityLifecycleStore::get(common::Guid guid) const {
  const auto it = entries_.find(guid);
  return it != entries_.end() ? &it->second : nullptr;
}

// Creates a default entry when there is none, so callers that clear fields follow up with
// compact().
EntityLifecycleState& EntityLifecycleStore::get_or_default_for_update(common::Guid guid) { return entries_[guid]; }

// May erase the entry, so references obtained earlier for this guid must not be used afterwards.
void EntityLifecycleStore::compact(common::Guid guid) {
  const auto it = entries_.find(guid);
  if (it != entries_.end() && it->second.is_empty()) {
    entries_.erase(it);
  }
}

void EntityLifecycleStore::remove(common::Guid guid) { entries_.erase(guid); }

// Either side of the trade counts.
bool TradeState::lists_item(common::Guid item) const noexcept {
  return std::find(self_side.items.begin(), self_side.items.end(), item) != self_side.items.end() ||
         std::find(partner_side.items.begin(), partner_side.items.end(), item) != partner_side.items.end();
}

}  // namespace sorrelwick::world::state
