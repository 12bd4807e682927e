// SPDX-License-Identifier: MIT
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"

#include <utility>

namespace sorrelwick::world::bootstrap {

// Builds the set of shared, read-only tables from data the caller already holds. `new_` takes the
// tables by value and moves each into its own `shared_ptr` to const, so a caller that moves its
// arguments in copies no table. `synthetic` takes the same path with built-in defaults.
WorldBootstrap WorldBootstrap::new_(dat::SkillTable skill_table, dat::SpellTable spell_table, dat::XpTable xp_table,
                                    dat::MotionKinematics motion_kinematics,
                                    content::SoulEmoteCatalog soul_emote_catalog) {
  WorldBootstrap b;
  b.skill_table = std::make_shared<const dat::SkillTable>(std::move(skill_table));
  b.spell_table = std::make_shared<const dat::SpellTable>(std::move(spell_table));
  b.xp_table = std::make_shared<const dat::XpTable>(std::move(xp_table));
  b.motion_kinematics = std::make_shared<const dat::MotionKinematics>(std::move(motion_kinematics));
  b.soul_emote_catalog = std::make_shared<const content::SoulEmoteCatalog>(std::move(soul_emote_catalog));
  return b;
}

WorldBootstrap WorldBootstrap::synthetic() {
  dat::SpellTable spells;
  // Only the id is set here: the spell table holds no loaded spells, while the others come from
  // their own default constructors.
  spells.id = dat::SpellTable::kId;
  return new_(dat::SkillTable::default_(), std::move(spells), dat::XpTable::default_(), dat::MotionKinematics::new_(),
              content::SoulEmoteCatalog::new_());
}

}  // namespace sorrelwick::world::bootstrap
