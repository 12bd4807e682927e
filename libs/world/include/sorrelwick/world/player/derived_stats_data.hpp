// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The reports the player model hands to the host: the derived statistics (`DerivedStatsUpdated`)
/// and the level summary (`LevelInfoUpdated`).

#include <cstdint>
#include <vector>

#include "sorrelwick/world/player/stat_records.hpp"

namespace sorrelwick::world::player {

/// The player's eight resistances (damage taken multipliers), in this order.
struct Resistances {
  float slash = 0.0F;
  float pierce = 0.0F;
  float bludgeon = 0.0F;
  float fire = 0.0F;
  float cold = 0.0F;
  float acid = 0.0F;
  float electric = 0.0F;
  float nether = 0.0F;

  /// Field-by-field float comparison (so NaN is unequal to itself, and 0.0 equals -0.0).
  friend bool operator==(const Resistances&, const Resistances&) = default;
};

struct DerivedStatsData {
  std::vector<AttributeRecord> attributes;  ///< ascending by attribute id
  std::vector<VitalRecord> vitals;          ///< ascending by vital id
  std::vector<SkillRecord> skills;          ///< ascending by skill id
  Resistances resistances;
  std::int32_t armor = 0;  ///< enchanted armour, never below -400
  float vitae = 1.0F;      ///< product of the vitae penalties; 1.0 without any

  friend bool operator==(const DerivedStatsData&, const DerivedStatsData&) = default;
};

/// The derived statistics last reported; the next report is emitted only when it differs.
using LastSentStats = DerivedStatsData;

struct LevelInfo {
  std::uint64_t total_xp = 0;
  std::uint64_t unassigned_xp = 0;
  std::uint64_t property_int64_6 = 0;
  std::uint64_t next_level_total_xp = 0;
  std::uint64_t xp_into_level = 0;
  std::uint64_t xp_for_next_level = 0;
  std::uint32_t level = 0;
  std::uint32_t skill_credits = 0;

  friend bool operator==(const LevelInfo&, const LevelInfo&) = default;
};

}  // namespace sorrelwick::world::player
