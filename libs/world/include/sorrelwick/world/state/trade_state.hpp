// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The open secure trade with another character, as the world keeps it next to its entities.

#include <vector>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::world::state {

struct TradeSideState {
  std::vector<common::Guid> items;  ///< in the order they were added
  common::Guid guid;                ///< the character on this side
  bool accepted = false;
  friend bool operator==(const TradeSideState&, const TradeSideState&) = default;
};

struct TradeState {
  TradeSideState self_side;
  TradeSideState partner_side;
  common::Guid partner_guid;
  common::Guid initiator_guid;

  /// True when either side lists `item`.
  [[nodiscard]] bool lists_item(common::Guid item) const noexcept;

  friend bool operator==(const TradeState&, const TradeState&) = default;
};

}  // namespace sorrelwick::world::state
