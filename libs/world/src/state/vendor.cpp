// SPDX-License-Identifier: MIT
// The vendor side state.

#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::state {

void WorldState::set_vendor_state(const protocol::ApproachVendorEventData& payload, events::WorldEvents& events) {
  vendor_ = vendor::VendorState::from_protocol(payload);
  events.emplace_back(events::VendorStateUpdated{events::share(*vendor_)});
}

}  // namespace sorrelwick::world::state
