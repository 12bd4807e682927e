// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The read-only reference tables a world is built from. Every member is its own shared handle, so
/// any number of worlds (and the host) hold one copy of each table; nobody mutates them after
/// construction.

#include <memory>

#include "sorrelwick/content/soul_emote_catalog.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"

namespace sorrelwick::world::bootstrap {

struct WorldBootstrap {
  std::shared_ptr<const dat::SkillTable> skill_table;
  std::shared_ptr<const dat::SpellTable> spell_table;
  std::shared_ptr<const dat::XpTable> xp_table;
  std::shared_ptr<const dat::MotionKinematics> motion_kinematics;
  std::shared_ptr<const content::SoulEmoteCatalog> soul_emote_catalog;

  /// Wraps each table in its own shared handle, in field order.
  [[nodiscard]] static WorldBootstrap new_(dat::SkillTable skill_table, dat::SpellTable spell_table,
                                           dat::XpTable xp_table, dat::MotionKinematics motion_kinematics,
                                           content::SoulEmoteCatalog soul_emote_catalog);

  /// The tables of a world that runs without data files: the default skill table, an empty spell
  /// table (id 0x0E00000E), the default experience table, empty motion kinematics and an empty
  /// emote catalogue. Every lookup into them is "not found".
  [[nodiscard]] static WorldBootstrap synthetic();
};

}  // namespace sorrelwick::world::bootstrap
