// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Everything a front end shows about the local player after a player description: the player's
/// object, its statistics, spells, level and what it carries and wears.

#include <cstdint>
#include <utility>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/magic/enchantment.hpp"
#include "sorrelwick/world/player/derived_stats_data.hpp"
#include "sorrelwick/world/player/stat_records.hpp"

namespace sorrelwick::world::player {

struct PlayerInfoData {
  entity::Entity entity;                   ///< a copy of the player's object
  std::vector<AttributeRecord> attributes; ///< ascending by attribute id
  std::vector<VitalRecord> vitals;         ///< ascending by vital id
  std::vector<SkillRecord> skills;         ///< ascending by skill id
  std::vector<magic::Enchantment> enchantments;  ///< in arrival order
  std::vector<std::uint32_t> spell_ids;    ///< the spellbook, ascending
  LevelInfo level_info;
  Resistances resistances;
  std::int32_t armor = 0;  ///< enchanted armour, never below -400
  float vitae = 1.0F;
  std::vector<common::Guid> inventory;                          ///< ascending
  std::vector<std::pair<common::Guid, std::int32_t>> equipped;  ///< guid -> location, ascending by guid

  friend bool operator==(const PlayerInfoData&, const PlayerInfoData&) = default;
};

}  // namespace sorrelwick::world::player
