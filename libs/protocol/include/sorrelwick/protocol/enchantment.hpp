// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The enchantment records the server sends (in the player description and in magic game events) and
/// the (spell, layer) names that remove them. Nothing here interprets a record: the player model keeps
/// them as they arrive, and the world's magic code decides which count and what they do to a statistic.

#include <cstdint>
#include <optional>
#include <vector>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::protocol {

/// One active enchantment as the server describes it. The player model keeps these records as
/// they arrive; (`spell_id`, `layer`) identifies one in a list.
struct Enchantment {
  std::uint16_t spell_id = 0;
  std::uint16_t layer = 0;
  std::uint16_t spell_category = 0;  ///< only one enchantment per category takes effect
  std::uint32_t power_level = 0;     ///< chooses within a category
  double start_time = 0.0;           ///< later wins ties
  double duration = 0.0;
  common::Guid caster;
  float degrade_modifier = 0.0F;
  float degrade_limit = 0.0F;
  double last_time_degraded = 0.0;
  std::uint32_t stat_mod_type = 0;  ///< what is modified and how (bit set)
  std::uint32_t stat_mod_key = 0;   ///< which statistic of that kind
  float stat_mod_value = 0.0F;      ///< factor (multiplicative) or amount (additive)
  std::optional<std::uint32_t> set_id;  ///< present for effects of an item set

  friend bool operator==(const Enchantment&, const Enchantment&) = default;
};

/// Names one enchantment of a list: spell and layer.
struct EnchantmentLayer {
  std::uint16_t spell_id = 0;
  std::uint16_t layer = 0;

  friend bool operator==(const EnchantmentLayer&, const EnchantmentLayer&) = default;
};

/// Payload of `MagicUpdateMultipleEnchantments`.
struct MagicUpdateMultipleEnchantmentsEventData {
  std::vector<Enchantment> enchantments;

  friend bool operator==(const MagicUpdateMultipleEnchantmentsEventData&,
                         const MagicUpdateMultipleEnchantmentsEventData&) = default;
};

/// Payload of `MagicRemoveMultipleEnchantments` and `MagicDispelMultipleEnchantments`.
struct MagicDispelMultipleEnchantmentsEventData {
  std::vector<EnchantmentLayer> enchantments;

  friend bool operator==(const MagicDispelMultipleEnchantmentsEventData&,
                         const MagicDispelMultipleEnchantmentsEventData&) = default;
};

}  // namespace sorrelwick::protocol
