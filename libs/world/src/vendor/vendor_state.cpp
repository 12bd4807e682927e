// SPDX-License-Identifier: MIT
#include "sorrelwick/world/vendor/vendor_state.hpp"

#include <algorithm>

#include "sorrelwick/world/hydration/object_description_hydration.hpp"
#include "sorrelwick/world/identify/identify_response.hpp"

namespace sorrelwick::world::vendor {

namespace {
constexpr std::uint32_t kSupplySignBit = 0x00800000U;
constexpr std::uint32_t kSupplyCountBits = 0x007FFFFFU;
}  // namespace

// Reads the low 24 bits as a signed count and ignores the top byte. 0x00FFFFFF has bit 23 set and
// gives no value, meaning unlimited; 0x01000005 gives 5. A plain 0 stays a real count of 0, so
// callers must not treat it like the empty result.
std::optional<std::int32_t> decode_supply(std::uint32_t supply_word) noexcept {
  if ((supply_word & kSupplySignBit) != 0) {
    return std::nullopt;  // -1 (or any negative count): the vendor never runs out
  }
  return static_cast<std::int32_t>(supply_word & kSupplyCountBits);
}

CoreVendorItem CoreVendorItem::from_protocol(const protocol::VendorItemRecord& record) {
  CoreVendorItem item;
  item.guid = record.guid;
  item.second_value = record.second_value;
  hydration::hydrate_from_pwd(item.properties, record.description);
  item.supply = decode_supply(record.supply);
  return item;
}

bool CoreVendorItem::apply_identify_response(const protocol::IdentifyObjectResponseEventData& response) {
  return identify::apply_identify_response(*this, response);
}

// Builds a whole new state, keeping the payload's item order and any repeated guids.
VendorState VendorState::from_protocol(const protocol::ApproachVendorEventData& payload) {
  VendorState state;
  state.text = payload.text;
  state.terms = payload.terms;
  state.items.reserve(payload.items.size());
  for (const auto& record : payload.items) {
    state.items.push_back(CoreVendorItem::from_protocol(record));
  }
  return state;
}

// Gives the first match, or null. The pointer refers into `items`, so it must not be kept once
// that vector grows or the state is replaced.
CoreVendorItem* VendorState::find_item(common::Guid guid) noexcept {
  const auto it = std::find_if(items.begin(), items.end(), [&](const CoreVendorItem& i) { return i.guid == guid; });
  return it != items.end() ? &*it : nullptr;
}

const CoreVendorItem* VendorState::find_item(common::Guid guid) const noexcept {
  const auto it = std::find_if(items.begin(), items.end(), [&](const CoreVendorItem& i) { return i.guid == guid; });
  return it != items.end() ? &*it : nullptr;
}

}  // namespace sorrelwick::world::vendor
