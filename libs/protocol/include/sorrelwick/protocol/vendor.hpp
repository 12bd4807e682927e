// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The payload of a vendor's opening game event: the vendor, its terms and the items on offer, each
/// with the same public description an object creation carries. A plain value as a decoder builds it;
/// the world turns it into its vendor state, where the supply word becomes a count or "unlimited".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/object_description.hpp"

namespace sorrelwick::protocol {

/// One item a vendor offers.
struct VendorItemRecord {
  common::Guid guid;
  std::uint32_t second_value = 0;  ///< copied unread
  PublicDescription description;
  /// A 24-bit signed count in bits 0..23: bit 23 set means unlimited stock.
  std::uint32_t supply = 0;

  friend bool operator==(const VendorItemRecord&, const VendorItemRecord&) = default;
};

/// Payload of `ApproachVendor`.
struct ApproachVendorEventData {
  common::Guid vendor;
  std::string text;
  /// The vendor's numeric terms, in the order of the message.
  std::array<std::uint32_t, 6> terms{};
  std::vector<VendorItemRecord> items;

  friend bool operator==(const ApproachVendorEventData&, const ApproachVendorEventData&) = default;
};

}  // namespace sorrelwick::protocol
