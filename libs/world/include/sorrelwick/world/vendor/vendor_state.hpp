// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The vendor the player is talking to: its stock and terms, as the world keeps them while the
/// player browses (`WorldState::vendor`). Built from the server's approach message; each item's
/// properties come from its public description and grow with identify responses and property
/// updates addressed to it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/identify.hpp"
#include "sorrelwick/protocol/vendor.hpp"
#include "sorrelwick/world/identify/appraisal_data.hpp"

namespace sorrelwick::world::vendor {

/// The stock count of a supply word: its low 24 bits as a signed count. A set bit 23 (a
/// negative count) means unlimited stock and gives nothing; bits 24..31 are not read.
[[nodiscard]] std::optional<std::int32_t> decode_supply(std::uint32_t supply_word) noexcept;

/// One item a vendor offers.
struct CoreVendorItem {
  common::Guid guid;
  std::uint32_t second_value = 0;  ///< copied unread from the item record
  /// Filled from the item's public description.
  common::WorldObjectProperties properties;
  /// Items in stock; absent when the stock is unlimited.
  std::optional<std::int32_t> supply;
  /// Identify results; empty until an identify response for the item arrives.
  identify::AppraisalData appraisal;

  [[nodiscard]] static CoreVendorItem from_protocol(const protocol::VendorItemRecord& record);

  /// Applies an identify response to the item as to a world entity; false (and no change) when
  /// the response reports failure.
  bool apply_identify_response(const protocol::IdentifyObjectResponseEventData& response);

  friend bool operator==(const CoreVendorItem&, const CoreVendorItem&) = default;
};

struct VendorState {
  std::string text;  ///< the vendor's text
  std::vector<CoreVendorItem> items;  ///< in the order of the message
  /// The vendor's numeric terms, copied unread in the order of the message.
  std::array<std::uint32_t, 6> terms{};

  [[nodiscard]] static VendorState from_protocol(const protocol::ApproachVendorEventData& payload);

  /// The first item with `guid`, or null.
  [[nodiscard]] CoreVendorItem* find_item(common::Guid guid) noexcept;
  [[nodiscard]] const CoreVendorItem* find_item(common::Guid guid) const noexcept;

  friend bool operator==(const VendorState&, const VendorState&) = default;
};

}  // namespace sorrelwick::world::vendor
