// SPDX-License-Identifier: MIT
#include "sorrelwick/world/magic/enchantment.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace sorrelwick::world::magic {
namespace {

// Sets both the multiplicative and the body armor bit, which the armor multiplier selection needs
// together. The category decides which records compete with each other.
Enchantment armor_factor(float value, std::uint16_t category = 1) {
  Enchantment e;
  e.spell_category = category;
  e.stat_mod_type = stat_mod::kMultiplicative | stat_mod::kBodyArmor;
  e.stat_mod_value = value;
  return e;
}

TEST(EnchantedArmor, SaturatesToTheI32Range) {
  // The product, about 1e36, still fits a float but not an int32, and casting it directly would be
  // undefined behaviour. NaN has no nearest end of the range and gives 0.
  EXPECT_EQ(get_enchanted_armor(1'000'000, std::vector{armor_factor(1e30F)}), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(get_enchanted_armor(1'000'000, std::vector{armor_factor(-1e30F)}), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(get_enchanted_armor(10, std::vector{armor_factor(std::nanf(""))}), 0);
}

TEST(TopEnchantments, MaskNeedsEveryBitAndCategoriesStaySeparate) {
  Enchantment partial = armor_factor(0.5F);
  partial.stat_mod_type = stat_mod::kBodyArmor;  // additive bit missing as well as multiplicative
  // `partial` shares category 1 with the second record, so it would compete with that one if the
  // mask let it in.
  const std::vector list{partial, armor_factor(0.5F, 1), armor_factor(0.25F, 2)};
  const auto top = get_top_enchantments(list, selection::kArmorMultiplier, 0, KeyMatch::Ignored);
  ASSERT_EQ(top.size(), 2U);
  // The results point into `list` and are not copies, so the list must outlive them and must not
  // be resized meanwhile.
  EXPECT_EQ(top[0], &list[1]);
  EXPECT_EQ(top[1], &list[2]);
  // 0.5 × 0.25 here, and 0.5 + 0.25 for the sum.
  EXPECT_FLOAT_EQ(selection_multiplier(top), 0.125F);
  EXPECT_FLOAT_EQ(selection_sum(top), 0.75F);
  // With the key required, a record keyed 0 matches only key 0.
  EXPECT_EQ(get_top_enchantments(list, selection::kArmorMultiplier, 5).size(), 0U);
}

TEST(PlayerResistance, FactorOfOneIsNeitherProtectionNorVulnerability) {
  Enchantment neutral;
  neutral.stat_mod_type = selection::kResistanceMultiplier;
  neutral.stat_mod_key = 64;
  neutral.stat_mod_value = 1.0F;
  // The last argument is the base, and it comes back unchanged at 0.75.
  EXPECT_FLOAT_EQ(get_player_enchanted_resistance(std::vector{neutral}, 64, 0, 0, 0, 0.75F), 0.75F);
  // Negative augmentation counts do nothing.
  EXPECT_FLOAT_EQ(get_player_enchanted_resistance(std::vector{neutral}, 64, 0, 0, -3, 0.75F), 0.75F);
}

}  // namespace
}  // namespace sorrelwick::world::magic
