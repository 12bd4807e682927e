// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The player's attribute, vital and skill records: the raw inputs as last received from the
/// server next to the values derived from them. Events carry copies of these records.

#include <cstdint>
#include <optional>

#include "sorrelwick/common/stats.hpp"

namespace sorrelwick::world::player {

struct AttributeRecord {
  std::optional<std::uint32_t> next_level_xp;  ///< cumulative experience of the next rank
  common::AttributeType attribute = common::AttributeType::Strength;
  std::uint32_t ranks = 0;
  std::uint32_t start = 0;
  std::uint32_t xp_spent = 0;
  std::uint32_t base = 0;     ///< ranks + start
  std::uint32_t current = 0;  ///< under the active enchantments

  friend bool operator==(const AttributeRecord&, const AttributeRecord&) = default;
};

struct VitalRecord {
  std::optional<std::uint32_t> next_level_xp;
  common::VitalType vital = common::VitalType::Health;
  std::uint32_t ranks = 0;
  std::uint32_t start = 0;
  std::uint32_t xp_spent = 0;
  std::uint32_t base_max = 0;     ///< maximum from ranks, start and base attributes
  std::uint32_t current_max = 0;  ///< maximum under the current attributes and enchantments
  std::uint32_t current = 0;      ///< the vital's present value

  friend bool operator==(const VitalRecord&, const VitalRecord&) = default;
};

/// Skill training as the server numbers it; 0 stands for anything the server sent that is not
/// one of the three.
inline constexpr std::uint32_t kTrainingSpecialized = 3;

struct SkillRecord {
  std::optional<std::uint32_t> next_level_xp;
  std::uint32_t training = 0;  ///< 0 (none valid), 1, 2 or 3 (specialised)
  common::SkillType skill = common::SkillType::Axe;
  std::uint32_t ranks = 0;
  std::uint32_t start = 0;
  std::uint32_t xp_spent = 0;
  std::uint32_t base = 0;     ///< from base attributes
  std::uint32_t current = 0;  ///< from current attributes and enchantments
  std::uint32_t trained_cost = 0;
  std::uint32_t specialized_cost = 0;

  friend bool operator==(const SkillRecord&, const SkillRecord&) = default;
};

/// Raw ranks and starting value of a vital or skill, as last received.
struct RankInputs {
  std::uint32_t ranks = 0;
  std::uint32_t start = 0;

  friend bool operator==(const RankInputs&, const RankInputs&) = default;
};

}  // namespace sorrelwick::world::player
