// SPDX-License-Identifier: MIT
#include "sorrelwick/world/player/derived_stats.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace sorrelwick::world::player {
namespace {

using common::PropertyFloat;
using common::PropertyInt;

TEST(SkillFormula, EverySkillHasOneAndNothingElseDoes) {
  // Ids 1 to 54 must each have a formula and 55 must have none, so adding a skill means moving
  // both bounds.
  for (std::uint32_t id = 1; id <= 54; ++id) {
    const auto formula = skill_formula(static_cast<common::SkillType>(id));
    // An assertion that ends the test, since the next line dereferences the formula.
    ASSERT_TRUE(formula.has_value()) << id;
    // The divisor is divided by, so a zero would make the skill value undefined.
    EXPECT_GT(formula->divisor, 0U) << id;
  }
  EXPECT_FALSE(skill_formula(static_cast<common::SkillType>(55)).has_value());
  // Spot checks of the single-attribute rows.
  EXPECT_EQ(skill_formula(common::SkillType::Bow),
            (SkillFormula{common::AttributeType::Coordination, std::nullopt, 2}));
  EXPECT_EQ(skill_formula(common::SkillType::MagicDefense),
            (SkillFormula{common::AttributeType::Focus, common::AttributeType::Self, 7}));
}

TEST(PlayerProperties, WithoutAnEntityEveryReadIsAbsent) {
  const PlayerProperties none;
  EXPECT_FALSE(none.get_int(PropertyInt::Level));
  EXPECT_FALSE(none.get_float(PropertyFloat::ResistFire));
  const LevelInfo info = get_level_info(none, dat::XpTable::default_());
  EXPECT_EQ(info, LevelInfo{});
}

TEST(LevelInfo, LevelsOutsideTheListAndExperienceBelowTheLevel) {
  dat::XpTable xp;
  // Indexed by level: level 2 starts at 1000 and level 3 at 2500.
  xp.character_level_xp_list = {0, 0, 1000, 2500};
  common::WorldObjectProperties props;
  // Made once and used throughout; it refers to props, so the later edits of the level are seen
  // through it.
  const PlayerProperties reader(&props);

  props.ints().insert_or_assign(PropertyInt::Level, 2);
  props.int64s().insert_or_assign(*common::from_repr<common::PropertyInt64>(1), 400);  // below level 2's 1000
  LevelInfo info = get_level_info(reader, xp);
  // 400 - 1000 would wrap in unsigned arithmetic; the result stops at 0 instead.
  EXPECT_EQ(info.xp_into_level, 0U);
  // The width of the level, 2500 - 1000 = 1500, and not the distance from the 400 held, which
  // would be 2100.
  EXPECT_EQ(info.xp_for_next_level, 1500U);

  // Past the list: nothing to go and no current level total.
  props.ints().insert_or_assign(PropertyInt::Level, 9);
  info = get_level_info(reader, xp);
  EXPECT_EQ(info.next_level_total_xp, 0U);
  // Level 9 has no entry in the four-element list, so its starting total counts as 0 and all 400
  // points are into the level.
  EXPECT_EQ(info.xp_into_level, 400U);
  EXPECT_EQ(info.xp_for_next_level, 0U);

  // A negative level reads as a huge one and lands past the list too (no wrap to list[0]).
  props.ints().insert_or_assign(PropertyInt::Level, -1);
  info = get_level_info(reader, xp);
  EXPECT_EQ(info.level, 0xFFFFFFFFU);
  EXPECT_EQ(info.next_level_total_xp, 0U);
}

TEST(PlayerResistance, ReadsBaseAndTheMatchingAugmentation) {
  PlayerState p;
  common::WorldObjectProperties props;
  props.floats().insert_or_assign(PropertyFloat::ResistFire, 0.5);
  props.ints().insert_or_assign(PropertyInt::AugmentationResistanceFire, 2);
  props.ints().insert_or_assign(PropertyInt::AugmentationResistanceFrost, 5);
  const PlayerProperties reader(&props);
  // Two augmentations give the factor 0.8, so each takes off 0.1; the five below give 0.5.
  EXPECT_FLOAT_EQ(player_resistance_current(p, reader, PropertyFloat::ResistFire), 0.5F * (1.0F * 0.8F));
  // The Frost augmentation is the one that pairs with ResistCold. No ResistCold value is stored,
  // so the base reads as 1.
  EXPECT_FLOAT_EQ(player_resistance_current(p, reader, PropertyFloat::ResistCold), 1.0F * (1.0F * 0.5F));
  // Keys without an augmentation property use none.
  EXPECT_FLOAT_EQ(player_resistance_current(p, reader, PropertyFloat::ResistHealthBoost), 1.0F);
}

}  // namespace
}  // namespace sorrelwick::world::player
