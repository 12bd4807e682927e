// SPDX-License-Identifier: MIT
// Initialising the player from a player description: first the player state, then (on the world)
// the player's object and the reports a front end needs.

#include <algorithm>
#include <span>
#include <utility>

#include "player/xp_lists.hpp"
#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"
#include "sorrelwick/world/player/player_state.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::player {

namespace {

// Training values the description may carry as they are; anything larger reads as trained.
constexpr std::uint32_t kHighestTraining = 3;
// Both ends are inclusive: ids 1 and 54 are accepted, while 0 and 55 are skipped.
constexpr std::uint32_t kFirstSkillId = 1;
constexpr std::uint32_t kLastSkillId = 54;
// Attributes and vitals arrive in one keyed map; keys 7, 8 and 9 are the vitals.
constexpr std::uint32_t kFirstVitalKey = 7;
constexpr std::uint32_t kLastVitalKey = 9;

}  // namespace

// Rebuilds the player state from one description, replacing what was there rather than merging.
// The order matters: attributes go in first, then vitals, then skills, because the vital and skill
// calculations are handed this half-filled object and work from base attributes.
void PlayerState::hydrate_from_player_description(const protocol::PlayerDescriptionEventData& d,
                                                  const dat::XpTable& xp_table, const dat::SkillTable& skill_table) {
  guid = d.guid;
  enchantments = d.enchantments;
  // Cleared first so that a description without a spellbook leaves it empty instead of keeping the
  // previous spells.
  spellbook.clear();
  if (d.spellbook) {
    spellbook = *d.spellbook;
  }
  character_options1 = common::CharacterOptions1::from_bits_retain(d.options1);
  character_options2 = common::CharacterOptions2::from_bits_retain(d.options2);
  spell_bars = d.spell_lists;
  opaque_pairs = d.opaque_pairs;
  opaque_word = d.opaque_word;
  opaque_bytes = d.opaque_bytes;

  // Emptied before the loop so that no vital maximum worked out inside it can draw on attributes
  // from an earlier description.
  attributes.clear();
  vital_ranks.clear();
  vitals.clear();
  // Keys ascend, so the six attributes are stored before the vitals that derive from them.
  for (const auto& [key, entry] : d.attributes) {
    // A key is tried as an attribute first and as a vital second; a key that is neither is
    // ignored.
    if (const auto attribute = common::attribute_type_from_id(key)) {
      AttributeRecord record;
      record.next_level_xp = next_level_xp(std::span<const std::uint32_t>(xp_table.attribute_xp_list), entry.ranks);
      record.attribute = *attribute;
      record.ranks = entry.ranks;
      record.start = entry.start;
      record.xp_spent = entry.xp_spent;
      // Ranks add to the starting value: 10 ranks on a start of 60 give a base of 70.
      record.base = common::wrapping_add(entry.ranks, entry.start);
      record.current = record.base;  // enchantments come with the derived-stats refresh
      attributes.insert_or_assign(*attribute, record);
    } else if (key >= kFirstVitalKey && key <= kLastVitalKey) {
      // Turns the map key into the id the lookup expects: 7 becomes 1, 8 becomes 3 and 9 becomes
      // 5.
      const auto vital = common::vital_type_from_server_id(2 * key - 13);
      if (!vital) {
        continue;
      }
      vital_ranks.insert_or_assign(*vital, RankInputs{entry.ranks, entry.start});
      // A vital sent without a current value counts as 0, so if its computed maximum is 0 too, the
      // record reads 0 of 0.
      const std::uint32_t current = entry.current.value_or(0);
      // With 20 ranks, a start of 10 and an attribute contribution of 50, the maximum is 80. The
      // current value is stored as sent, not limited to this figure.
      std::uint32_t maximum =
          common::wrapping_add(common::wrapping_add(entry.ranks, entry.start),
                               calculate_vital_attribute_contribution(*this, *vital, AttributeSource::Base));
      if (maximum == 0) {
        maximum = current;  // nothing to build a maximum from: trust the server's value
      }
      VitalRecord record;
      record.next_level_xp = next_level_xp(std::span<const std::uint32_t>(xp_table.vital_xp_list), entry.ranks);
      record.vital = *vital;
      record.ranks = entry.ranks;
      record.start = entry.start;
      record.xp_spent = entry.xp_spent;
      record.base_max = maximum;
      record.current_max = maximum;
      record.current = current;
      vitals.insert_or_assign(*vital, record);
    }
  }

  // Must stay after the attribute loop, since derive_skill_value below is given this object and
  // asked for base attributes.
  skills.clear();
  skill_ranks.clear();
  for (const auto& [id, data] : d.skills) {
    if (id < kFirstSkillId || id > kLastSkillId) {
      continue;
    }
    const auto skill = common::skill_type_from_id(id);
    if (!skill) {
      continue;
    }
    skill_ranks.insert_or_assign(*skill, RankInputs{data.ranks, data.start});
    SkillRecord record;
    record.training = data.training <= kHighestTraining ? data.training : 1;
    // The list is picked from record.training, which is already reduced to the accepted range, so
    // it has to be set first. Any value other than kTrainingSpecialized uses the trained list.
    record.next_level_xp = next_level_xp(std::span<const std::uint32_t>(record.training == kTrainingSpecialized
                                                                           ? xp_table.specialized_skill_xp_list
                                                                           : xp_table.trained_skill_xp_list),
                                         data.ranks);
    record.skill = *skill;
    record.ranks = data.ranks;
    record.start = data.start;
    record.xp_spent = data.xp_spent;
    record.base = derive_skill_value(*this, *skill, data.ranks, data.start, AttributeSource::Base);
    record.current = record.base;
    // A skill missing from the table is still stored; its two costs just keep the record's
    // defaults.
    if (const dat::SkillBase* entry = skill_table.find(id)) {
      record.trained_cost = entry->trained_cost;
      record.specialized_cost = entry->specialized_cost;
    }
    skills.insert_or_assign(*skill, record);
  }

  inventory.clear();
  inventory.insert(d.inventory.begin(), d.inventory.end());
  equipped.clear();
  for (const auto& entry : d.equipment) {
    // A negative location adds nothing here, though the item may already be in the inventory
    // through the description's own list.
    if (entry.location < 0) {
      continue;  // listed but not worn
    }
    // Worn items count as inventory too, even when the inventory list omits them.
    inventory.insert(entry.guid);
    // If a guid is listed twice, the later location wins.
    equipped.insert_or_assign(entry.guid, entry.location);
  }
}

}  // namespace sorrelwick::world::player

namespace sorrelwick::world::state {

// Needs the hydrated player state, because the guid and every snapshot below come from player_. It
// updates or creates the player's entity, then queues the events.
void WorldState::apply_player_description_world_state(const protocol::PlayerDescriptionEventData& d,
                                                        events::WorldEvents& events) {
  common::WorldObjectProperties properties = d.properties;
  // Fills in a name only when the property list has none, so a newly created entity is not left
  // nameless.
  if (!properties.strings().contains(common::PropertyString::Name)) {
    properties.strings().insert_or_assign(common::PropertyString::Name, d.name);
  }
  const common::Guid me = player_.guid;
  const entity::Entity* existing = player_entity();
  // The description's position comes first, then the one the entity already has, then a default.
  // It is settled here, before the entity is changed.
  const common::WorldPosition position =
      d.position ? *d.position : (existing != nullptr ? existing->position : common::WorldPosition{});

  if (entity::Entity* e = me.is_null() ? nullptr : entities_.get_mut(me)) {
    e->properties = std::move(properties);
    e->position = position;
    // The description's own name wins over a name its property list carries.
    e->properties.apply(common::PropertyUpdate::String{common::PropertyString::Name, d.name});
  } else {
    entity::Entity created;
    created.guid = me;
    created.properties = std::move(properties);
    created.position = position;
    add_entity(std::move(created));
  }
  // Runs only for a position that was actually sent, and only once the entity has been written; a
  // fallback position is not reported as a move.
  if (d.position) {
    update_player_position(*d.position);
  }

  // Looked up again because the entity may have just been created, in which case the earlier
  // pointer was null.
  const entity::Entity* e = player_entity();
  const player::PlayerProperties props(e != nullptr ? &e->properties : nullptr);
  const player::LevelInfo level = player::get_level_info(props, *xp_table_);
  if (e != nullptr) {
    player::PlayerInfoData info;
    info.entity = *e;
    info.attributes = player_.attribute_snapshot();
    info.vitals = player_.vital_snapshot();
    info.skills = player_.skill_snapshot();
    info.enchantments = player_.enchantments;
    info.spell_ids = player_.current_spell_ids();
    info.level_info = level;
    info.resistances = player::player_resistances(player_, props);
    info.armor = player::player_armor(player_, props);
    info.vitae = player::player_vitae(player_);
    info.inventory.assign(player_.inventory.begin(), player_.inventory.end());
    // Sorted so that the report does not depend on the container's iteration order.
    std::sort(info.inventory.begin(), info.inventory.end());
    info.equipped.assign(player_.equipped.begin(), player_.equipped.end());
    std::sort(info.equipped.begin(), info.equipped.end());
    events.emplace_back(events::PlayerInfo{events::share(std::move(info))});
  }
  // Queued even when there is no entity, and after PlayerInfo when there is one.
  events.emplace_back(events::LevelInfoUpdated{events::share(level)});
}

}  // namespace sorrelwick::world::state
