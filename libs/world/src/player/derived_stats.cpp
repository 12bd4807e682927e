// SPDX-License-Identifier: MIT
#include "sorrelwick/world/player/derived_stats.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/world/magic/enchantment.hpp"

namespace sorrelwick::world::player {

namespace {

using common::AttributeType;
using common::PropertyFloat;
using common::PropertyInt;
using common::SkillType;
using common::VitalType;

// Enchantments are looked up by plain number. Attribute, vital and skill numbers are separate
// ranges, so each must be paired with the selection masks of its own kind.
constexpr std::uint32_t id_of(AttributeType attribute) noexcept { return static_cast<std::uint32_t>(attribute); }
constexpr std::uint32_t id_of(VitalType vital) noexcept { return static_cast<std::uint32_t>(vital); }
constexpr std::uint32_t id_of(SkillType skill) noexcept { return static_cast<std::uint32_t>(skill); }

// round(M × base + S) in single precision, still a float so callers can floor it first.
float enchanted(const PlayerState& player, std::uint32_t multiplier_mask, std::uint32_t addition_mask,
                std::uint32_t key, std::uint32_t base) {
  // The multiplier and the sum are looked up under different masks but the same key, so a single
  // enchantment kind does not count as both unless the masks say so.
  const float m = magic::enchantment_multiplier(player.enchantments, multiplier_mask, key);
  const float s = magic::enchantment_sum(player.enchantments, addition_mask, key);
  // With a multiplier of 1.5, a base of 41 and a sum of 10 this gives 71.5, rounded to 72. The
  // result can be negative, so callers apply their floor before converting to unsigned. Bases
  // above 2^24 may lose their lowest digits in single precision.
  return common::round_half_away_from_zero(m * static_cast<float>(base) + s);
}

// The value before enchantments. A missing record reads as 0, which is indistinguishable from a
// stored 0; `attribute_value` checks for the record itself where that matters.
std::uint32_t attribute_base(const PlayerState& player, AttributeType attribute) noexcept {
  const AttributeRecord* record = player.attributes.get(attribute);
  return record != nullptr ? record->base : 0;
}

// An attribute as the vital and skill formulas read it. A missing record counts 0 either way;
// `get_attribute_current` alone would floor it to 1.
std::uint32_t attribute_value(const PlayerState& player, AttributeType attribute, AttributeSource source) {
  if (!player.attributes.contains(attribute)) {
    return 0;
  }
  // The current value is worked out afresh from the base and the enchantments, not read from the
  // record's cached `current`, so the formulas do not depend on a refresh having run.
  return source == AttributeSource::Base ? attribute_base(player, attribute) : get_attribute_current(player, attribute);
}

// No rank entry counts as 0. The sum wraps in 32 bits instead of saturating, as do the later
// additions built on it.
std::uint32_t rank_sum(const RankInputs* inputs) noexcept {
  return inputs != nullptr ? common::wrapping_add(inputs->ranks, inputs->start) : 0;
}

// The resistance keys in report order, each with the integer property counting its
// augmentations.
struct ResistanceKey {
  PropertyFloat resistance;
  PropertyInt augmentation;
};
// The order matters: `player_resistances` fills its result by position from this table, so moving
// a row without moving the matching member would swap two reported values.
constexpr std::array<ResistanceKey, 8> kResistanceKeys{{
    {PropertyFloat::ResistSlash, PropertyInt::AugmentationResistanceSlash},
    {PropertyFloat::ResistPierce, PropertyInt::AugmentationResistancePierce},
    {PropertyFloat::ResistBludgeon, PropertyInt::AugmentationResistanceBlunt},
    {PropertyFloat::ResistFire, PropertyInt::AugmentationResistanceFire},
    {PropertyFloat::ResistCold, PropertyInt::AugmentationResistanceFrost},
    {PropertyFloat::ResistAcid, PropertyInt::AugmentationResistanceAcid},
    {PropertyFloat::ResistElectric, PropertyInt::AugmentationResistanceLightning},
    {PropertyFloat::ResistNether, PropertyInt::AugmentationResistanceNether},
}};

// Armour below this is reported as this.
constexpr std::int32_t kArmorFloor = -400;

// A missing property reads as 0, and a stored -1 reads as 18446744073709551615.
std::uint64_t u64_property(const PlayerProperties& properties, common::PropertyInt64 key) {
  // A stored negative value reads as its two's-complement bit pattern, like any other u64 view
  // of the signed store.
  return static_cast<std::uint64_t>(properties.get_int64(key).value_or(0));
}

// Unsigned subtraction would wrap when b is larger; 50 minus 80 gives 0 here.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

}  // namespace

// With no store behind it, each getter answers as if the property were missing, so callers'
// `value_or` defaults cover both cases.
std::optional<std::int32_t> PlayerProperties::get_int(common::PropertyInt key) const noexcept {
  return store_ != nullptr ? common::get_int_prop(*store_, key) : std::nullopt;
}

std::optional<std::int64_t> PlayerProperties::get_int64(common::PropertyInt64 key) const noexcept {
  return store_ != nullptr ? common::get_int64_prop(*store_, key) : std::nullopt;
}

std::optional<double> PlayerProperties::get_float(common::PropertyFloat key) const noexcept {
  return store_ != nullptr ? common::get_float_prop(*store_, key) : std::nullopt;
}

// Names the attributes and the divisor that `derive_skill_value` combines as (first + second) /
// divisor. The formula carries no rounding or enchantment of its own, and every divisor returned
// is non-zero.
std::optional<SkillFormula> skill_formula(SkillType skill) noexcept {
  constexpr auto Strength = AttributeType::Strength;
  constexpr auto Quickness = AttributeType::Quickness;
  constexpr auto Coordination = AttributeType::Coordination;
  constexpr auto Focus = AttributeType::Focus;
  constexpr auto Self = AttributeType::Self;
  using S = SkillType;
  switch (skill) {
    case S::Axe: case S::Dagger: case S::Mace: case S::Spear: case S::Staff: case S::Sword: case S::UnarmedCombat:
    case S::TwoHandedCombat: case S::HeavyWeapons: case S::LightWeapons:
      // Strength 100 and Coordination 61 give 161 / 3, or 53.67, which the caller rounds to 54.
      return SkillFormula{Strength, Coordination, 3};
    case S::Bow: case S::Crossbow: case S::Sling: case S::ThrownWeapon: case S::MissileWeapons:
      // An odd value lands on a half and rounds up: Coordination 75 gives 37.5 and so 38.
      return SkillFormula{Coordination, std::nullopt, 2};  // the bow family halves a single attribute
    case S::MeleeDefense: case S::MissileDefense: case S::FinesseWeapons: case S::Shield: case S::DualWield:
    case S::Recklessness: case S::SneakAttack: case S::DirtyFighting:
      return SkillFormula{Quickness, Coordination, 3};
    case S::ArcaneLore: case S::ManaConversion:
      return SkillFormula{Focus, Self, 6};
    case S::MagicDefense:
      return SkillFormula{Focus, Self, 7};
    case S::Spellcraft: case S::Deception: case S::Awareness: case S::ArmsAndArmorRepair: case S::CreatureEnchantment:
    case S::ItemEnchantment: case S::LifeMagic: case S::WarMagic: case S::Leadership: case S::Loyalty:
    case S::VoidMagic: case S::Summoning:
      return SkillFormula{Focus, Self, 4};
    case S::ItemTinkering: case S::Healing: case S::Lockpick: case S::WeaponTinkering: case S::ArmorTinkering:
    case S::MagicItemTinkering: case S::Fletching: case S::Alchemy: case S::Cooking: case S::Salvaging:
    case S::Gearcraft:
      return SkillFormula{Focus, Coordination, 3};
    case S::AssessPerson: case S::AssessCreature:
      return SkillFormula{Focus, Self, 2};
    case S::Jump:
      return SkillFormula{Strength, Quickness, 2};
    case S::Run:
      // A divisor of 1 passes the whole attribute into the skill.
      return SkillFormula{Quickness, std::nullopt, 1};
    case S::Challenge:
      return SkillFormula{Strength, Self, 4};
    default:
      break;
  }
  return std::nullopt;  // only reachable with a value cast from outside the named skills
}

// Takes the enchanted value and then applies a floor chosen from the unenchanted base. Base 50
// with a sum of -45 gives 5, raised to 10; base 8 with a sum of -10 gives -2, raised to 1. An
// attribute without a record has base 0 and still yields at least 1.
std::uint32_t get_attribute_current(const PlayerState& player, AttributeType attribute) {
  const std::uint32_t base = attribute_base(player, attribute);
  const float v = enchanted(player, magic::selection::kAttributeMultiplier, magic::selection::kAttributeAddition,
                            id_of(attribute), base);
  // Debuffs cannot take an attribute below 10 (or below 1 for one that starts under 10).
  const float floor = base >= 10 ? 10.0F : 1.0F;
  // The maximum is taken while the value is still a float, because after the unsigned conversion a
  // negative result would already have become 0.
  return common::saturating_cast<std::uint32_t>(std::max(v, floor));
}

// Gives only the attribute's share of a vital, without ranks or the vital's own enchantments.
// Health takes half of Endurance, so 75 gives 37.5 and rounds to 38. Stamina takes all of
// Endurance.
std::uint32_t calculate_vital_attribute_contribution(const PlayerState& player, VitalType vital,
                                                     AttributeSource source) {
  switch (vital) {
    case VitalType::Health: {
      const std::uint32_t endurance = attribute_value(player, AttributeType::Endurance, source);
      return common::saturating_cast<std::uint32_t>(
          common::round_half_away_from_zero(static_cast<float>(endurance) * 0.5F));
    }
    case VitalType::Stamina:
      return attribute_value(player, AttributeType::Endurance, source);
    case VitalType::Mana:
      // Leaves the switch for the shared return below, which also gives the function a result for
      // a value outside the three named vitals.
      break;
  }
  return attribute_value(player, AttributeType::Self, source);
}

// Attribute enchantments enter through the contribution, and vital enchantments are then applied
// to the total. With 40 from ranks and start and an Endurance of 100, Health has a sum of 90; a
// vital sum of 5 then makes it 95.
std::uint32_t calculate_vital_current(const PlayerState& player, VitalType vital) {
  const std::uint32_t ranks = rank_sum(player.vital_ranks.get(vital));
  const std::uint32_t contribution = calculate_vital_attribute_contribution(player, vital, AttributeSource::Current);
  const std::uint32_t sum = common::wrapping_add(ranks, contribution);
  const float x =
      enchanted(player, magic::selection::kVitalMultiplier, magic::selection::kVitalAddition, id_of(vital), sum);
  // Chosen from the total before vital enchantments, so a debuff cannot lower its own floor. A
  // total of 4 or less may fall to 1, a larger one only to 5.
  const float floor = sum >= 5 ? 5.0F : 1.0F;
  return common::saturating_cast<std::uint32_t>(std::max(x, floor));
}

// Takes ranks and start as arguments instead of looking them up, so it can be asked about values
// that the player does not have. `source` selects the attribute values and also whether skill
// enchantments apply.
std::uint32_t derive_skill_value(const PlayerState& player, SkillType skill, std::uint32_t ranks, std::uint32_t start,
                                 AttributeSource source) {
  std::uint32_t part = 0;  // a value that is not a skill has no attribute part
  if (const auto formula = skill_formula(skill)) {
    const std::uint32_t first = attribute_value(player, formula->first, source);
    const std::uint32_t second = formula->second ? attribute_value(player, *formula->second, source) : 0;
    // The attributes are added before the single division and rounding. For 52 and 52 with divisor
    // 3 this gives 34.67 and so 35, where rounding each share separately would give 17 + 17 = 34.
    part = common::saturating_cast<std::uint32_t>(common::round_half_away_from_zero(
        static_cast<float>(common::wrapping_add(first, second)) / static_cast<float>(formula->divisor)));
  }
  const std::uint32_t sum = common::wrapping_add(common::wrapping_add(ranks, start), part);
  // The base value returns before enchantments are applied and stays in integers, so large sums
  // keep full precision.
  if (source == AttributeSource::Base) {
    return sum;
  }
  // The saturating conversion is the floor at 0.
  return common::saturating_cast<std::uint32_t>(
      enchanted(player, magic::selection::kSkillMultiplier, magic::selection::kSkillAddition, id_of(skill), sum));
}

// Recomputes the cached fields in place from bases, ranks and enchantments. Running it again with
// unchanged inputs gives the same values. It updates existing records only and never adds one.
void refresh_cached_derived_stat_inputs(PlayerState& player) {
  // Attributes first: the vitals and skills below read their fresh `current`.
  for (auto& [attribute, record] : player.attributes) {
    record.current = get_attribute_current(player, attribute);
  }
  for (const VitalType vital : {VitalType::Health, VitalType::Stamina, VitalType::Mana}) {
    const auto it = player.vitals.find(vital);
    if (it == player.vitals.end()) {
      continue;
    }
    VitalRecord& record = it->second;
    // Built from base attributes with neither enchantments nor a floor, so it can be 0 while
    // `current_max` is at least 1.
    record.base_max = common::wrapping_add(rank_sum(player.vital_ranks.get(vital)),
                                           calculate_vital_attribute_contribution(player, vital, AttributeSource::Base));
    // Must be set before the comparison below, which would otherwise clamp against the previous
    // maximum.
    record.current_max = calculate_vital_current(player, vital);
    // Compared as signed values, as the server's own model does: a present value with the top
    // bit set reads negative and is left alone.
    if (static_cast<std::int32_t>(record.current) > static_cast<std::int32_t>(record.current_max)) {
      // The present value is only ever lowered. With a maximum of 95, 120 becomes 95 and 80 stays
      // 80; a rising maximum does not refill the vital.
      record.current = record.current_max;
    }
  }
  // Driven by the rank entries: a skill record with no ranks keeps the values it had, and ranks
  // with no skill record are passed over.
  for (const auto& [skill, inputs] : player.skill_ranks) {
    const auto it = player.skills.find(skill);
    if (it == player.skills.end()) {
      continue;
    }
    it->second.base = derive_skill_value(player, skill, inputs.ranks, inputs.start, AttributeSource::Base);
    it->second.current = derive_skill_value(player, skill, inputs.ranks, inputs.start, AttributeSource::Current);
  }
}

// Collects the inputs and leaves the combination to the magic code. Strength and Endurance are
// passed without enchantments, so a buff to either does not change the resistance by this path.
float player_resistance_current(const PlayerState& player, const PlayerProperties& properties, PropertyFloat key) {
  // A missing property means a factor of 1.0, not 0.
  const float base = static_cast<float>(properties.get_float(key).value_or(1.0));
  const std::uint32_t strength = attribute_base(player, AttributeType::Strength);
  const std::uint32_t endurance = attribute_base(player, AttributeType::Endurance);
  std::int32_t augmentations = 0;
  for (const ResistanceKey& entry : kResistanceKeys) {
    if (entry.resistance == key) {
      // A key outside the table never gets here and is evaluated with 0 augmentations.
      augmentations = properties.get_int(entry.augmentation).value_or(0);
      break;
    }
  }
  return magic::get_player_enchanted_resistance(player.enchantments, common::to_repr(key), strength, endurance,
                                                augmentations, base);
}

Resistances player_resistances(const PlayerState& player, const PlayerProperties& properties) {
  std::array<float, kResistanceKeys.size()> values{};
  for (std::size_t i = 0; i < kResistanceKeys.size(); ++i) {
    values[i] = player_resistance_current(player, properties, kResistanceKeys[i].resistance);
  }
  // Positional, so the members of `Resistances` must follow the row order of `kResistanceKeys`.
  return {values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
}

// Missing armour starts from 0 and can still be changed by enchantments. The floor is applied
// last: -450 is reported as -400, while -120 stays.
std::int32_t player_armor(const PlayerState& player, const PlayerProperties& properties) {
  const std::int32_t base = properties.get_int(PropertyInt::ArmorLevel).value_or(0);
  return std::max(magic::get_enchanted_armor(base, player.enchantments), kArmorFloor);
}

float player_vitae(const PlayerState& player) {
  // The 0 is a filler argument, since key matching is switched off and the mask alone selects the
  // enchantments.
  return magic::enchantment_multiplier(player.enchantments, magic::selection::kVitae, 0, magic::KeyMatch::Ignored);
}

// Changes the player as well as reporting on it: the refresh rewrites the caches and may lower a
// vital's present value. It has to come before the snapshots, or they could show values from
// before the last change. Resistances, armour and vitae are computed directly and do not use those
// caches.
DerivedStatsData derive_player_stats(PlayerState& player, const PlayerProperties& properties) {
  refresh_cached_derived_stat_inputs(player);
  DerivedStatsData data;
  data.attributes = player.attribute_snapshot();
  data.vitals = player.vital_snapshot();
  data.skills = player.skill_snapshot();
  data.resistances = player_resistances(player, properties);
  data.armor = player_armor(player, properties);
  data.vitae = player_vitae(player);
  return data;
}

// Returns true when an event was appended. The player's caches are refreshed even when it returns
// false.
bool report_player_derived_stats(PlayerState& player, const PlayerProperties& properties,
                                 events::WorldEvents& events) {
  DerivedStatsData data = derive_player_stats(player, properties);
  // With nothing sent yet there is nothing to compare, so the first call reports whatever the
  // values are.
  if (player.last_sent_stats && *player.last_sent_stats == data) {
    return false;
  }
  auto shared = events::share(std::move(data));
  // Copied before the next line moves the pointer into the event; after that move `shared` must
  // not be dereferenced.
  player.last_sent_stats = *shared;
  events.emplace_back(events::DerivedStatsUpdated{std::move(shared)});
  return true;
}

// The level indexes the list of total experience directly. With a list of 0, 0, 1000, 3000, level
// 2 and a total of 1800, the player is 800 into the level, which spans 2000, and the next one
// starts at 3000.
LevelInfo get_level_info(const PlayerProperties& properties, const dat::XpTable& xp_table) {
  LevelInfo info;
  info.total_xp = u64_property(properties, kTotalXpProperty);
  info.unassigned_xp = u64_property(properties, kUnassignedXpProperty);
  info.property_int64_6 = u64_property(properties, kInt64Property6);
  // Signed properties read as their u32 bit pattern; a negative level lands past the list.
  info.level = static_cast<std::uint32_t>(properties.get_int(PropertyInt::Level).value_or(0));
  info.skill_credits = static_cast<std::uint32_t>(properties.get_int(PropertyInt::AvailableSkillCredits).value_or(0));

  const auto& levels = xp_table.character_level_xp_list;
  // Indices are formed in 64 bits so that level 0xFFFFFFFF does not wrap round to list[0].
  const std::uint64_t level = info.level;
  // True only when both this level's entry and the next exist. An empty list goes to the other
  // branch.
  if (level + 1 < levels.size()) {
    const std::uint64_t cur = levels[level];
    const std::uint64_t next = levels[level + 1];
    info.next_level_total_xp = next;
    // A total below the level's own threshold gives 0 progress instead of wrapping to a huge
    // number.
    info.xp_into_level = saturating_sub(info.total_xp, cur);
    info.xp_for_next_level = saturating_sub(next, cur);
  } else {
    // At the last listed level the threshold is that level's own. Beyond the list it is 0, so the
    // entire total counts as progress into the level.
    const std::uint64_t cur = level < levels.size() ? levels[level] : 0;
    info.next_level_total_xp = cur;
    info.xp_into_level = saturating_sub(info.total_xp, cur);
    // Zero marks that no further level is listed, so a caller computing a fraction of the level
    // must check for it before dividing.
    info.xp_for_next_level = 0;
  }
  return info;
}

}  // namespace sorrelwick::world::player
