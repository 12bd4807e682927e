// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The item-type bit set of an object: the header value of its description, stored as the
/// `ItemType` integer property (and the kinds of object a `TargetType` accepts). Only the bits the
/// world tests have names; every other bit is kept as received.

#include <span>

#include "sorrelwick/common/bit_set.hpp"

namespace sorrelwick::common {

/// What kind of object something is (the value of `PropertyInt::ItemType`).
class ItemType : public BitSet32<ItemType> {
 public:
  using BitSet32::BitSet32;

  static const ItemType NONE;
  /// The bits of a weapon: an item with any of them (and without `UNRESOLVED`) is appraised as one.
  static const ItemType WEAPON;
  /// A creature (the player included): what combat can target.
  static const ItemType CREATURE;
  /// The placeholder for a type not known yet; it never matches a target type.
  static const ItemType UNRESOLVED;
  /// An item that is itself salvage.
  static const ItemType SALVAGE;

  /// The named values in their text-form order.
  [[nodiscard]] static std::span<const NamedBits> named_values() noexcept;
};

inline constexpr ItemType ItemType::NONE{0x00000000U};
inline constexpr ItemType ItemType::WEAPON{0x00008101U};
inline constexpr ItemType ItemType::CREATURE{0x00000010U};
inline constexpr ItemType ItemType::UNRESOLVED{0x01000000U};
inline constexpr ItemType ItemType::SALVAGE{0x40000000U};

}  // namespace sorrelwick::common
