// SPDX-License-Identifier: MIT
// Scenarios of the player model: stat updates and their derived values (rounding, floors,
// enchantments), the change-detected report, the spellbook, the enchantment list, jumping,
// options and authoritative positions.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "message_support.hpp"
#include "scenario_support.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/protocol/player_description.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/magic/enchantment.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"
#include "sorrelwick/world/player/player_state.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::AttributeType;
using common::Guid;
using common::SkillType;
using common::VitalType;
using world::events::WorldEvent;
using world::events::WorldEvents;
using world::magic::Enchantment;
using world::player::PlayerProperties;
using world::player::PlayerState;
namespace events = world::events;
namespace player = world::player;
namespace stat_mod = world::magic::stat_mod;

// The guid that new_player gives the character and that the enchantment calls have to name. The
// scenarios use 0x50000002 as the guid of somebody else, so that value must stay different from
// this one.
const Guid kPlayer{0x50000001};

// An experience table whose lists are long enough for the ranks used here.
dat::XpTable sample_xp_table() {
  // The skill and level lists are indexed by the rank or level reached, so the price of the next
  // step stands one entry further on: a skill at rank 1 reads entry 2, which is 54 when trained
  // and 108 when specialised. Level 4 is the last index of the level list, and
  // level_summary_from_properties relies on that to reach the top level. Several scenarios compare
  // against these entries, so changing a number or a length here moves their expectations too.
  dat::XpTable xp;
  xp.attribute_xp_list = {0, 110, 277, 501, 784};
  xp.vital_xp_list = {0, 73, 183, 331};
  xp.trained_skill_xp_list = {0, 22, 54, 98};
  xp.specialized_skill_xp_list = {0, 44, 108, 196};
  xp.character_level_xp_list = {0, 0, 1000, 2500, 4500};
  return xp;
}

// Fills in what the calculations here depend on and leaves the other fields, the layer among them,
// at their defaults. Two effects with the same spell id are therefore the same record to an upsert
// unless the caller sets a layer, as enchantment_list_upserts_and_removals does. The key selects
// the attribute, vital or skill that the type acts on; the body armour and vitae effects pass 0.
Enchantment effect(std::uint16_t spell_id, std::uint16_t category, std::uint32_t type, std::uint32_t key,
                   float value) {
  Enchantment e;
  e.spell_id = spell_id;
  e.spell_category = category;
  e.power_level = 1;
  e.stat_mod_type = type;
  e.stat_mod_key = key;
  e.stat_mod_value = value;
  return e;
}

// The spell id doubles as the category, so bonuses with different ids do not compete for one
// category. A negative amount makes a debuff, which the floor scenarios use.
Enchantment attribute_bonus(std::uint16_t spell_id, AttributeType attribute, float amount) {
  return effect(spell_id, spell_id, stat_mod::kAdditive | stat_mod::kAttribute, static_cast<std::uint32_t>(attribute),
                amount);
}

// Puts the whole value into one argument and leaves the others 0, so the attribute's base equals
// the number given. The resulting event is thrown away, which keeps this setup out of the event
// counts that the scenarios check on their own lists. Call it before updating a vital or a skill,
// because those updates derive their values from the attributes stored at that moment.
void set_attribute(PlayerState& p, AttributeType attribute, std::uint32_t base) {
  WorldEvents ignored;
  p.update_attribute(static_cast<std::uint32_t>(attribute), 0, base, 0, sample_xp_table().attribute_xp_list, ignored);
}

// Ids 1 to 6 are the six attributes; unchanged_stats_are_reported_once counts the same six in a
// report.
void set_all_attributes(PlayerState& p, std::uint32_t base) {
  for (std::uint32_t id = 1; id <= 6; ++id) {
    set_attribute(p, static_cast<AttributeType>(id), base);
  }
}

// Sets the guid because the enchantment calls compare it with their target and decline a mismatch.
// Attributes, vitals, skills and enchantments start out empty, so a contribution from an attribute
// that has not been set is 0.
PlayerState new_player() {
  PlayerState p;
  p.guid = kPlayer;
  return p;
}

// Returns a reference into the caller's list, which is good only until that list is cleared or
// grows. A wrong count or kind has to end the scenario inside Check, since front() needs an
// element and the return dereferences the pointer.
template <typename Kind>
const Kind& only_event(const WorldEvents& events, std::string_view what) {
  Check::equal(events.size(), std::size_t{1}, fmt::format("{}: event count", what));
  const Kind* kind = std::get_if<Kind>(&events.front());
  if (kind == nullptr) {
    Check::fail(fmt::format("{}: expected {}, got {}", what, Kind::kind_name, events::kind_name(events.front())));
  }
  return *kind;
}

// Health takes half of Endurance: 101 / 2 = 50.5 becomes 51, and with a start value of 100 the
// maximum is 151. This first case is the one that tells the rounding rules apart, as rounding half
// to even would give 50. The later 55.5 becomes 56 under both rules, though cutting off the
// fraction would give 55.
void vital_contribution_rounds_half_up() {
  PlayerState p = new_player();
  set_attribute(p, AttributeType::Endurance, 101);
  WorldEvents ev;
  p.update_vital(1, 0, 100, 151, 0, sample_xp_table().vital_xp_list, ev);
  const auto& updated = only_event<events::VitalUpdated>(ev, "vital update");
  Check::equal(updated.record->base_max, 151U, "base max (50.5 -> 51)");
  Check::equal(updated.record->current_max, 151U, "current max");

  // Endurance raised to 111 by an enchantment: half of it, 55.5, rounds to 56.
  p.enchantments.push_back(attribute_bonus(1, AttributeType::Endurance, 10.0F));
  // The enchantment was pushed straight into the list, past the upsert calls, so the cached values
  // in the records are still the old ones. The refresh brings them up to date: Endurance 101 + 10
  // = 111, and health 100 + 56 = 156. The base maximum is built from the unenchanted 101 and stays
  // at 151.
  player::refresh_cached_derived_stat_inputs(p);
  Check::equal(p.attributes.get(AttributeType::Endurance)->current, 111U, "endurance");
  Check::equal(p.vitals.get(VitalType::Health)->current_max, 156U, "health maximum");
  Check::equal(p.vitals.get(VitalType::Health)->base_max, 151U, "base maximum ignores enchantments");
}

void attributes_of_100_feed_each_vital() {
  PlayerState p = new_player();
  set_all_attributes(p, 100);
  // The Base source reads attributes without enchantments. With all of them at 100, health gets
  // half of one attribute, 50, while stamina and mana get a full 100.
  Check::equal(player::calculate_vital_attribute_contribution(p, VitalType::Health, player::AttributeSource::Base), 50U,
               "health");
  Check::equal(player::calculate_vital_attribute_contribution(p, VitalType::Stamina, player::AttributeSource::Base),
               100U, "stamina");
  Check::equal(player::calculate_vital_attribute_contribution(p, VitalType::Mana, player::AttributeSource::Base), 100U,
               "mana");
  WorldEvents ev;
  // Here the ranks carry the value and the start is 0: 50 ranks plus the contribution of 50 give a
  // base maximum of 100.
  p.update_vital(1, 50, 0, 100, 0, sample_xp_table().vital_xp_list, ev);
  Check::equal(p.vitals.get(VitalType::Health)->base_max, 100U, "health ranks 50");
}

void skill_values_from_their_formulas() {
  PlayerState p = new_player();
  // Both attributes must be stored before the skills are updated, because update_skill works out
  // the record's values as it runs. Melee Defense comes to 67 + 10 + 4 = 81 and Run to 100 + 5 =
  // 105. With no enchantments on the character, current equals base.
  set_attribute(p, AttributeType::Quickness, 100);
  set_attribute(p, AttributeType::Coordination, 100);
  const auto xp = sample_xp_table();
  WorldEvents ev;
  // Melee Defense: (Quickness + Coordination) / 3 = 66.67 -> 67, plus ranks 10 and start 4.
  p.update_skill(6, 10, 2, 4, 0, dat::SkillTable::default_(), xp, ev);
  // Run: Quickness / 1, plus ranks 5.
  p.update_skill(24, 5, 2, 0, 0, dat::SkillTable::default_(), xp, ev);
  // The count is checked before the list is indexed. The events come in the order of the calls,
  // Melee Defense first, and std::get throws if an entry is of another kind.
  Check::equal(ev.size(), std::size_t{2}, "two updates");
  const auto& melee = *std::get<events::SkillUpdated>(ev[0]).record;
  const auto& run = *std::get<events::SkillUpdated>(ev[1]).record;
  Check::equal(melee.base, 81U, "melee defense base");
  Check::equal(melee.current, 81U, "melee defense current");
  Check::equal(run.base, 105U, "run base");
  Check::equal(run.current, 105U, "run current");
}

// Each debuff is far larger than the value it acts on; the floors keep the results sane.
void floors_of_debuffed_values() {
  {
    PlayerState p = new_player();
    set_attribute(p, AttributeType::Strength, 100);
    // 100 - 200 would be -100, but the result stops at 10. The value is read straight from the
    // enchantment list, so no refresh is needed after the push.
    p.enchantments.push_back(attribute_bonus(1, AttributeType::Strength, -200.0F));
    Check::equal(player::get_attribute_current(p, AttributeType::Strength), 10U, "strength 100 - 200");
  }
  {
    PlayerState p = new_player();
    // The floor depends on the base value. An attribute whose base is already below 10 cannot be
    // lifted to 10 by a debuff, so 5 - 100 stops at 1 instead.
    set_attribute(p, AttributeType::Endurance, 5);
    p.enchantments.push_back(attribute_bonus(1, AttributeType::Endurance, -100.0F));
    Check::equal(player::get_attribute_current(p, AttributeType::Endurance), 1U, "endurance 5 - 100");
  }
  {
    PlayerState p = new_player();
    // The effect has to be in the list before update_vital runs, since that call computes
    // current_max. No attribute is set, so the sum is 100 + 0 - 200 = -100, and the maximum stops
    // at 5.
    p.enchantments.push_back(effect(1, 1, stat_mod::kAdditive | stat_mod::kVitalMax, 1, -200.0F));
    WorldEvents ev;
    p.update_vital(1, 0, 100, 100, 0, sample_xp_table().vital_xp_list, ev);
    Check::equal(p.vitals.get(VitalType::Health)->current_max, 5U, "health start 100 - 200");
  }
  {
    PlayerState p = new_player();
    // Key 6 is Melee Defense, the same number that update_skill takes for it. Skill values are
    // unsigned, so the sum of 100 - 200 has to be stopped at 0 before it is stored, or it would
    // wrap to a huge number. The Base source leaves the effect out and still gives 100.
    p.enchantments.push_back(effect(1, 1, stat_mod::kAdditive | stat_mod::kSkill, 6, -200.0F));
    Check::equal(player::derive_skill_value(p, SkillType::MeleeDefense, 100, 0, player::AttributeSource::Current), 0U,
                 "melee defense 100 - 200");
    Check::equal(player::derive_skill_value(p, SkillType::MeleeDefense, 100, 0, player::AttributeSource::Base), 100U,
                 "base is not enchanted");
  }
}

// Unlike attributes and skills, armour is signed and may drop below zero: 10 - 20 is reported as
// -10. The lower limit shows only with a much larger debuff, where 10 - 5000 = -4990 becomes -400.
void armor_goes_negative_down_to_minus_400() {
  common::WorldObjectProperties props;
  props.ints().insert_or_assign(common::PropertyInt::ArmorLevel, 10);
  const PlayerProperties reader(&props);
  PlayerState p = new_player();
  p.enchantments.push_back(effect(1, 1, stat_mod::kAdditive | stat_mod::kBodyArmor, 0, -20.0F));
  Check::equal(player::player_armor(p, reader), -10, "armour 10 - 20");

  // Changing the stored effect in place is enough, because player_armor adds up the list anew when
  // called. The report that follows must show the same limited value, so both go by one rule.
  p.enchantments.front().stat_mod_value = -5000.0F;
  Check::equal(player::player_armor(p, reader), -400, "armour 10 - 5000");
  WorldEvents ev;
  player::report_player_derived_stats(p, reader, ev);
  Check::equal(only_event<events::DerivedStatsUpdated>(ev, "report").stats->armor, -400, "reported armour");
}

void unchanged_stats_are_reported_once() {
  PlayerState p = new_player();
  const auto xp = sample_xp_table();
  WorldEvents ev;
  // Arrive out of order: the report lists records by id whatever the order of arrival.
  for (const std::uint32_t id : {6U, 2U, 4U, 1U, 5U, 3U}) {
    // The ids arrive shuffled, and so do the vitals (mana by id 5, then health by id 1) and the
    // skills (24, then 6). A report that merely copied the order of arrival would fail the
    // ordering checks below.
    p.update_attribute(id, 0, 50, 0, xp.attribute_xp_list, ev);
  }
  p.update_vital(5, 0, 0, 40, 0, xp.vital_xp_list, ev);
  p.update_vital(1, 0, 0, 30, 0, xp.vital_xp_list, ev);
  p.update_skill(24, 5, 2, 0, 0, dat::SkillTable::default_(), xp, ev);
  p.update_skill(6, 5, 2, 0, 0, dat::SkillTable::default_(), xp, ev);
  ev.clear();

  const PlayerProperties nobody;  // before the player entity exists every property is absent
  // The first call finds no remembered report and emits one. The second computes equal statistics,
  // returns false and adds no event, which the single-event check below confirms. The updates
  // above left events of their own, so the list had to be cleared first.
  Check::that(player::report_player_derived_stats(p, nobody, ev), "first report emits");
  Check::that(!player::report_player_derived_stats(p, nobody, ev), "second report is silent");
  const auto& stats = *only_event<events::DerivedStatsUpdated>(ev, "two reports").stats;
  Check::equal(stats.attributes.size(), std::size_t{6}, "attributes");
  // Index 0 holds attribute id 1 and index 5 holds id 6, hence the comparison with i + 1.
  for (std::size_t i = 0; i < stats.attributes.size(); ++i) {
    Check::equal(static_cast<std::uint32_t>(stats.attributes[i].attribute), i + 1, "attribute order");
  }
  Check::that(stats.vitals.size() == 2 && stats.vitals[0].vital == VitalType::Health &&
                  stats.vitals[1].vital == VitalType::Mana,
              "vitals ascending");
  Check::that(stats.skills.size() == 2 && stats.skills[0].skill == SkillType::MeleeDefense &&
                  stats.skills[1].skill == SkillType::Run,
              "skills ascending");
  Check::equal(stats.vitae, 1.0F, "no vitae");
  Check::equal(stats.resistances.slash, 1.0F, "slash with nothing known");
  Check::equal(stats.resistances.nether, 0.5F, "nether is capped at half");
  // The remembered copy is what the next call compares against. It has to equal what was sent, or
  // an unchanged character would be reported again.
  Check::that(p.last_sent_stats.has_value() && *p.last_sent_stats == stats, "the report is remembered");

  // A change reports again; the event holds its own copy.
  p.enchantments.push_back(effect(9, 9, stat_mod::kVitae | stat_mod::kMultiplicative, 0, 0.95F));
  // Vitae going from 1.0 to 0.95 makes the new statistics differ from last_sent_stats, so a second
  // event is added. The first event must still say 1.0: reports are snapshots and do not share
  // storage that a later report overwrites.
  Check::that(player::report_player_derived_stats(p, nobody, ev), "vitae changes the report");
  Check::equal(ev.size(), std::size_t{2}, "events");
  Check::equal(std::get<events::DerivedStatsUpdated>(ev[1]).stats->vitae, 0.95F, "vitae");
  Check::equal(std::get<events::DerivedStatsUpdated>(ev[0]).stats->vitae, 1.0F, "first report unchanged");
}

void level_summary_from_properties() {
  // The 64-bit property 1 holds the total experience and property 2 the unassigned part, as the
  // checks below show. from_repr returns an optional that is dereferenced unchecked, so both
  // numbers must be known to the enumeration.
  common::WorldObjectProperties props;
  props.ints().insert_or_assign(common::PropertyInt::Level, 1);
  props.ints().insert_or_assign(common::PropertyInt::AvailableSkillCredits, 3);
  props.int64s().insert_or_assign(*common::from_repr<common::PropertyInt64>(1), 0);
  props.int64s().insert_or_assign(*common::from_repr<common::PropertyInt64>(2), 1234);
  const auto xp = sample_xp_table();
  const auto info = player::get_level_info(PlayerProperties(&props), xp);
  Check::equal(info.total_xp, std::uint64_t{0}, "total");
  Check::equal(info.unassigned_xp, std::uint64_t{1234}, "unassigned");
  Check::equal(info.level, 1U, "level");
  Check::equal(info.skill_credits, 3U, "credits");
  Check::equal(info.next_level_total_xp, std::uint64_t{1000}, "next level total");
  // At level 1 with a total of 0 the next threshold is entry 2, so 1000 - 0 = 1000 remain.
  Check::equal(info.xp_for_next_level, xp.character_level_xp_list[2] - xp.character_level_xp_list[1], "to go");
  Check::that(info.xp_for_next_level > 0, "something to go");

  // At the last level there is nothing further to earn.
  props.ints().insert_or_assign(common::PropertyInt::Level, 4);
  props.int64s().insert_or_assign(*common::from_repr<common::PropertyInt64>(1), 5000);
  // Level 4 is the last index, so there is no entry 5 to read. The threshold stays at the
  // character's own level, 4500; of the total of 5000, 500 lie beyond it and the amount to go is 0
  // rather than negative.
  const auto top = player::get_level_info(PlayerProperties(&props), xp);
  Check::equal(top.next_level_total_xp, std::uint64_t{4500}, "last level total");
  Check::equal(top.xp_into_level, std::uint64_t{500}, "into the last level");
  Check::equal(top.xp_for_next_level, std::uint64_t{0}, "nothing to go");
}

// A vital answers to two ids: 1 and 2 both reach health, and 5 and 6 both reach mana. An update by
// the second id must write the existing kind of record, not create another, hence the check for a
// size of 1.
void second_vital_id_addresses_the_same_record() {
  PlayerState p = new_player();
  WorldEvents ev;
  p.update_vital(2, 10, 20, 25, 0, sample_xp_table().vital_xp_list, ev);
  Check::that(p.vitals.contains(VitalType::Health) && p.vitals.size() == 1, "id 2 writes health");
  Check::that(only_event<events::VitalUpdated>(ev, "id 2").record->vital == VitalType::Health, "event vital");

  // Ranks, start and contribution all 0: the received value stands in for the maximum.
  p.update_vital(4, 0, 0, 77, 0, sample_xp_table().vital_xp_list, ev);
  // The three parts add up to 0, which would leave stamina with no maximum at all, so the received
  // current value of 77 is taken instead.
  Check::equal(p.vitals.get(VitalType::Stamina)->base_max, 77U, "base max from the current value");

  // A current-value update for a vital without a record does nothing.
  ev.clear();
  // Id 6 is mana, which was never described. There is no maximum to go with the value, so the
  // update is dropped without creating a record or an event. Health does exist by now, and the
  // same call for id 1 changes it and reports once.
  p.update_vital_current(6, 12, ev);
  Check::that(ev.empty() && !p.vitals.contains(VitalType::Mana), "mana unknown");
  p.update_vital_current(1, 12, ev);
  Check::equal(only_event<events::VitalUpdated>(ev, "health current").record->current, 12U, "health current");
}

void invalid_training_counts_as_untrained() {
  PlayerState p = new_player();
  WorldEvents ev;
  const auto xp = sample_xp_table();
  // Training 7 is outside the known range and is stored as 0. The experience then comes from the
  // trained list: rank 1 reads entry 2, which is 54. A missing value would turn into 0 through
  // value_or and fail the comparison.
  p.update_skill(6, 1, 7, 0, 0, dat::SkillTable::default_(), xp, ev);
  const auto& record = *only_event<events::SkillUpdated>(ev, "training 7").record;
  Check::equal(record.training, 0U, "training");
  Check::equal(record.next_level_xp.value_or(0), xp.trained_skill_xp_list[2], "trained list");
  // The record belongs to the event in the list, so its checks have to come before this clear.
  // Training 3 then selects the specialised list, where entry 2 is 108.
  ev.clear();
  p.update_skill(6, 1, 3, 0, 0, dat::SkillTable::default_(), xp, ev);
  Check::equal(only_event<events::SkillUpdated>(ev, "specialised").record->next_level_xp.value_or(0),
               xp.specialized_skill_xp_list[2], "specialised list");
}

// Keeps the list's order and its duplicates, so a comparison shows both where a record stands and
// whether two layers of one spell are present.
std::vector<std::uint16_t> spell_ids_of(const std::vector<Enchantment>& list) {
  std::vector<std::uint16_t> ids;
  for (const auto& e : list) {
    ids.push_back(e.spell_id);
  }
  return ids;
}

void enchantment_list_upserts_and_removals() {
  PlayerState p = new_player();
  WorldEvents ev;
  Enchantment a = effect(100, 1, stat_mod::kAdditive | stat_mod::kAttribute, 1, 5.0F);
  Enchantment b = effect(200, 2, stat_mod::kAdditive | stat_mod::kAttribute, 2, 5.0F);
  Enchantment b2 = b;
  b2.layer = 2;  // same spell, another layer: a separate record
  Check::that(p.upsert_multiple_enchantments(kPlayer, std::vector<Enchantment>{a, b, b2}, ev), "upsert list");
  // The edited copy has the spell id and layer of the record already stored, so the upsert
  // overwrites that record at index 0 instead of appending a fourth.
  a.stat_mod_value = 8.0F;
  Check::that(p.upsert_enchantment(kPlayer, a, ev), "upsert replaces");
  Check::that(spell_ids_of(p.enchantments) == std::vector<std::uint16_t>{100, 200, 200}, "replaced in place");
  Check::equal(p.enchantments.front().stat_mod_value, 8.0F, "new value");

  Check::that(p.remove_enchantment(kPlayer, 200, 0, ev), "remove layer 0");
  // The return value says whether the call was meant for this character, not whether the list
  // changed. Removing an absent pair therefore still returns true and sends an event, which makes
  // four events for four calls.
  Check::that(p.remove_enchantment(kPlayer, 999, 0, ev), "remove a pair that is not there");
  Check::equal(ev.size(), std::size_t{4}, "one event per call");
  const auto& last = *std::get<events::PlayerEnchantmentsUpdated>(ev.back()).enchantments;
  Check::that(last == p.enchantments, "the event carries the unchanged list");
  Check::that(spell_ids_of(last) == std::vector<std::uint16_t>{100, 200}, "layer 2 of spell 200 left");

  // Removal matches spell and layer together. Layer 0 of spell 200 went earlier, so the pair {200,
  // 2} is needed to take out the last one.
  Check::that(p.remove_multiple_enchantments(kPlayer, std::vector<protocol::EnchantmentLayer>{{100, 0}, {200, 2}}, ev),
              "remove list");
  Check::that(p.enchantments.empty(), "all removed");

  // Another target: nothing changes, nothing is reported.
  const std::size_t before = ev.size();
  // Both calls name another guid, so they return false before touching the list or adding an
  // event. Together with the removal of an absent pair above, this separates "not for me" from
  // "nothing to do".
  Check::that(!p.upsert_enchantment(Guid{0x50000002}, a, ev), "other guid upsert");
  Check::that(!p.purge_enchantments(Guid{0x50000002}, player::EnchantmentPurge::All, ev), "other guid purge");
  Check::that(p.enchantments.empty() && ev.size() == before, "untouched");
}

void purges_spare_vitae_and_what_helps() {
  // One effect of each sort: flagged beneficial, not flagged, and vitae. The vitae entry has no
  // beneficial flag either, so a harmful purge that looked at that flag alone would remove it; the
  // vitae flag has to be tested as well.
  const std::vector<Enchantment> list{
      effect(100, 1, stat_mod::kBeneficial | stat_mod::kAdditive | stat_mod::kAttribute, 1, 5.0F),
      effect(200, 2, stat_mod::kAdditive | stat_mod::kAttribute, 1, -5.0F),
      effect(300, 3, stat_mod::kVitae | stat_mod::kMultiplicative, 0, 0.9F),
  };
  WorldEvents ev;
  PlayerState harmful = new_player();
  // The list is assigned directly and reports nothing, so the two events counted at the end come
  // from the two purges. Each character gets its own copy, since the first purge would otherwise
  // leave the second with less to remove.
  harmful.enchantments = list;
  Check::that(harmful.purge_enchantments(kPlayer, player::EnchantmentPurge::Harmful, ev), "harmful purge");
  Check::that(spell_ids_of(harmful.enchantments) == std::vector<std::uint16_t>{100, 300}, "harmful purge keeps");
  PlayerState all = new_player();
  all.enchantments = list;
  Check::that(all.purge_enchantments(kPlayer, player::EnchantmentPurge::All, ev), "full purge");
  Check::that(spell_ids_of(all.enchantments) == std::vector<std::uint16_t>{300}, "full purge keeps vitae");
  Check::equal(ev.size(), std::size_t{2}, "one event per purge");
}

void spellbook_reports_ids_ascending() {
  PlayerState p = new_player();
  WorldEvents ev;
  p.add_spell(50, ev);
  p.add_spell(7, ev);
  p.add_spell(50, ev);  // learning again keeps one entry
  p.remove_spell(99, ev);
  p.remove_spell(50, ev);
  // Five calls give five events, even for the repeated 50 and the unknown 99. The indexes below
  // follow the calls: entry 1 is learning 7, entry 3 forgetting 99 and entry 4 forgetting 50.
  Check::equal(ev.size(), std::size_t{5}, "every call reports");
  // This event is read after the later removals and still lists 7 and 50, so each event must carry
  // the spellbook as it was at the time of its call.
  const auto& learned = std::get<events::SpellLearned>(ev[1]);
  Check::that(*learned.spell_ids == std::vector<std::uint32_t>{7, 50} && learned.spell_id == 7 && !learned.spell_name,
              "learned 7, no name yet");
  Check::that(*std::get<events::SpellForgotten>(ev[3]).spell_ids == std::vector<std::uint32_t>{7, 50},
              "forgetting an unknown spell changes nothing");
  Check::that(*std::get<events::SpellForgotten>(ev[4]).spell_ids == std::vector<std::uint32_t>{7}, "forgot 50");
  Check::that(p.current_spell_ids() == std::vector<std::uint32_t>{7}, "spellbook");
}

// The airborne flag guards the velocity: while it is set, begin_jump leaves the 5.0 alone instead
// of replacing it with 9.0. land() must clear both the flag and the velocity, otherwise the next
// jump would be ignored. No guid is needed, as jumping does not look at one.
void jump_is_not_retriggered_in_the_air() {
  PlayerState p;
  p.begin_jump(5.0F);
  Check::that(p.is_airborne, "airborne");
  Check::equal(p.jump_velocity, 5.0F, "velocity");
  p.begin_jump(9.0F);
  Check::equal(p.jump_velocity, 5.0F, "second jump ignored");
  p.land();
  Check::that(!p.is_airborne && p.jump_velocity == 0.0F, "landed");
  p.begin_jump(9.0F);
  Check::equal(p.jump_velocity, 9.0F, "a new jump after landing");
}

void character_options_live_in_two_words() {
  using common::CharacterOption;
  PlayerState p;
  Check::that(!p.character_option_enabled(CharacterOption::UseCraftingChanceOfSuccessDialog), "craft dialog off");
  Check::that(!p.character_option_enabled(CharacterOption::ShowYourHelmOrHeadGear), "helm off");
  // The option's position decides which of the two words it goes to, so the check on the first
  // word guards against setting a bit in the wrong one. Leaving out the second argument switches
  // the option on; passing false clears the same bit again.
  p.set_character_option(CharacterOption::ShowYourHelmOrHeadGear);
  Check::equal(p.character_options2.bits(), 0x00100000U, "second word");
  Check::equal(p.character_options1.bits(), 0U, "first word untouched");
  Check::that(p.character_option_enabled(CharacterOption::ShowYourHelmOrHeadGear), "helm on");
  Check::that(!p.character_option_enabled(CharacterOption::ListenToTradeChat), "trade chat still off");
  p.set_character_option(CharacterOption::ShowYourHelmOrHeadGear, false);
  Check::equal(p.character_options2.bits(), 0U, "cleared again");
}

// Apart from the two parameters the messages are identical, so any difference in the reported
// events comes from the forced sequence or the flags. Flag value 4 marks the player as grounded
// and 0 as off the ground.
protocol::game_messages::UpdatePosition position_message(std::uint16_t force_position, std::uint32_t flags) {
  protocol::game_messages::UpdatePosition m;
  m.guid = kPlayer;
  m.flags = flags;
  m.position.landblock_id = 0xA9B40019;
  m.position.coords = {84.0F, 7.5F, 94.0F};
  m.instance_sequence = 3;
  m.position_sequence = 4;
  m.teleport_sequence = 5;
  m.force_position_sequence = force_position;
  return m;
}

void forced_reposition_across_wrap_around() {
  PlayerState p = new_player();
  WorldEvents ev;
  p.update_position_from_server(position_message(65535, 4), ev);
  // The first position reports the grounded flag; 65535 is behind 0, so nothing is forced.
  Check::that(only_event<events::PlayerGroundedUpdated>(ev, "first position").grounded, "grounded");
  // The forced sequence is stored although it did not force anything. The next message is compared
  // with this 65535, and without storing it the step across the wrap could not be tested.
  Check::that(p.instance_sequence == 3 && p.position_sequence == 4 && p.teleport_sequence == 5 &&
                  p.force_position_sequence == 65535,
              "sequences stored");
  ev.clear();
  const auto message = position_message(2, 4);
  // In 16-bit arithmetic 2 - 65535 is 3, a small step forward, so 2 counts as newer although it is
  // the smaller number. A plain greater-than test would miss it. The flags still say grounded, so
  // no grounded event comes with it.
  p.update_position_from_server(message, ev);
  const auto& forced = only_event<events::ForcedReposition>(ev, "2 after 65535");
  Check::that(forced.guid == kPlayer && forced.pos == message.position && forced.sequence == 2, "forced payload");

  // Leaving the ground reports the flag before the reposition.
  ev.clear();
  // Two things change at once: the sequence moves from 2 to 3 and the flags from 4 to 0. Sending
  // the same message again changes neither, and the list stays empty.
  p.update_position_from_server(position_message(3, 0), ev);
  Check::that(ev.size() == 2 && std::holds_alternative<events::PlayerGroundedUpdated>(ev[0]) &&
                  std::holds_alternative<events::ForcedReposition>(ev[1]),
              "grounded change, then forced reposition");
  ev.clear();
  p.update_position_from_server(position_message(3, 0), ev);
  Check::that(ev.empty(), "the same position again reports nothing");
}


// Every resistance reads its own augmentation property; the property numbers do not run in the
// order of the resistances (acid's comes before fire's), so each pairing is checked alone.
void each_resistance_reads_its_own_augmentation() {
  using common::PropertyInt;
  using world::player::Resistances;
  const PlayerState p;  // no attributes: strength + endurance 0, so no natural resistance
  const Resistances none = player::player_resistances(p, PlayerProperties());
  Check::that(none == Resistances{1, 1, 1, 1, 1, 1, 1, 0.5F}, "no augmentation: 1.0 each, nether capped at 0.5");
  // The pointer to member lets one loop address a different field in each case.
  struct Case {
    PropertyInt augmentation;
    float Resistances::* resistance;
    const char* name;
  };
  const Case cases[] = {
      {PropertyInt::AugmentationResistanceSlash, &Resistances::slash, "slash"},
      {PropertyInt::AugmentationResistancePierce, &Resistances::pierce, "pierce"},
      {PropertyInt::AugmentationResistanceBlunt, &Resistances::bludgeon, "bludgeon"},
      {PropertyInt::AugmentationResistanceFire, &Resistances::fire, "fire"},
      {PropertyInt::AugmentationResistanceFrost, &Resistances::cold, "cold"},
      {PropertyInt::AugmentationResistanceAcid, &Resistances::acid, "acid"},
      {PropertyInt::AugmentationResistanceLightning, &Resistances::electric, "electric"},
      {PropertyInt::AugmentationResistanceNether, &Resistances::nether, "nether"},
  };
  for (const auto& c : cases) {
    // A fresh property set for each case keeps the earlier augmentations from adding up.
    common::WorldObjectProperties props;
    props.ints().insert_or_assign(c.augmentation, 5);  // 5 augmentations take half off
    Resistances expected = none;
    // Seven of the fields go from 1.0 to 0.5. Nether goes from its capped 0.5 to 0.25, so the cap
    // applies before the augmentation; capping afterwards would leave 0.5. The whole structure is
    // compared, so a property wired to the wrong field shows up both as a missing change and as an
    // unexpected one.
    expected.*c.resistance *= 0.5F;
    const Resistances got = player::player_resistances(p, PlayerProperties(&props));
    Check::that(got == expected, fmt::format("{}: got {} {} {} {} {} {} {} {}", c.name, got.slash, got.pierce,
                                             got.bludgeon, got.fire, got.cold, got.acid, got.electric, got.nether));
  }
}

// A second description (after a teleport or a re-login) replaces everything the first carried.
// Without a position it leaves the player's entity where it is and moves nothing; the name field
// wins over a name in its property list.
void repeated_description_replaces_and_keeps_the_position() {
  using common::PropertyString;
  // The state is a reference into the host, so the host has to live as long as the scenario uses
  // it.
  World host = message_support::host_world();
  world::state::WorldState& w = host.state();
  const common::WorldPosition where{0xA9B40019, {84.0F, 7.0F, 12.0F}, {}};
  const Guid kept{0x70000001}, worn{0x70000002}, later{0x70000003};
  protocol::PlayerDescriptionEventData first;
  first.guid = kPlayer;
  first.name = "Player";
  first.position = where;
  first.inventory = {kept};
  // The worn item is listed under equipment alone, yet the check below finds it in the inventory
  // as well. Replacing the inventory must therefore drop both the kept and the worn item.
  first.equipment = {{worn, 1, 0}};
  // The spellbook is optional and has to be created before it can be filled. The second
  // description leaves it absent, which must empty the known spells rather than keep 50.
  first.spellbook.emplace();
  first.spellbook->insert_or_assign(50U, 0U);
  first.skills.insert_or_assign(6U, protocol::SkillData{5, 2, 10, 0});
  first.enchantments.push_back(effect(100, 1, stat_mod::kAdditive | stat_mod::kAttribute, 1, 5.0F));
  message_support::drive(host, message_support::game_event(protocol::game_events::PlayerDescription{first}, kPlayer));
  Check::that(w.player().inventory.contains(worn) && w.player().skills.size() == 1 && w.player().enchantments.size() == 1 &&
                  w.player().current_spell_ids() == std::vector<std::uint32_t>{50},
              "the first description is stored");
  const auto* body = w.scene().body(world::spatial::SpatialBodyId::local_player(kPlayer));
  Check::that(body != nullptr && body->pose == where, "the player's body stands where the first one said");

  protocol::PlayerDescriptionEventData second;
  second.guid = kPlayer;
  second.name = "Renamed";
  // The two names differ on purpose: if the property list were applied over the name field, the
  // entity would end up as "Old Name".
  second.properties.strings().insert_or_assign(PropertyString::Name, std::string("Old Name"));
  second.inventory = {later};
  const auto ev =
      message_support::drive(host, message_support::game_event(protocol::game_events::PlayerDescription{second}, kPlayer));
  // Only the description's own reports: no position, body or grounded event.
  message_support::expect_kinds(ev, {"DerivedStatsUpdated", "PlayerInfo", "LevelInfoUpdated"}, "second description");
  const auto& info = *message_support::event_at<events::PlayerInfo>(ev, 1, "second description").info;
  Check::that(info.entity.position == where, "PlayerInfo keeps the entity's position");
  Check::equal(std::string(info.entity.name().value_or("")), std::string("Renamed"), "the name field wins");
  Check::that(w.player_entity() != nullptr && w.player_entity()->position == where, "the entity has not moved");
  // The body is looked up again instead of reusing the earlier pointer, which handling the second
  // description could have left stale.
  body = w.scene().body(world::spatial::SpatialBodyId::local_player(kPlayer));
  Check::that(body != nullptr && body->pose == where, "nor has its body");
  Check::that(w.player().inventory.size() == 1 && w.player().inventory.contains(later), "inventory replaced");
  Check::that(w.player().equipped.empty() && w.player().skills.empty() && w.player().enchantments.empty() &&
                  w.player().current_spell_ids().empty(),
              "equipment, skills, enchantments and spellbook replaced by the second description's (none)");
}

}  // namespace

// The scenario functions have internal linkage, so this list is how they become reachable from
// outside. A new scenario needs an entry here, with the "player/" prefix that its neighbours
// share.
void register_player_scenarios(std::vector<Scenario>& out) {
  out.push_back({"player/vital_contribution_rounds_half_up", vital_contribution_rounds_half_up});
  out.push_back({"player/attributes_of_100_feed_each_vital", attributes_of_100_feed_each_vital});
  out.push_back({"player/skill_values_from_their_formulas", skill_values_from_their_formulas});
  out.push_back({"player/floors_of_debuffed_values", floors_of_debuffed_values});
  out.push_back({"player/armor_goes_negative_down_to_minus_400", armor_goes_negative_down_to_minus_400});
  out.push_back({"player/unchanged_stats_are_reported_once", unchanged_stats_are_reported_once});
  out.push_back({"player/level_summary_from_properties", level_summary_from_properties});
  out.push_back({"player/second_vital_id_addresses_the_same_record", second_vital_id_addresses_the_same_record});
  out.push_back({"player/invalid_training_counts_as_untrained", invalid_training_counts_as_untrained});
  out.push_back({"player/enchantment_list_upserts_and_removals", enchantment_list_upserts_and_removals});
  out.push_back({"player/purges_spare_vitae_and_what_helps", purges_spare_vitae_and_what_helps});
  out.push_back({"player/spellbook_reports_ids_ascending", spellbook_reports_ids_ascending});
  out.push_back({"player/jump_is_not_retriggered_in_the_air", jump_is_not_retriggered_in_the_air});
  out.push_back({"player/character_options_live_in_two_words", character_options_live_in_two_words});
  out.push_back({"player/forced_reposition_across_wrap_around", forced_reposition_across_wrap_around});
  out.push_back({"player/each_resistance_reads_its_own_augmentation", each_resistance_reads_its_own_augmentation});
  out.push_back({"player/repeated_description_replaces_and_keeps_the_position",
                 repeated_description_replaces_and_keeps_the_position});
}

}  // namespace sorrelwick::scenarios
