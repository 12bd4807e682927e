// SPDX-License-Identifier: MIT
// Flattening an entity into the record an appraisal panel shows.

#include "sorrelwick/world/assessment/assessment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sorrelwick/common/item_type.hpp"
#include "sorrelwick/common/properties.hpp"

namespace sorrelwick::world::assessment {

using common::PropertyBool;
using common::PropertyFloat;
using common::PropertyInt;
using common::PropertyString;
using common::WorldObjectProperties;

namespace {

// Builds one flat Assessment from an entity's property tables and its identify results.
// Assessment::from_entity drives the work: it reads single properties through string_of, bool_of,
// int_of and float_of, where a missing key becomes an empty optional, and hands the larger parts
// to weapon_of, bonuses_of, wield_requirements_of and weapon_features_of. Where a property and the
// weapon profile can both supply a weapon value, the property is tried first. The imbued-effect
// words are merged once, and the result feeds both the effect texts and the feature list. The
// helpers share only constant tables, so they keep nothing between calls.
struct NamedEffect {
  ImbuedEffectType effect;
  // The identifier form, returned by name_of.
  std::string_view name;
  // The wording for display, returned by display_text and collected by imbued_texts.
  std::string_view text;
};

// Ascending by value: the order the effect list is written in.
constexpr NamedEffect kImbuedEffects[] = {
    {ImbuedEffectType::CriticalStrike, "CriticalStrike", "Critical Strike"},
    {ImbuedEffectType::CripplingBlow, "CripplingBlow", "Crippling Blow"},
    {ImbuedEffectType::ArmorRending, "ArmorRending", "Armor Rending"},
    {ImbuedEffectType::SlashRending, "SlashRending", "Slash Rending"},
    {ImbuedEffectType::PierceRending, "PierceRending", "Pierce Rending"},
    {ImbuedEffectType::BludgeonRending, "BludgeonRending", "Bludgeon Rending"},
    {ImbuedEffectType::AcidRending, "AcidRending", "Acid Rending"},
    {ImbuedEffectType::ColdRending, "ColdRending", "Cold Rending"},
    {ImbuedEffectType::ElectricRending, "ElectricRending", "Electric Rending"},
    {ImbuedEffectType::FireRending, "FireRending", "Fire Rending"},
    {ImbuedEffectType::MeleeDefense, "MeleeDefense", "+1 Melee Defense"},
    {ImbuedEffectType::MissileDefense, "MissileDefense", "+1 Missile Defense"},
    {ImbuedEffectType::MagicDefense, "MagicDefense", "+1 Magic Defense"},
    {ImbuedEffectType::Spellbook, "Spellbook", "Spellbook"},
    {ImbuedEffectType::NetherRending, "NetherRending", "Nether Rending"},
    {ImbuedEffectType::IgnoreSomeMagicProjectileDamage, "IgnoreSomeMagicProjectileDamage",
     "Ignore Some Magic Projectile Damage"},
    {ImbuedEffectType::AlwaysCritical, "AlwaysCritical", "Always Critical"},
    {ImbuedEffectType::IgnoreAllArmor, "IgnoreAllArmor", "Ignore All Armor"},
};

// The bits the five imbued-effect words can carry between them.
constexpr std::uint32_t kImbuedEffectMask = 0xE0007FFFU;
// Bits 0..10 and bit 28. damage_type_of drops the others, whichever source they came from.
constexpr std::uint32_t kDamageTypeMask = 0x100007FFU;
// Item-type bits of things that deal damage (melee weapons, missile weapons, casters), and the
// bit that rules an object out even when it has one of them.
constexpr std::uint32_t kWeaponItemTypes = common::ItemType::WEAPON.bits();
constexpr std::uint32_t kNotAWeaponItemType = common::ItemType::UNRESOLVED.bits();
// Bits 5..8 and 11..14; one of them is enough for the attack-type feature.
constexpr std::uint32_t kAttackTypeFeatureBits = 0x79E0U;

// Resistance-modifier features: kind 2 + i for the i-th damage bit of this list.
constexpr std::uint32_t kResistanceDamageBits[] = {0x1, 0x2, 0x4, 0x20, 0x8, 0x40, 0x10, 0x400};

// Inclusive. An id above it drops the workmanship along with the material.
constexpr std::uint32_t kMaxMaterialId = 77;
// Inclusive, and shared by the slayer feature, wield requirement kind 11 and the creature's own
// type.
constexpr std::uint32_t kMaxCreatureType = 101;
constexpr std::int32_t kMaxWeaponType = 12;
// Starting at 1 makes is_skill reject the 0 that stands in for a missing key.
constexpr std::int32_t kFirstSkill = 1;
constexpr std::int32_t kLastSkill = 54;
// The skill an item's difficulty is measured against.
constexpr std::uint32_t kItemDifficultySkill = 14;

constexpr PropertyString kName{1};
constexpr PropertyString kInscription{7};
// Read only when there is an inscription to sign.
constexpr PropertyString kScribeName{8};
constexpr PropertyString kUsage{14};
// Used only when the long description is absent.
constexpr PropertyString kShortDescription{15};
constexpr PropertyString kLongDescription{16};
constexpr PropertyBool kOpen{2};
constexpr PropertyBool kBool3{3};
constexpr PropertyBool kBool69{69};
constexpr PropertyBool kBool91{91};
constexpr PropertyBool kBool99{99};

// Copies the text, so the result does not depend on the property table staying alive.
std::optional<std::string> string_of(const WorldObjectProperties& p, PropertyString key) {
  if (const auto v = p.strings().get(key)) {
    return std::string(*v);
  }
  return std::nullopt;
}

// Keeps "not stored" apart from a stored false, because the callers choose different defaults:
// true for kBool69, false for kBool91 and kBool99, and none for the other two.
std::optional<bool> bool_of(const WorldObjectProperties& p, PropertyBool key) {
  if (const auto* v = p.bools().get(key)) {
    return *v;
  }
  return std::nullopt;
}

std::optional<std::int32_t> int_of(const WorldObjectProperties& p, PropertyInt key) {
  return common::get_int_prop(p, key);
}

std::optional<double> float_of(const WorldObjectProperties& p, PropertyFloat key) {
  return common::get_float_prop(p, key);
}

// A negative id is outside every id range used here.
bool id_at_most(std::int32_t v, std::uint32_t max) { return v >= 0 && static_cast<std::uint32_t>(v) <= max; }

bool is_skill(std::int32_t v) { return v >= kFirstSkill && v <= kLastSkill; }

// The damage-type bits: the property, else the weapon profile's, else slashing (1).
std::uint32_t damage_type_of(const WorldObjectProperties& p, const identify::AppraisalData& a) {
  // Slashing applies only when neither source exists. A stored property of 0 stays 0 and does not
  // fall through to the profile.
  std::uint32_t bits = 1;
  if (const auto v = int_of(p, PropertyInt::DamageType)) {
    bits = static_cast<std::uint32_t>(*v);
  } else if (a.weapon_profile) {
    bits = a.weapon_profile->damage_type;
  }
  // Masking comes last so that it covers both sources: a stored 0x801 becomes 0x001, and a stored
  // 0x800 becomes 0.
  return bits & kDamageTypeMask;
}

// weapon_of relies on this: once it holds and the Damage property is absent, the weapon profile
// must be present and can be dereferenced.
bool has_damage_source(const WorldObjectProperties& p, const identify::AppraisalData& a) {
  return int_of(p, PropertyInt::Damage).has_value() || a.weapon_profile.has_value();
}

// Merges the five words by OR, so an effect counts once however many words repeat it: 0x1, 0x4 and
// 0x4 give 0x5.
std::uint32_t imbued_effects_of(const WorldObjectProperties& p) {
  std::uint32_t bits = 0;
  for (const PropertyInt key : {PropertyInt::ImbuedEffect, PropertyInt::ImbuedEffect2, PropertyInt::ImbuedEffect3,
                                PropertyInt::ImbuedEffect4, PropertyInt::ImbuedEffect5}) {
    // The cast keeps the bit pattern, so a negative property value still delivers bit 31.
    bits |= static_cast<std::uint32_t>(int_of(p, key).value_or(0));
  }
  return bits & kImbuedEffectMask;
}

// Turns a multiplier into an offset from 1.0: 1.15 is listed as about 0.15 and 0.9 as about -0.1,
// so penalties are listed too. The final true marks an entry derived from a multiplier; bonuses_of
// passes false for values it lists as stored.
void add_modifier(std::vector<Bonus>& bonuses, std::string_view name, double modifier) {
  const double bonus = modifier - 1.0;
  // A neutral modifier (1.0, give or take rounding) is no bonus.
  if (std::abs(bonus) > std::numeric_limits<double>::epsilon()) {
    bonuses.push_back(Bonus{std::string(name), bonus, true});
  }
}

// The list order is fixed: the multipliers in table order, then an attack bonus taken from the
// profile, then mana conversion and critical rate. The profile's attack bonus therefore comes
// after the defense entries, while one from the property comes first.
std::vector<Bonus> bonuses_of(const WorldObjectProperties& p, const identify::AppraisalData& a) {
  std::vector<Bonus> bonuses;
  const std::pair<PropertyFloat, std::string_view> modifiers[] = {
      {PropertyFloat::WeaponOffense, "Attack Bonus"},
      {PropertyFloat::WeaponDefense, "Defense Bonus"},
      {PropertyFloat::WeaponMissileDefense, "Missile Defense Bonus"},
      {PropertyFloat::WeaponMagicDefense, "Magic Defense Bonus"},
      {PropertyFloat::ElementalDamageMod, "Elemental Damage"},
  };
  for (const auto& [key, name] : modifiers) {
    if (const auto m = float_of(p, key)) {
      add_modifier(bonuses, name, *m);
    }
  }
  // The weapon profile's offense stands in for a missing offense property.
  const bool has_attack_bonus = std::any_of(bonuses.begin(), bonuses.end(),
                                            [](const Bonus& b) { return b.name == "Attack Bonus"; });
  // The check looks at the list rather than the property, so a neutral offense property, which
  // adds no entry, also lets the profile's offense be considered.
  if (!has_attack_bonus && a.weapon_profile) {
    add_modifier(bonuses, "Attack Bonus", a.weapon_profile->offense);
  }
  // Stored as a plain amount, not a multiplier, so 0.0 is the neutral value and nothing is
  // subtracted.
  if (const auto v = float_of(p, PropertyFloat::ManaConversionMod); v && *v != 0.0) {
    bonuses.push_back(Bonus{"Mana Conv", *v, false});
  }
  if (const auto v = float_of(p, PropertyFloat::CriticalFrequency); v && *v != 0.0) {
    bonuses.push_back(Bonus{"Crit Rate", *v, false});
  }
  return bonuses;
}

std::optional<WeaponInfo> weapon_of(const WorldObjectProperties& p, const identify::AppraisalData& a) {
  // A missing item type reads as 0, has no weapon bit and ends in the early return.
  const auto item_type = static_cast<std::uint32_t>(int_of(p, PropertyInt::ItemType).value_or(0));
  // All three conditions matter: a weapon bit is set, the excluding bit is clear, and there is a
  // damage value to show. The last one also protects the profile access below.
  if ((item_type & kWeaponItemTypes) == 0 || (item_type & kNotAWeaponItemType) != 0 || !has_damage_source(p, a)) {
    return std::nullopt;
  }
  const auto& profile = a.weapon_profile;
  WeaponInfo w;
  // A stored skill outside 1..54 is treated like a missing one, so the profile's skill gets its
  // turn. If that is out of range too, the field keeps its initial value.
  if (const auto skill = int_of(p, PropertyInt::WeaponSkill); skill && is_skill(*skill)) {
    w.skill = static_cast<std::uint32_t>(*skill);
  } else if (profile && profile->skill >= kFirstSkill && profile->skill <= kLastSkill) {
    w.skill = profile->skill;
  }
  double max_damage = 0.0;
  if (const auto damage = int_of(p, PropertyInt::Damage)) {
    max_damage = static_cast<double>(*damage);
  } else {
    max_damage = static_cast<double>(profile->damage);  // a profile is present: has_damage_source
  }
  double variance = 0.0;
  if (const auto v = float_of(p, PropertyFloat::DamageVariance)) {
    variance = *v;
  } else if (profile) {
    variance = profile->variance;
  }
  w.damage_type = damage_type_of(p, a);
  // Variance is the fraction of the maximum that a hit can lose: a maximum of 20 with variance
  // 0.25 gives a minimum of 15. With no variance from either source, both ends are equal.
  w.min_damage = (1.0 - variance) * max_damage;
  w.max_damage = max_damage;
  // Speed is taken from the profile alone, so before an identify response brings one it reads 0.
  w.speed = profile ? static_cast<float>(profile->speed) : 0.0F;
  if (const auto type = int_of(p, PropertyInt::WeaponType); type && *type >= 0 && *type <= kMaxWeaponType) {
    w.weapon_type = *type;
  }
  return w;
}

// One requirement triple as the kind reads it, or nothing when the triple does not hold one.
std::optional<WieldRequirement> requirement_of(std::uint32_t kind, std::int32_t key, std::int32_t amount) {
  // Kept as raw bits for the record. Kind 7 does not check its key, so a negative key is stored
  // there as a large unsigned number.
  const auto raw_key = static_cast<std::uint32_t>(key);
  // Builds the result with the raw key always in place; the kinds differ in what they put in the
  // amount and flag. The cast to the enum only sees 1..12, because the switch returns nothing for
  // other kinds.
  const auto as = [&](std::uint32_t k, std::int32_t amt, std::uint8_t flag) {
    return WieldRequirement{static_cast<WieldRequirementKind>(k), raw_key, amt, flag};
  };
  switch (kind) {
    case 1:
    case 2:
      if (is_skill(key)) return as(kind, amount, 0);
      break;
    // The key must be 0..6 and is repeated in the flag; the amount passes through unchecked.
    case 3:
    case 4:
    case 5:
    case 6:
      if (id_at_most(key, 6)) return as(kind, amount, static_cast<std::uint8_t>(key));
      break;
    case 7:
      return as(kind, amount, 0);
    // The roles shift here: the skill goes into the amount and the stored amount, 0..3, into the
    // flag. Key 34 with amount 2 gives amount 34 and flag 2.
    case 8:
      if (is_skill(key) && amount >= 0 && amount <= 3) return as(kind, key, static_cast<std::uint8_t>(amount));
      break;
    case 9:
      if (common::is_member<PropertyInt>(raw_key)) return as(kind, amount, 0);
      break;
    // As with kind 8, the key fills the amount; the flag is the wanted truth value, 1 for any
    // stored amount other than 0.
    case 10:
      if (common::is_member<PropertyBool>(raw_key)) return as(kind, key, static_cast<std::uint8_t>(amount != 0));
      break;
    // The stored amount is ignored; the key takes its place.
    case 11:
      if (id_at_most(key, kMaxCreatureType)) return as(kind, key, 0);
      break;
    // Only the key counts, and it ends up in the flag with the amount set to 0.
    case 12:
      if (id_at_most(key, 13)) return as(kind, 0, static_cast<std::uint8_t>(key));
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Reads the four triples independently, so an empty or rejected one does not stop those after it.
// The item difficulty, if positive, is appended last as a skill requirement.
std::vector<WieldRequirement> wield_requirements_of(const WorldObjectProperties& p) {
  struct Triple {
    PropertyInt kind, key, amount;
  };
  constexpr Triple kTriples[] = {
      {PropertyInt::WieldRequirements, PropertyInt::WieldSkillType, PropertyInt::WieldDifficulty},
      {PropertyInt::WieldRequirements2, PropertyInt::WieldSkillType2, PropertyInt::WieldDifficulty2},
      {PropertyInt::WieldRequirements3, PropertyInt::WieldSkillType3, PropertyInt::WieldDifficulty3},
      {PropertyInt::WieldRequirements4, PropertyInt::WieldSkillType4, PropertyInt::WieldDifficulty4},
  };
  std::vector<WieldRequirement> out;
  for (const Triple& t : kTriples) {
    const auto kind_value = int_of(p, t.kind);
    // An absent kind and a kind of 0 both mean the triple is unused.
    if (!kind_value || *kind_value == 0) {
      continue;
    }
    const auto key = int_of(p, t.key);
    // An unknown kind (negative ones included) still names a skill when it carries a key.
    auto kind = static_cast<std::uint32_t>(*kind_value);
    // After the unsigned cast a negative kind is a huge number, so this single test catches both
    // ends: -1 becomes 0xFFFFFFFF. Such a triple with key 34 and amount 250 is read as kind 1,
    // skill 34, amount 250.
    if (kind > 12) {
      if (!key) {
        continue;
      }
      kind = 1;
    }
    // A missing key becomes 0. That fails the skill checks of kinds 1, 2 and 8 but is within range
    // for kinds 3 to 6, 11 and 12.
    if (auto r = requirement_of(kind, key.value_or(0), int_of(p, t.amount).value_or(0))) {
      out.push_back(*r);
    }
  }
  if (const auto difficulty = int_of(p, PropertyInt::ItemDifficulty); difficulty && *difficulty > 0) {
    out.push_back(WieldRequirement{WieldRequirementKind::Skill, kItemDifficultySkill, *difficulty, 0});
  }
  return out;
}

// Walks the table rather than the bits, so the texts come out in table order.
std::vector<std::string> imbued_texts(std::uint32_t bits) {
  std::vector<std::string> out;
  for (const NamedEffect& e : kImbuedEffects) {
    const auto flag = static_cast<std::uint32_t>(e.effect);
    if ((bits & flag) == flag) {
      out.emplace_back(e.text);
    }
  }
  return out;
}

// Does not depend on weapon_of: apart from the resistance entries, a feature needs only its own
// properties or bits, so an object without weapon info can still have features. `imbued` is the
// merged word from imbued_effects_of.
std::vector<WeaponFeature> weapon_features_of(const WorldObjectProperties& p, const identify::AppraisalData& a,
                                              std::uint32_t imbued) {
  namespace wf = weapon_feature;
  std::vector<WeaponFeature> out;
  // Presence alone counts; the stored value is not examined.
  if (float_of(p, PropertyFloat::IgnoreArmor)) {
    out.push_back(WeaponFeature{wf::IGNORES_ARMOR, std::nullopt, std::nullopt});
  }
  // The damage source is required because damage_type_of falls back to slashing without one, which
  // would report a slashing feature for an object that deals no damage.
  if (const auto r = float_of(p, PropertyFloat::ResistanceModifier); r && *r != 0.0 && has_damage_source(p, a)) {
    const std::uint32_t damage_type = damage_type_of(p, a);
    std::uint8_t kind = wf::RESISTANCE_DAMAGE_TYPE_FIRST;
    for (const std::uint32_t bit : kResistanceDamageBits) {
      if ((damage_type & bit) != 0) {
        out.push_back(WeaponFeature{kind, std::nullopt, std::nullopt});
      }
      // Advances on every pass, matched or not, so the kind stays tied to the position in the
      // list. A damage type of 0xA matches positions 1 and 4 and gives kinds 3 and 6. Reordering
      // the list would change the kinds.
      ++kind;
    }
  }
  if (float_of(p, PropertyFloat::AbsorbMagicDamage)) {
    out.push_back(WeaponFeature{wf::ABSORBS_MAGIC_DAMAGE, std::nullopt, std::nullopt});
  }
  // Only positive values make a feature, whereas bonuses_of lists any value other than 0.
  if (const auto v = float_of(p, PropertyFloat::CriticalFrequency); v && *v > 0.0) {
    out.push_back(WeaponFeature{wf::CRITICAL_FREQUENCY, std::nullopt, *v});
  }
  if (const auto v = float_of(p, PropertyFloat::CriticalMultiplier); v && *v > 0.0) {
    out.push_back(WeaponFeature{wf::CRITICAL_MULTIPLIER, std::nullopt, *v});
  }
  if (const auto v = float_of(p, PropertyFloat::SlayerDamageBonus); v && *v > 0.0) {
    // The bonus is reported only together with a valid creature type; either one alone adds
    // nothing.
    if (const auto type = int_of(p, PropertyInt::SlayerCreatureType); type && id_at_most(*type, kMaxCreatureType)) {
      out.push_back(WeaponFeature{wf::SLAYER, *type, *v});
    }
  }
  if ((static_cast<std::uint32_t>(int_of(p, PropertyInt::AttackType).value_or(0)) & kAttackTypeFeatureBits) != 0) {
    out.push_back(WeaponFeature{wf::ATTACK_TYPE, std::nullopt, std::nullopt});
  }
  if (const auto v = int_of(p, PropertyInt::Cleaving); v && *v > 0) {
    out.push_back(WeaponFeature{wf::CLEAVING, *v, std::nullopt});
  }
  if ((imbued & static_cast<std::uint32_t>(ImbuedEffectType::AlwaysCritical)) != 0) {
    out.push_back(WeaponFeature{wf::ALWAYS_CRITICAL, std::nullopt, std::nullopt});
  }
  return out;
}

}  // namespace

// Undef needs its own case because the table has no entry for it. A value that combines several
// effects matches no entry and gives nothing. The views refer to string literals and stay valid.
std::optional<std::string_view> name_of(ImbuedEffectType effect) noexcept {
  if (effect == ImbuedEffectType::Undef) {
    return "Undef";
  }
  for (const NamedEffect& e : kImbuedEffects) {
    if (e.effect == effect) {
      return e.name;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> display_text(ImbuedEffectType effect) noexcept {
  for (const NamedEffect& e : kImbuedEffects) {
    if (e.effect == effect) {
      return e.text;
    }
  }
  return std::nullopt;
}

// Reads the entity without changing it. Most missing properties leave their field empty; a few
// have a default, such as the name, the value and some of the flags.
Assessment Assessment::from_entity(const entity::Entity& entity) {
  const WorldObjectProperties& p = entity.properties;
  const identify::AppraisalData& a = entity.appraisal.get();
  Assessment out;

  out.name = string_of(p, kName).value_or("Unknown");
  out.description = string_of(p, kLongDescription);
  if (!out.description) {
    out.description = string_of(p, kShortDescription);
  }
  out.usage_text = string_of(p, kUsage);
  if (auto text = string_of(p, kInscription)) {
    out.inscription = InscriptionInfo{std::move(*text), string_of(p, kScribeName)};
  }
  out.value = int_of(p, PropertyInt::Value).value_or(0);
  out.burden = int_of(p, PropertyInt::EncumbranceVal);
  out.items_capacity = int_of(p, PropertyInt::ItemsCapacity);
  out.containers_capacity = int_of(p, PropertyInt::ContainersCapacity);

  const auto material = int_of(p, PropertyInt::MaterialType);
  const auto workmanship = int_of(p, PropertyInt::ItemWorkmanship);
  // Material and workmanship are set together or not at all.
  if (material && id_at_most(*material, kMaxMaterialId) && workmanship) {
    out.material = static_cast<std::uint32_t>(*material);
    // Salvage merged from several items reports the average per item.
    std::int32_t items = int_of(p, PropertyInt::NumItemsInMaterial).value_or(1);
    // Counts of 0 or below are raised to 1, which also keeps the division below away from zero. A
    // total of 24 over 4 items gives 6.0.
    if (items < 2) {
      items = 1;
    }
    out.workmanship = static_cast<float>(*workmanship) / static_cast<float>(items);
  }
  if (const auto tinkered = int_of(p, PropertyInt::NumTimesTinkered); tinkered && *tinkered > 0) {
    out.times_tinkered = *tinkered;
  }
  out.spellcraft = int_of(p, PropertyInt::ItemSpellcraft);
  // Without a current mana value there is no mana entry, even when a maximum is stored.
  if (const auto current = int_of(p, PropertyInt::ItemCurMana)) {
    ManaInfo mana{*current, int_of(p, PropertyInt::ItemMaxMana), std::nullopt};
    // The rate is mana per second, negative while the item drains.
    if (const auto rate = float_of(p, PropertyFloat::ManaRate); rate && *rate < 0.0) {
      // Negating the rate makes the result positive: 600 mana at -0.05 per second lasts 12000
      // seconds. A rate of 0 never gets here, so there is no division by zero.
      mana.seconds_left = static_cast<double>(*current) / -*rate;
    }
    out.mana = mana;
  }
  out.armor_level = int_of(p, PropertyInt::ArmorLevel);
  out.level = int_of(p, PropertyInt::Level);
  // A maximum of 0 or 1 means the object does not stack.
  if (const auto max = int_of(p, PropertyInt::MaxStackSize); max && static_cast<std::uint32_t>(*max) >= 2) {
    // A stackable object with no stored size counts as a single one.
    out.stack = StackInfo{int_of(p, PropertyInt::StackSize).value_or(1), *max};
  }
  if (const auto max = int_of(p, PropertyInt::MaxStructure)) {
    out.structure = StructureInfo{int_of(p, PropertyInt::Structure).value_or(0), *max};
  }
  out.weapon = weapon_of(p, a);
  if (a.creature_profile) {
    CreatureInfo creature;
    // An unusable type leaves only that field unset; the profile's values are still copied.
    if (const auto type = int_of(p, PropertyInt::CreatureType); type && id_at_most(*type, kMaxCreatureType)) {
      creature.creature_type = *type;
    }
    creature.values = a.creature_profile->values;
    creature.group = a.creature_profile->group;
    out.creature = creature;
  }
  out.profile_floats = a.float_profile;
  out.bonuses = bonuses_of(p, a);
  out.wield_requirements = wield_requirements_of(p);
  // Computed once so that the texts and the features are drawn from the same bits.
  const std::uint32_t imbued = imbued_effects_of(p);
  out.imbued_effects = imbued_texts(imbued);
  out.weapon_features = weapon_features_of(p, a, imbued);
  out.spell_ids = a.spell_ids;
  out.open_status = bool_of(p, kOpen);
  out.bool_3 = bool_of(p, kBool3);
  // The only flag here that is true when the property is absent.
  out.bool_69 = bool_of(p, kBool69).value_or(true);
  out.bool_91 = bool_of(p, kBool91).value_or(false);
  out.bool_99 = bool_of(p, kBool99).value_or(false);
  // Values outside -2..1 are dropped rather than clamped.
  if (const auto bonded = int_of(p, PropertyInt::Bonded); bonded && *bonded >= -2 && *bonded <= 1) {
    out.bonded = *bonded;
  }
  if (const auto attuned = int_of(p, PropertyInt::Attuned); attuned && *attuned >= 0 && *attuned <= 2) {
    out.attuned = static_cast<std::uint8_t>(*attuned);
  }
  return out;
}

}  // namespace sorrelwick::world::assessment
