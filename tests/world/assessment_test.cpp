// SPDX-License-Identifier: MIT
#include "sorrelwick/world/assessment/assessment.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace sorrelwick::world::assessment {
namespace {

using common::PropertyFloat;
using common::PropertyInt;
using K = WieldRequirementKind;

// Builds items from a few properties and checks what Assessment::from_entity derives from them:
// wield requirements from a kind, a key and an amount, and bonuses from a float modifier. Both
// checks run from tables with a new entity per row, so no row sees another's properties. In a
// requirement row, nullopt for the kind or key leaves that property unset, and nullopt as the
// expected value means that no requirement comes out. The last test needs no entity and asks for
// effect names and texts directly.
struct RequirementCase {
  const char* name;
  std::optional<std::int32_t> kind;
  std::optional<std::int32_t> key;
  std::int32_t amount;
  std::optional<WieldRequirement> expected;
};

// One triple at a time, through every kind's condition and what it stores.
TEST(Assessment, WieldRequirementOfEachKind) {
  // Most limits are tried on both sides, as skills 54 and 55 or attributes 6 and 7. What is stored
  // varies by kind: training puts the key 10 in twice and the amount 3 last, while a bool property
  // turns the amount 5 into a last value of 1. A kind outside the known ones is read as a skill if
  // its key is one, so kind 13 with key 5 gives Skill 5, but kind 0 gives nothing. The plain value
  // -5 is stored unsigned, as 4294967291.
  const RequirementCase cases[] = {
      {"kind absent", std::nullopt, 5, 10, std::nullopt},
      {"kind 0", 0, 5, 10, std::nullopt},
      {"skill 1", 1, 1, 10, WieldRequirement{K::Skill, 1, 10, 0}},
      {"skill 54", 1, 54, 10, WieldRequirement{K::Skill, 54, 10, 0}},
      {"skill 0", 1, 0, 10, std::nullopt},
      {"skill 55", 1, 55, 10, std::nullopt},
      {"skill, second form", 2, 30, 200, WieldRequirement{K::SkillSecondForm, 30, 200, 0}},
      {"attribute 6", 3, 6, 100, WieldRequirement{K::Attribute, 6, 100, 6}},
      {"attribute 7", 3, 7, 100, std::nullopt},
      {"attribute -1", 3, -1, 100, std::nullopt},
      {"attribute, second form", 4, 0, 100, WieldRequirement{K::AttributeSecondForm, 0, 100, 0}},
      {"third form", 5, 2, 50, WieldRequirement{K::IdThirdForm, 2, 50, 2}},
      {"fourth form", 6, 4, 50, WieldRequirement{K::IdFourthForm, 4, 50, 4}},
      {"plain value", 7, -5, 9, WieldRequirement{K::PlainValue, static_cast<std::uint32_t>(-5), 9, 0}},
      {"plain value without a key", 7, std::nullopt, 9, WieldRequirement{K::PlainValue, 0, 9, 0}},
      {"training 0", 8, 10, 0, WieldRequirement{K::SkillTraining, 10, 10, 0}},
      {"training 3", 8, 10, 3, WieldRequirement{K::SkillTraining, 10, 10, 3}},
      {"training 4", 8, 10, 4, std::nullopt},
      {"training -1", 8, 10, -1, std::nullopt},
      {"training of skill 55", 8, 55, 2, std::nullopt},
      {"int property 390", 9, 390, 7, WieldRequirement{K::IntProperty, 390, 7, 0}},
      {"int property 8007", 9, 8007, 7, WieldRequirement{K::IntProperty, 8007, 7, 0}},
      {"int property 391", 9, 391, 7, std::nullopt},
      {"bool property 0 false", 10, 0, 0, WieldRequirement{K::BoolProperty, 0, 0, 0}},
      {"bool property 9001 true", 10, 9001, 5, WieldRequirement{K::BoolProperty, 9001, 9001, 1}},
      {"bool property 131", 10, 131, 1, std::nullopt},
      {"creature type 101", 11, 101, 3, WieldRequirement{K::CreatureType, 101, 101, 0}},
      {"creature type 102", 11, 102, 3, std::nullopt},
      {"small id 13", 12, 13, 3, WieldRequirement{K::SmallId, 13, 0, 13}},
      {"small id 14", 12, 14, 3, std::nullopt},
      {"unknown kind with a skill key", 13, 5, 20, WieldRequirement{K::Skill, 5, 20, 0}},
      {"negative kind with a skill key", -1, 5, 20, WieldRequirement{K::Skill, 5, 20, 0}},
      {"unknown kind without a key", 40, std::nullopt, 20, std::nullopt},
      {"unknown kind with a key that is no skill", 40, 60, 20, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = entity::Entity::new_(common::Guid{1}, "Item", {});
    // Inserted only when given, because an absent property is a case of its own, apart from a
    // stored 0.
    if (c.kind) {
      e.properties.ints().insert_or_assign(PropertyInt::WieldRequirements3, *c.kind);
    }
    if (c.key) {
      e.properties.ints().insert_or_assign(PropertyInt::WieldSkillType3, *c.key);
    }
    // Set in every row, so an empty result is never due to a missing amount.
    e.properties.ints().insert_or_assign(PropertyInt::WieldDifficulty3, c.amount);

    const auto requirements = Assessment::from_entity(e).wield_requirements;

    if (c.expected) {
      ASSERT_EQ(requirements.size(), 1U);
      EXPECT_EQ(requirements[0], *c.expected);
    } else {
      EXPECT_TRUE(requirements.empty());
    }
  }
}

// A modifier makes a bonus only when it differs from 1 by more than the double epsilon.
TEST(Assessment, ModifierBonusNeedsMoreThanEpsilon) {
  // Epsilon is the gap between 1 and the next double above it. 1 + eps and 1 - eps are both exact
  // and differ from 1 by just eps, which is not more than eps, so neither gives a bonus; 1 + 2 *
  // eps does.
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const struct {
    double modifier;
    bool bonus;
  } cases[] = {{1.0, false}, {1.0 + eps, false}, {1.0 + 2 * eps, true}, {1.0 - eps, false}, {0.9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modifier);
    auto e = entity::Entity::new_(common::Guid{1}, "Item", {});
    e.properties.floats().insert_or_assign(PropertyFloat::WeaponMagicDefense, c.modifier);
    const auto bonuses = Assessment::from_entity(e).bonuses;
    EXPECT_EQ(bonuses.size(), c.bonus ? 1U : 0U);
    if (c.bonus) {
      // The bonus keeps its sign: 0.9 gives about -0.1. The exact comparison holds only if the
      // code also computes modifier minus 1.0 in double.
      EXPECT_EQ(bonuses[0], (Bonus{"Magic Defense Bonus", c.modifier - 1.0, true}));
    }
  }
}

TEST(Assessment, ImbuedEffectNamesAndTexts) {
  EXPECT_EQ(name_of(ImbuedEffectType::Undef), "Undef");
  // Undef has a name but nothing to show, so the two lookups do not succeed for the same set of
  // values.
  EXPECT_EQ(display_text(ImbuedEffectType::Undef), std::nullopt);
  EXPECT_EQ(name_of(ImbuedEffectType::CripplingBlow), "CripplingBlow");
  EXPECT_EQ(display_text(ImbuedEffectType::CripplingBlow), "Crippling Blow");
  // The text is not just the name with spaces put in, so it cannot be derived from name_of.
  EXPECT_EQ(display_text(ImbuedEffectType::MissileDefense), "+1 Missile Defense");
  EXPECT_EQ(display_text(ImbuedEffectType::AlwaysCritical), "Always Critical");
  // Combined bits and bits without a name are not flags.
  EXPECT_EQ(name_of(static_cast<ImbuedEffectType>(0x3)), std::nullopt);
  EXPECT_EQ(display_text(static_cast<ImbuedEffectType>(0x8000)), std::nullopt);
}

}  // namespace
}  // namespace sorrelwick::world::assessment
