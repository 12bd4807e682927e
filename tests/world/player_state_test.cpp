// SPDX-License-Identifier: MIT
#include "sorrelwick/world/player/player_state.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/world/player/derived_stats.hpp"

namespace sorrelwick::world::player {
namespace {

using common::AttributeType;
using common::VitalType;
using magic::Enchantment;

// Checks what a fresh PlayerState holds and how updates change its records and the events they
// report. The update calls append to the event list they are given, so event indexes run on within
// a test. Updates store what they compute, while flooring an attribute and capping a current vital
// wait for refresh_cached_derived_stat_inputs. In this list the index is a rank, and the entry at
// ranks + 1 is the XP for the next level.
const std::vector<std::uint32_t> kXpList{0, 10, 20};

TEST(PlayerState, NewStateIsEmpty) {
  const PlayerState p;
  EXPECT_TRUE(p.guid.is_null());
  EXPECT_EQ(p.spell_bars.size(), 8U);
  EXPECT_FALSE(p.grounded.has_value());
  EXPECT_FALSE(p.last_sent_stats.has_value());
  EXPECT_EQ(p.force_position_sequence, 0);
  EXPECT_EQ(p.character_options1.bits(), 0U);
}

TEST(PlayerState, IdsOutsideTheVocabulariesAreIgnored) {
  PlayerState p;
  events::WorldEvents ev;
  p.update_attribute(0, 1, 1, 0, kXpList, ev);
  p.update_attribute(7, 1, 1, 0, kXpList, ev);
  p.update_vital(0, 1, 1, 1, 0, kXpList, ev);
  p.update_vital(7, 1, 1, 1, 0, kXpList, ev);
  p.update_vital_current(7, 1, ev);
  p.update_skill(0, 1, 2, 1, 0, dat::SkillTable::default_(), dat::XpTable::default_(), ev);
  p.update_skill(55, 1, 2, 1, 0, dat::SkillTable::default_(), dat::XpTable::default_(), ev);
  EXPECT_TRUE(ev.empty());
  // A rejected id must leave no half-written state, so the rank maps are checked as well as the
  // records.
  EXPECT_TRUE(p.attributes.empty() && p.vitals.empty() && p.vital_ranks.empty() && p.skills.empty() &&
              p.skill_ranks.empty());
}

TEST(PlayerState, AttributeUpdateWrapsAndLooksUpTheNextRank) {
  PlayerState p;
  events::WorldEvents ev;
  p.update_attribute(1, 1, 5, 0, kXpList, ev);
  // Rank 1 reads entry 2 of the list, which is 20.
  EXPECT_EQ(p.attributes.get(AttributeType::Strength)->next_level_xp, 20U);
  // The last rank of the list has no next rank; neither has the largest rank, whose ranks + 1
  // must not wrap round to the first entry.
  p.update_attribute(1, 2, 5, 0, kXpList, ev);
  EXPECT_FALSE(p.attributes.get(AttributeType::Strength)->next_level_xp.has_value());
  p.update_attribute(1, std::numeric_limits<std::uint32_t>::max(), 5, 0, kXpList, ev);
  const AttributeRecord& record = *p.attributes.get(AttributeType::Strength);
  EXPECT_FALSE(record.next_level_xp.has_value());
  EXPECT_EQ(record.base, 4U);  // 0xFFFFFFFF + 5 wraps
}

TEST(PlayerState, AttributeUpdateAppliesNoFloor) {
  PlayerState p;
  Enchantment debuff;
  debuff.stat_mod_type = magic::selection::kAttributeAddition;
  // Key 1 is the id passed to update_attribute below, so the debuff hits Strength.
  debuff.stat_mod_key = 1;
  debuff.stat_mod_value = -200.0F;
  // Pushed straight into the list, this reports no event, which leaves index 0 for the attribute
  // update.
  p.enchantments.push_back(debuff);
  events::WorldEvents ev;
  p.update_attribute(1, 0, 100, 0, kXpList, ev);
  EXPECT_EQ(std::get<events::AttributeUpdated>(ev.at(0)).record->current, 0U);  // -100 saturates to 0
  refresh_cached_derived_stat_inputs(p);
  EXPECT_EQ(p.attributes.get(AttributeType::Strength)->current, 10U);  // the refresh floors it
}

TEST(PlayerState, SkillCostsComeFromTheTable) {
  dat::SkillTable table;
  dat::SkillBase base;
  base.trained_cost = 6;
  base.specialized_cost = 10;
  table.skill_base_hash.emplace(24, base);
  PlayerState p;
  events::WorldEvents ev;
  p.update_skill(24, 0, 2, 0, 0, table, dat::XpTable::default_(), ev);
  // Skill 6 has no entry in the table; the update still stores a record, with zero costs.
  p.update_skill(6, 0, 2, 0, 0, table, dat::XpTable::default_(), ev);
  EXPECT_EQ(p.skills.get(common::SkillType::Run)->trained_cost, 6U);
  EXPECT_EQ(p.skills.get(common::SkillType::Run)->specialized_cost, 10U);
  EXPECT_EQ(p.skills.get(common::SkillType::MeleeDefense)->trained_cost, 0U);
}

TEST(PlayerState, RefreshLowersTheCurrentVitalToItsMaximum) {
  PlayerState p;
  events::WorldEvents ev;
  // With no attributes or enchantments to add, the maximum is 10 + 10 = 20. The update keeps the
  // 500 until the refresh lowers it.
  p.update_vital(3, 10, 10, 500, 0, kXpList, ev);
  refresh_cached_derived_stat_inputs(p);
  EXPECT_EQ(p.vitals.get(VitalType::Stamina)->current, 20U);
  // The comparison is signed: a value with the top bit set reads negative and stays.
  p.update_vital_current(3, 0x80000000U, ev);
  refresh_cached_derived_stat_inputs(p);
  EXPECT_EQ(p.vitals.get(VitalType::Stamina)->current, 0x80000000U);
}

TEST(PlayerState, ForcePositionHalfTheRingAwayIsNotNewer) {
  PlayerState p;
  p.guid = common::Guid{1};
  protocol::game_messages::UpdatePosition message;
  // The stored counter starts at 0, so this is exactly half the ring ahead.
  message.force_position_sequence = 32768;
  events::WorldEvents ev;
  p.update_position_from_server(message, ev);
  ASSERT_EQ(ev.size(), 1U);
  // The grounded flag had no value before, so the first message reports it even though it forces
  // no reposition.
  EXPECT_TRUE(std::holds_alternative<events::PlayerGroundedUpdated>(ev[0]));
  // The first message still moved the stored counter to 32768, so this one is a single step ahead
  // and forces a reposition. Measured from 0 it would be more than half the ring ahead and count
  // as older. The grounded flag is unchanged, so only one event is added.
  message.force_position_sequence = 32769;
  p.update_position_from_server(message, ev);
  ASSERT_EQ(ev.size(), 2U);
  EXPECT_EQ(std::get<events::ForcedReposition>(ev[1]).sequence, 32769);
}

TEST(PlayerState, EnchantmentEventsShareNoStateWithTheList) {
  PlayerState p;
  Enchantment e;
  e.spell_id = 5;
  events::WorldEvents ev;
  ASSERT_TRUE(p.upsert_enchantment(common::Guid::null(), e, ev));  // a null player still matches itself
  // An event that referred to the player's own list would now show 0 enchantments instead of 1.
  p.enchantments.clear();
  EXPECT_EQ(std::get<events::PlayerEnchantmentsUpdated>(ev[0]).enchantments->size(), 1U);
}

}  // namespace
}  // namespace sorrelwick::world::player
