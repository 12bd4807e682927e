// SPDX-License-Identifier: MIT
#include "sorrelwick/world/player/player_state.hpp"

#include <algorithm>
#include <utility>

#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"
#include "player/xp_lists.hpp"

namespace sorrelwick::world::player {

namespace {

using common::AttributeType;
using common::SkillType;
using common::VitalType;

// Accepts 1 up to and including `kTrainingSpecialized`; 0 and anything larger become 0, so an
// unknown value gives the skill no training.
std::uint32_t sanitised_training(std::uint32_t training) noexcept {
  return training >= 1 && training <= kTrainingSpecialized ? training : 0;
}

// Copies the records by value, so a snapshot placed in an event keeps its contents when the maps
// change later. Derived fields are copied as cached, not recalculated.
template <typename Record, typename Key>
std::vector<Record> snapshot_of(const common::FlatMap<Key, Record>& records) {
  std::vector<Record> out;
  out.reserve(records.size());
  for (const auto& [key, record] : records) {
    out.push_back(record);  // the map is ordered by id, so the copies come out ascending
  }
  return out;
}

// Spell id and layer together identify an enchantment. The same spell on another layer is a
// separate record, which updates and removals of this one leave untouched.
bool same_layer(const magic::Enchantment& record, std::uint16_t spell_id, std::uint16_t layer) noexcept {
  return record.spell_id == spell_id && record.layer == layer;
}

// A match is overwritten in place and keeps its position in the list; anything else is appended.
// Going through here keeps a second record for the same spell and layer from building up.
void upsert_one(std::vector<magic::Enchantment>& list, const magic::Enchantment& enchantment) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const magic::Enchantment& record) {
    return same_layer(record, enchantment.spell_id, enchantment.layer);
  });
  if (it != list.end()) {
    *it = enchantment;
  } else {
    list.push_back(enchantment);
  }
}

// Erases all matches, not just the first, and does nothing when there is none.
void remove_layer(std::vector<magic::Enchantment>& list, std::uint16_t spell_id, std::uint16_t layer) {
  std::erase_if(list, [&](const magic::Enchantment& record) { return same_layer(record, spell_id, layer); });
}

}  // namespace

// ---- Attributes, vitals, skills ------------------------------------------------------------

void PlayerState::update_attribute(std::uint32_t attribute_id, std::uint32_t ranks, std::uint32_t start,
                                   std::uint32_t xp_spent, std::span<const std::uint32_t> attribute_xp_list,
                                   events::WorldEvents& events) {
  // An unknown id ends the call before anything is stored, so neither the state nor the event list
  // changes. The vital and skill updates below do the same.
  const auto attribute = common::attribute_type_from_id(attribute_id);
  if (!attribute) {
    return;
  }
  AttributeRecord record;
  record.next_level_xp = next_level_xp(attribute_xp_list, ranks);
  record.attribute = *attribute;
  record.ranks = ranks;
  record.start = start;
  record.xp_spent = xp_spent;
  record.base = common::wrapping_add(ranks, start);
  // Calculated from the incoming base because the map still holds the old record until the insert
  // below. `get_attribute_current` would read that old base and return an outdated value.
  const float m = magic::enchantment_multiplier(enchantments, magic::selection::kAttributeMultiplier, attribute_id);
  const float a = magic::enchantment_sum(enchantments, magic::selection::kAttributeAddition, attribute_id);
  // No floor yet: the derived-stats refresh that follows every update applies it.
  record.current = common::saturating_cast<std::uint32_t>(
      common::round_half_away_from_zero(m * static_cast<float>(record.base) + a));
  attributes.insert_or_assign(*attribute, record);
  events.emplace_back(events::AttributeUpdated{events::share(record)});
}

void PlayerState::update_vital(std::uint32_t vital_id, std::uint32_t ranks, std::uint32_t start, std::uint32_t current,
                               std::uint32_t xp_spent, std::span<const std::uint32_t> vital_xp_list,
                               events::WorldEvents& events) {
  const auto vital = common::vital_type_from_server_id(vital_id);
  if (!vital) {
    return;
  }
  // Must come before `calculate_vital_current` further down, which takes ranks and start from this
  // map and not from the arguments. Storing them later would build `current_max` from the previous
  // ranks.
  vital_ranks.insert_or_assign(*vital, RankInputs{ranks, start});
  VitalRecord record;
  record.next_level_xp = next_level_xp(vital_xp_list, ranks);
  record.vital = *vital;
  record.ranks = ranks;
  record.start = start;
  record.xp_spent = xp_spent;
  const std::uint32_t base_max = common::wrapping_add(
      common::wrapping_add(ranks, start), calculate_vital_attribute_contribution(*this, *vital, AttributeSource::Base));
  // Nothing to build a maximum from (attributes not received yet): trust the server's value.
  record.base_max = base_max != 0 ? base_max : current;
  record.current_max = calculate_vital_current(*this, *vital);
  // Kept as the server sent it, even above `current_max`; the derived-stats refresh lowers it
  // where needed.
  record.current = current;
  vitals.insert_or_assign(*vital, record);
  events.emplace_back(events::VitalUpdated{events::share(record)});
}

// Changes the current amount and leaves the maxima alone. Without an earlier full record for this
// vital there is nothing to update, so the value is dropped and no event is sent. The event
// carries the whole record, not just the new amount.
void PlayerState::update_vital_current(std::uint32_t vital_id, std::uint32_t value, events::WorldEvents& events) {
  const auto vital = common::vital_type_from_server_id(vital_id);
  if (!vital) {
    return;
  }
  const auto it = vitals.find(*vital);
  if (it == vitals.end()) {
    return;
  }
  it->second.current = value;
  events.emplace_back(events::VitalUpdated{events::share(it->second)});
}

void PlayerState::update_skill(std::uint32_t skill_id, std::uint32_t ranks, std::uint32_t training, std::uint32_t start,
                               std::uint32_t xp_spent, const dat::SkillTable& skill_table,
                               const dat::XpTable& xp_table, events::WorldEvents& events) {
  const auto skill = common::skill_type_from_id(skill_id);
  if (!skill) {
    return;
  }
  // Needed for later refreshes, which recompute skills from these inputs when attributes or
  // enchantments change. The two derivations below use the arguments directly.
  skill_ranks.insert_or_assign(*skill, RankInputs{ranks, start});
  SkillRecord record;
  record.training = sanitised_training(training);
  record.next_level_xp =
      next_level_xp(std::span<const std::uint32_t>(record.training == kTrainingSpecialized
                                                       ? xp_table.specialized_skill_xp_list
                                                       : xp_table.trained_skill_xp_list),
                    ranks);
  record.skill = *skill;
  record.ranks = ranks;
  record.start = start;
  record.xp_spent = xp_spent;
  // Both values read the player's attributes as they are now. An attribute that has not arrived
  // counts as 0, and a later refresh corrects the result once it has.
  record.base = derive_skill_value(*this, *skill, ranks, start, AttributeSource::Base);
  record.current = derive_skill_value(*this, *skill, ranks, start, AttributeSource::Current);
  // A skill absent from the table keeps the cost fields the record started with, and is still
  // stored and reported.
  if (const dat::SkillBase* entry = skill_table.find(skill_id)) {
    record.trained_cost = entry->trained_cost;
    record.specialized_cost = entry->specialized_cost;
  }
  skills.insert_or_assign(*skill, record);
  events.emplace_back(events::SkillUpdated{events::share(record)});
}

std::vector<AttributeRecord> PlayerState::attribute_snapshot() const { return snapshot_of(attributes); }
std::vector<VitalRecord> PlayerState::vital_snapshot() const { return snapshot_of(vitals); }
std::vector<SkillRecord> PlayerState::skill_snapshot() const { return snapshot_of(skills); }

// ---- Spellbook ----------------------------------------------------------------------------

void PlayerState::add_spell(std::uint32_t spell_id, events::WorldEvents& events) {
  // The value is set to 0 even if the spell was known with another one, so learning it again
  // resets that value.
  spellbook.insert_or_assign(spell_id, 0U);
  // The event carries the full list of ids as it stands after the change, plus the one just
  // learned. It is sent for a spell that was already known as well.
  events.emplace_back(events::SpellLearned{events::share(current_spell_ids()), nullptr, spell_id});
}

void PlayerState::remove_spell(std::uint32_t spell_id, events::WorldEvents& events) {
  // Erasing an unknown id changes nothing, yet the event below still goes out with the unchanged
  // list.
  spellbook.erase(spell_id);
  events.emplace_back(events::SpellForgotten{events::share(current_spell_ids()), spell_id});
}

// Returns just the ids, in the spellbook's own iteration order, and leaves out the value stored
// with each.
std::vector<std::uint32_t> PlayerState::current_spell_ids() const {
  std::vector<std::uint32_t> ids;
  ids.reserve(spellbook.size());
  for (const auto& [id, value] : spellbook) {
    ids.push_back(id);
  }
  return ids;
}

// ---- Enchantments -------------------------------------------------------------------------

void PlayerState::emit_enchantments(events::WorldEvents& events) const {
  // Sends the complete list rather than the difference, so a receiver can replace what it holds.
  // Call it after the change, not before.
  events.emplace_back(events::PlayerEnchantmentsUpdated{events::share(enchantments)});
}

// The result tells whether the enchantment was aimed at this player, not whether anything changed.
// On false the state and the events are untouched, and the caller can look for another target. The
// other enchantment methods follow the same rule.
bool PlayerState::upsert_enchantment(common::Guid target, const magic::Enchantment& enchantment,
                                     events::WorldEvents& events) {
  if (target != guid) {
    return false;
  }
  upsert_one(enchantments, enchantment);
  emit_enchantments(events);
  return true;
}

bool PlayerState::upsert_multiple_enchantments(common::Guid target, std::span<const magic::Enchantment> list,
                                               events::WorldEvents& events) {
  if (target != guid) {
    return false;
  }
  for (const magic::Enchantment& enchantment : list) {
    upsert_one(enchantments, enchantment);
  }
  // One event for the whole batch, after the last record is in, so no half-applied list is
  // reported. If the batch names a spell and layer twice, the later record wins. An empty batch
  // still sends the event.
  emit_enchantments(events);
  return true;
}

bool PlayerState::remove_enchantment(common::Guid target, std::uint16_t spell_id, std::uint16_t layer,
                                     events::WorldEvents& events) {
  if (target != guid) {
    return false;
  }
  // Removing a layer that is not there still counts as handled: the unchanged list is sent and the
  // result is true.
  remove_layer(enchantments, spell_id, layer);
  emit_enchantments(events);
  return true;
}

bool PlayerState::remove_multiple_enchantments(common::Guid target, std::span<const protocol::EnchantmentLayer> layers,
                                               events::WorldEvents& events) {
  if (target != guid) {
    return false;
  }
  // Each pair is matched against what remains of the list, so a repeated pair has no further
  // effect. The single event follows the loop.
  for (const protocol::EnchantmentLayer& pair : layers) {
    remove_layer(enchantments, pair.spell_id, pair.layer);
  }
  emit_enchantments(events);
  return true;
}

bool PlayerState::purge_enchantments(common::Guid target, EnchantmentPurge purge, events::WorldEvents& events) {
  if (target != guid) {
    return false;
  }
  // Vitae is a death penalty, not a spell: no purge lifts it.
  const std::uint32_t survivors = purge == EnchantmentPurge::Harmful
                                      ? magic::stat_mod::kVitae | magic::stat_mod::kBeneficial
                                      : magic::stat_mod::kVitae;
  // One shared bit is enough to survive. Under a harmful purge a record with the beneficial bit
  // stays whatever other bits it has, and one with neither bit is erased.
  std::erase_if(enchantments,
                [&](const magic::Enchantment& record) { return (record.stat_mod_type & survivors) == 0; });
  emit_enchantments(events);
  return true;
}

// ---- Jumping ------------------------------------------------------------------------------

void PlayerState::begin_jump(float velocity) noexcept {
  if (is_airborne) {
    return;  // a jump in progress is not retriggered
  }
  is_airborne = true;
  jump_velocity = velocity;
}

// Clearing the airborne flag is what lets `begin_jump` take effect again. Landing while already on
// the ground changes nothing.
void PlayerState::land() noexcept {
  is_airborne = false;
  jump_velocity = 0.0F;
}

// ---- Character options --------------------------------------------------------------------

bool PlayerState::character_option_enabled(common::CharacterOption option) const noexcept {
  const common::CharacterOptionBit bit = common::character_option_bit(option);
  // The options are spread over two words, and the same bit can mean different things in each, so
  // `bit.set` has to choose the word before the mask is tested.
  const std::uint32_t word = bit.set == common::CharacterOptionSet::CharacterOptions1 ? character_options1.bits()
                                                                                      : character_options2.bits();
  // The zero test is needed because a mask of 0 would satisfy the comparison for any word and read
  // as enabled. A mask of several bits counts as enabled when all of them are set.
  return bit.bit != 0 && (word & bit.bit) == bit.bit;
}

void PlayerState::set_character_option(common::CharacterOption option, bool enabled) noexcept {
  const common::CharacterOptionBit bit = common::character_option_bit(option);
  // Picks the word in the same way as `character_option_enabled`, so an option is written where it
  // is later read. Other bits of that word keep their values.
  if (bit.set == common::CharacterOptionSet::CharacterOptions1) {
    character_options1.set(common::CharacterOptions1(bit.bit), enabled);
  } else {
    character_options2.set(common::CharacterOptions2(bit.bit), enabled);
  }
}

// ---- Authoritative position ---------------------------------------------------------------

void PlayerState::update_position_from_server(const protocol::game_messages::UpdatePosition& message, events::WorldEvents& events) {
  // Saved before the new sequence overwrites it. Comparing after the assignment would set the
  // message against itself, and a forced move would never be noticed.
  const std::uint16_t previous_force_position = force_position_sequence;
  instance_sequence = message.instance_sequence;
  position_sequence = message.position_sequence;
  teleport_sequence = message.teleport_sequence;
  force_position_sequence = message.force_position_sequence;

  const bool now_grounded = message.grounded();
  // The event goes out on a change, not with each message. While the flag is absent it equals
  // neither true nor false, so the first message reports the state either way.
  if (grounded != now_grounded) {  // also true while the flag is still absent
    grounded = now_grounded;
    events.emplace_back(events::PlayerGroundedUpdated{now_grounded});
  }
  // A repeated or older number adds no event, so ordinary updates do not snap the player back. The
  // position itself is not stored in this method; the event is what carries it on.
  if (common::sequence_is_newer(message.force_position_sequence, previous_force_position)) {
    events.emplace_back(events::ForcedReposition{guid, message.position, message.force_position_sequence});
  }
}

}  // namespace sorrelwick::world::player
