// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Predicting what salvaging a set of items yields: how many units of each material, packed into
/// bags of at most 100 units, and the average workmanship of each bag. A pure function of the
/// items and the player's skills.

#include <cstdint>
#include <span>
#include <vector>

#include "sorrelwick/common/item_type.hpp"

namespace sorrelwick::world::crafting {

/// Units a salvage bag holds at most.
inline constexpr std::uint32_t kSalvageBagCapacity = 100;
/// `ItemType` bit of an item that is itself salvage.
inline constexpr std::uint32_t kSalvageItemType = common::ItemType::SALVAGE.bits();

/// One item to salvage.
struct SalvageInput {
  std::uint32_t material = 0;    ///< the item's material type
  std::uint32_t item_type = 0;   ///< `ItemType`; `kSalvageItemType` marks salvage
  std::uint32_t stack_size = 0;  ///< counted as 1 when 0
  std::uint32_t units = 0;       ///< the units of a salvage input; unused for other items
  std::uint32_t workmanship = 0;
  std::uint32_t item_count = 0;  ///< items merged into this one; counted as 1 when 0
  friend bool operator==(const SalvageInput&, const SalvageInput&) = default;
};

/// The player's skills that decide the yield.
struct SalvageSkills {
  std::uint32_t salvaging = 0;
  /// The best trained tinkering skill (untrained ones do not count; the caller picks).
  std::uint32_t tinkering = 0;
  std::uint32_t augmentations = 0;  ///< salvage augmentations bought
  friend bool operator==(const SalvageSkills&, const SalvageSkills&) = default;
};

struct SalvageBag {
  double workmanship = 0.0;  ///< the average over the items that went in
  std::uint32_t units = 0;
  std::uint32_t material = 0;
  friend bool operator==(const SalvageBag&, const SalvageBag&) = default;
};

struct SalvagePreview {
  std::vector<SalvageBag> bags;  ///< in the order they were started
  std::size_t input_count = 0;
  friend bool operator==(const SalvagePreview&, const SalvagePreview&) = default;
};

/// The units one ordinary item yields, or the units of a salvage input.
[[nodiscard]] std::uint32_t salvage_amount(const SalvageInput& input, const SalvageSkills& skills) noexcept;

/// Salvages the inputs in order. Each input's units go into the first bag of its material that
/// has room, then into new bags; an ordinary item adds its whole stack's workmanship and size to
/// every bag it touches, while a salvage input that overflows a bag splits its items and
/// workmanship between the bags in proportion to the units each takes.
[[nodiscard]] SalvagePreview predict_salvage_preview(std::span<const SalvageInput> inputs,
                                                     const SalvageSkills& skills);

}  // namespace sorrelwick::world::crafting
