// SPDX-License-Identifier: MIT
// Scenarios of the appraisal view: how an object's properties and identify results become the
// record an appraisal panel shows (names and texts, bonuses, the weapon and creature groups, wield
// requirements, imbued effects, weapon features), and how identify responses fold into an object.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/assessment/assessment.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/identify/identify_response.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::PropertyBool;
using common::PropertyFloat;
using common::PropertyInt;
using common::PropertyString;
using common::WorldPosition;
using world::assessment::Assessment;
using world::assessment::Bonus;
using world::assessment::WeaponFeature;
using world::assessment::WieldRequirement;
using world::assessment::WieldRequirementKind;
using world::entity::Entity;
namespace wf = world::assessment::weapon_feature;
namespace flags = protocol::identify_flags;

// Builds entities in memory, turns each into an Assessment with from_entity and compares the
// record with worked values. Most scenarios make one object with item, write properties through
// the set overloads, check the record, then change a few properties and build the record again.
// Later steps rely on the properties that earlier steps left behind, so moving a block changes
// what it tests. The identify scenarios work on the appraisal data instead, calling the merge
// function directly in one case and going through message routing in the other.
Entity item(std::string name = "Thing") { return Entity::new_(Guid{0x80000001}, std::move(name), WorldPosition{}); }

// The type of the key picks the store, so PropertyInt 3 and PropertyBool 3 do not collide. An
// existing value is overwritten, which lets a scenario change one property and build the record
// again on the same entity.
void set(Entity& e, PropertyInt key, std::int32_t v) { e.properties.ints().insert_or_assign(key, v); }
void set(Entity& e, PropertyFloat key, double v) { e.properties.floats().insert_or_assign(key, v); }
void set(Entity& e, PropertyBool key, bool v) { e.properties.bools().insert_or_assign(key, v); }
void set(Entity& e, PropertyString key, std::string v) { e.properties.strings().insert_or_assign(key, std::move(v)); }

// Turns the list into one line for a failure message, such as "[Mana Conv 0.2 raw]". The word "x"
// marks a bonus taken from a modifier, "raw" one whose value is used as stored.
std::string describe(const std::vector<Bonus>& bonuses) {
  std::string out;
  for (const auto& b : bonuses) {
    out += fmt::format("[{} {} {}]", b.name, b.value, b.multiplier ? "x" : "raw");
  }
  return out;
}

// The kind is cast to a number, so a failure message shows it as a number and not by its
// enumerator name. An attribute entry {2, 150, 2} ends in "key 2 amount 150 flag 2".
std::string describe(const std::vector<WieldRequirement>& requirements) {
  std::string out;
  for (const auto& r : requirements) {
    out += fmt::format("[kind {} key {} amount {} flag {}]", static_cast<int>(r.kind), r.key, r.amount,
                       static_cast<int>(r.flag));
  }
  return out;
}

// Both arguments are optional, so they go through support::describe instead of being dereferenced;
// many features carry neither.
std::string describe(const std::vector<WeaponFeature>& features) {
  std::string out;
  for (const auto& f : features) {
    out += fmt::format("[{} {} {}]", static_cast<int>(f.kind), support::describe(f.int_arg),
                       support::describe(f.float_arg));
  }
  return out;
}

// ---- Texts and flags -------------------------------------------------------------------------------

void texts_and_defaults_of_a_plain_object() {
  Entity e = item();
  // item always stores a name, so the name property has to be erased before the fallback "Unknown"
  // can show.
  e.properties.strings().erase(PropertyString{1});
  Assessment a = Assessment::from_entity(e);
  Check::equal(a.name, std::string("Unknown"), "name without a name");
  Check::equal(a.value, 0, "value without a value");
  Check::that(!a.description && !a.usage_text && !a.inscription && !a.burden, "nothing else");
  // None of these was stored. Boolean 69 falls back to true and the other two to false, while the
  // door flags in the next check have no default and stay empty.
  Check::that(a.bool_69 && !a.bool_91 && !a.bool_99, "the three defaulted booleans");
  Check::that(!a.open_status && !a.bool_3, "no door flags");

  // A new entity replaces the old one, so nothing from the nameless object carries over.
  e = item("Letter");
  set(e, PropertyString{15}, "short");
  set(e, PropertyString{16}, "long");
  set(e, PropertyString{14}, "Read it.");
  set(e, PropertyString{7}, "For your eyes");
  set(e, PropertyInt::Value, 12);
  set(e, PropertyInt::EncumbranceVal, 3);
  a = Assessment::from_entity(e);
  Check::equal(a.name, std::string("Letter"), "name");
  // Keys 15 and 16 are both stored here, and the text under key 16 is the one used.
  Check::equal(support::describe(a.description), std::string("long"), "the long description wins");
  Check::equal(support::describe(a.usage_text), std::string("Read it."), "usage");
  // Key 7 alone is enough to make an inscription. The author comes from key 8, which is not stored
  // yet, so it stays empty and does not suppress the text.
  Check::that(a.inscription && a.inscription->text == "For your eyes" && !a.inscription->author, "unsigned");
  Check::equal(a.value, 12, "value");
  Check::equal(support::describe(a.burden), std::string("3"), "burden");

  e.properties.strings().erase(PropertyString{16});
  set(e, PropertyString{8}, "Scribe One");
  a = Assessment::from_entity(e);
  Check::equal(support::describe(a.description), std::string("short"), "the short description stands in");
  // The dereference relies on key 7 still being stored from the block above; without that text
  // there would be no inscription to hold the author.
  Check::equal(support::describe(a.inscription->author), std::string("Scribe One"), "author");
}

void door_flags_and_ranged_scalars() {
  Entity door = item("Door");
  set(door, PropertyBool{2}, true);
  set(door, PropertyBool{3}, false);
  set(door, PropertyBool{69}, false);
  set(door, PropertyBool{91}, true);
  set(door, PropertyInt::Bonded, -2);
  set(door, PropertyInt::Attuned, 1);
  // Booleans 69 and 91 are stored as the opposite of their defaults, true and false. A record that
  // ignored the stored values would therefore fail the check below.
  Assessment a = Assessment::from_entity(door);
  Check::equal(support::describe(a.open_status), std::string("true"), "open status");
  Check::equal(support::describe(a.bool_3), std::string("false"), "bool 3");
  Check::that(!a.bool_69 && a.bool_91, "stored booleans win over the defaults");
  Check::equal(support::describe(a.bonded), std::string("-2"), "bonded");
  Check::that(a.attuned == std::optional<std::uint8_t>(1), "attuned");

  set(door, PropertyInt::Bonded, 2);
  set(door, PropertyInt::Attuned, 3);
  a = Assessment::from_entity(door);
  // Out-of-range values are dropped, not clamped to the nearest legal one. The range of bonded is
  // not symmetric: -2 was kept above, while 2 is rejected here.
  Check::that(!a.bonded && !a.attuned, "out-of-range bonded and attuned are left out");
}

void mana_runs_out_only_while_draining() {
  Entity e = item("Wand");
  set(e, PropertyInt::ItemCurMana, 100);
  set(e, PropertyInt::ItemMaxMana, 400);
  set(e, PropertyFloat::ManaRate, -0.5);
  Assessment a = Assessment::from_entity(e);
  Check::that(a.mana.has_value(), "a mana group");
  Check::equal(a.mana->current, 100, "current");
  Check::equal(support::describe(a.mana->maximum), std::string("400"), "maximum");
  // The rate is a change per second, so a negative one drains: 100 mana at 0.5 per second lasts
  // 100 / 0.5 = 200 seconds.
  Check::equal(support::describe(a.mana->seconds_left), std::string("200"), "seconds left at -0.5 per second");

  set(e, PropertyFloat::ManaRate, 0.5);
  a = Assessment::from_entity(e);
  // Only the remaining time disappears. The group itself stays, because the current mana is still
  // stored.
  Check::that(a.mana && !a.mana->seconds_left, "a positive rate: no time left");
  e.properties.ints().erase(PropertyInt::ItemCurMana);
  // The maximum of 400 and the rate are still stored, which shows that they do not make a group by
  // themselves.
  Check::that(!Assessment::from_entity(e).mana, "no current mana: no group");
}

void stack_structure_material_and_workmanship() {
  Entity e = item("Salvage");
  set(e, PropertyInt::MaxStackSize, 1);
  set(e, PropertyInt::MaxStructure, 10);
  set(e, PropertyInt::MaterialType, 64);
  set(e, PropertyInt::ItemWorkmanship, 9);
  set(e, PropertyInt::NumItemsInMaterial, 2);
  set(e, PropertyInt::NumTimesTinkered, 0);
  Assessment a = Assessment::from_entity(e);
  Check::that(!a.stack, "a maximum stack of 1 makes no stack group");
  // No current structure was stored, so it reads as 0. An absent stack size is treated differently
  // and reads as 1, as a later check shows.
  Check::that(a.structure && a.structure->current == 0 && a.structure->max == 10, "structure 0 of 10");
  Check::equal(support::describe(a.material), std::string("64"), "material");
  // The stored workmanship is a total over the items that went into the material: 9 / 2 = 4.5. An
  // integer division would give 4. The value is exact in binary, so comparing with == is sound.
  Check::equal(a.workmanship, 4.5F, "workmanship 9 over 2 items");
  // The count is stored as 0 here, and a stored zero gives an empty field, not a field holding 0.
  Check::that(!a.times_tinkered, "never tinkered");

  set(e, PropertyInt::MaxStackSize, 100);
  set(e, PropertyInt::NumItemsInMaterial, 1);
  a = Assessment::from_entity(e);
  Check::that(a.stack && a.stack->size == 1 && a.stack->max == 100, "stack of 1 (absent size) of 100");
  Check::equal(a.workmanship, 9.0F, "one item: the whole workmanship");
  // A negative maximum is huge when read unsigned.
  set(e, PropertyInt::MaxStackSize, -1);
  // Read as 32 unsigned bits, -1 becomes 4294967295, which is above 1 and so makes a stack group.
  // A signed comparison would drop it.
  Check::that(Assessment::from_entity(e).stack.has_value(), "maximum -1 reads as unsigned");

  set(e, PropertyInt::MaterialType, 78);
  a = Assessment::from_entity(e);
  // The workmanship property is still 9, yet the record shows 0. A rejected material takes the
  // workmanship down with it.
  Check::that(!a.material && a.workmanship == 0.0F, "material 78 is not a material");
  set(e, PropertyInt::MaterialType, 64);
  e.properties.ints().erase(PropertyInt::ItemWorkmanship);
  // The dependency also runs the other way: material 64 was accepted above, but is left out once
  // the workmanship is gone.
  Check::that(!Assessment::from_entity(e).material, "no workmanship: no material");
}

// ---- Bonuses -------------------------------------------------------------------------------------

void bonuses_in_their_fixed_order() {
  Entity e = item("Blade");
  set(e, PropertyFloat::WeaponOffense, 1.0);
  set(e, PropertyFloat::CriticalFrequency, 0.15);
  set(e, PropertyFloat::ManaConversionMod, 0.2);
  set(e, PropertyFloat::ElementalDamageMod, 1.2);
  set(e, PropertyFloat::WeaponDefense, 1.05);
  Assessment a = Assessment::from_entity(e);
  // Five modifiers are stored but four bonuses appear, because an offense of exactly 1.0 changes
  // nothing and is skipped. The order in which they were stored has no influence on the list.
  Check::equal(a.bonuses.size(), std::size_t{4}, fmt::format("bonuses {}", describe(a.bonuses)));
  Check::equal(a.bonuses[0].name, std::string("Defense Bonus"), "a neutral offense gives no bonus");
  // The expected value is written as the same subtraction on purpose. In doubles 1.05 - 1.0 is not
  // exactly 0.05, and the check compares without a tolerance.
  Check::equal(a.bonuses[0].value, 1.05 - 1.0, "defense bonus");
  Check::equal(a.bonuses[1].name, std::string("Elemental Damage"), "second");
  // A raw value is passed on as stored. Subtracting 1 as for the modifiers would give -0.8 here.
  Check::that(a.bonuses[2] == Bonus{"Mana Conv", 0.2, false}, "mana conversion is a raw value");
  Check::that(a.bonuses[3] == Bonus{"Crit Rate", 0.15, false}, "crit rate is a raw value");

  // The weapon profile's offense stands in, after the property bonuses.
  e.appraisal->weapon_profile = protocol::WeaponProfile{};
  // The offense property is still the neutral 1.0, so this is the case where the profile supplies
  // the attack bonus. The list grows from four entries to five.
  e.appraisal->weapon_profile->offense = 1.1;
  a = Assessment::from_entity(e);
  Check::equal(a.bonuses.size(), std::size_t{5}, fmt::format("bonuses {}", describe(a.bonuses)));
  // The list now runs defense, elemental damage, attack, mana conversion, crit rate. The attack
  // bonus therefore has two possible places: in front when the property supplies it, at index 2
  // here when the profile does.
  Check::equal(a.bonuses[2].name, std::string("Attack Bonus"), "after the first five steps");
  Check::equal(a.bonuses[2].value, 1.1 - 1.0, "about 0.1");
  Check::that(a.bonuses[2].multiplier, "a modifier");

  // An offense property that is not neutral is the attack bonus; the profile adds nothing.
  set(e, PropertyFloat::WeaponOffense, 1.25);
  a = Assessment::from_entity(e);
  // The count stays at five although the profile still holds 1.1: the property's bonus takes the
  // place of the profile's, so there is no second attack bonus.
  Check::equal(a.bonuses.size(), std::size_t{5}, fmt::format("bonuses {}", describe(a.bonuses)));
  // 1.25 - 1.0 is exactly 0.25 in binary, so a plain literal can be compared here, unlike the
  // other modifiers.
  Check::that(a.bonuses[0] == Bonus{"Attack Bonus", 0.25, true}, "the property's attack bonus first");

  // The missile and magic defence modifiers come between the defense bonus and elemental damage;
  // a modifier below 1 is a negative bonus.
  set(e, PropertyFloat::WeaponMissileDefense, 0.9);
  set(e, PropertyFloat::WeaponMagicDefense, 1.1);
  a = Assessment::from_entity(e);
  std::vector<std::string> names;
  for (const auto& b : a.bonuses) names.push_back(b.name);
  // Comparing the whole list of names pins the order and the count at once: the five bonuses from
  // before plus the two new defences.
  Check::equal(names,
               std::vector<std::string>{"Attack Bonus", "Defense Bonus", "Missile Defense Bonus", "Magic Defense Bonus",
                                        "Elemental Damage", "Mana Conv", "Crit Rate"},
               "every bonus in its place");
  Check::that(a.bonuses[2] == Bonus{"Missile Defense Bonus", 0.9 - 1.0, true}, "missile defence below 1");
  Check::that(a.bonuses[3] == Bonus{"Magic Defense Bonus", 1.1 - 1.0, true}, "magic defence");
}

// ---- Weapons ---------------------------------------------------------------------------------------

void weapon_group_from_properties_and_profile() {
  Entity e = item("Mace");
  set(e, PropertyInt::ItemType, 0x1);
  // The item type 0x1 is stored already, so this shows that the type by itself does not make a
  // weapon group.
  Check::that(!Assessment::from_entity(e).weapon, "no damage and no profile: no weapon group");

  protocol::WeaponProfile profile;
  // All bits are set so that the mask becomes visible. Only 0x100007FF survives, which is bits 0
  // to 10 and bit 28.
  profile.damage_type = 0xFFFFFFFF;
  profile.speed = 35;
  profile.skill = 60;  // not a skill id
  profile.damage = 24;
  profile.variance = 0.5;
  profile.offense = 1.0;
  e.appraisal->weapon_profile = profile;
  set(e, PropertyInt::WeaponType, 13);
  Assessment a = Assessment::from_entity(e);
  Check::that(a.weapon.has_value(), "a profile makes a weapon group");
  // A skill outside the range becomes 0. The group and its other fields are still filled in.
  Check::equal(a.weapon->skill, 0U, "an out-of-range profile skill");
  Check::equal(a.weapon->max_damage, 24.0, "max damage from the profile");
  // The variance is the share of the maximum by which damage can fall: 24 * (1 - 0.5) = 12.
  Check::equal(a.weapon->min_damage, 12.0, "min damage");
  Check::equal(a.weapon->damage_type, 0x100007FFU, "damage type masked");
  Check::equal(a.weapon->speed, 35.0F, "speed");
  // 13 is the first value past the range; 12 is stored further down and kept. The rejected type
  // leaves its field empty, whereas the rejected skill became 0.
  Check::that(!a.weapon->weapon_type, "weapon type 13 is out of range");
  Check::that(a.bonuses.empty(), "a neutral profile offense gives no bonus");

  set(e, PropertyInt::WeaponSkill, 5);
  set(e, PropertyInt::WeaponType, 12);
  // The profile has to go before the next record is built, or it could still supply the skill,
  // damage type, variance and speed whose fallbacks are checked below.
  e.appraisal->weapon_profile.reset();
  set(e, PropertyInt::Damage, 10);
  // The group now rests on the Damage property alone, so the dereferences below need both that
  // property and the item type 0x1.
  a = Assessment::from_entity(e);
  Check::equal(a.weapon->skill, 5U, "skill from the property");
  Check::equal(a.weapon->damage_type, 1U, "no damage type anywhere: 1");
  Check::equal(a.weapon->min_damage, 10.0, "no variance anywhere: min = max");
  Check::equal(a.weapon->speed, 0.0F, "no profile: speed 0");
  Check::equal(support::describe(a.weapon->weapon_type), std::string("12"), "weapon type");

  set(e, PropertyInt::ItemType, 0x01000001);
  // The value still contains the bit 0x1 that qualified the mace before. The added bit 0x01000000
  // overrides it, so the damage of 10 no longer counts.
  Check::that(!Assessment::from_entity(e).weapon, "the excluding item-type bit");
  set(e, PropertyInt::ItemType, 0x8000);
  // 0x8000 does not contain 0x1, so either bit qualifies an object as long as it has a damage
  // source and lacks the excluding bit.
  Check::that(Assessment::from_entity(e).weapon.has_value(), "a caster's item type");
}

void weapon_features_in_order() {
  Entity e = item("Axe");
  set(e, PropertyFloat::IgnoreArmor, 0.0);
  set(e, PropertyFloat::ResistanceModifier, 0.5);
  set(e, PropertyInt::Damage, 30);
  set(e, PropertyInt::DamageType, 0x1 | 0x20 | 0x10 | 0x400);
  set(e, PropertyFloat::AbsorbMagicDamage, 0.25);
  set(e, PropertyFloat::CriticalFrequency, 0.2);
  set(e, PropertyFloat::CriticalMultiplier, 2.0);
  set(e, PropertyFloat::SlayerDamageBonus, 1.5);
  set(e, PropertyInt::SlayerCreatureType, 31);
  set(e, PropertyInt::AttackType, 0x20);
  set(e, PropertyInt::Cleaving, 3);
  set(e, PropertyInt::ImbuedEffect4, 0x40000000);
  // The entries stand in output order, not in the order the properties were stored. The resistance
  // modifier expands into one entry per damage type bit, and their order is not numeric: 0x20
  // comes before 0x10. The ignored armor leads even though its stored value is 0.0, and the bit
  // 0x40000000 of an imbued effect field gives the last entry.
  const std::vector<WeaponFeature> expected{
      {wf::IGNORES_ARMOR, std::nullopt, std::nullopt},
      {2, std::nullopt, std::nullopt},  // 0x1
      {5, std::nullopt, std::nullopt},  // 0x20
      {8, std::nullopt, std::nullopt},  // 0x10
      {9, std::nullopt, std::nullopt},  // 0x400
      {wf::ABSORBS_MAGIC_DAMAGE, std::nullopt, std::nullopt},
      {wf::CRITICAL_FREQUENCY, std::nullopt, 0.2},
      {wf::CRITICAL_MULTIPLIER, std::nullopt, 2.0},
      {wf::SLAYER, 31, 1.5},
      {wf::ATTACK_TYPE, std::nullopt, std::nullopt},
      {wf::CLEAVING, 3, std::nullopt},
      {wf::ALWAYS_CRITICAL, std::nullopt, std::nullopt},
  };
  const Assessment a = Assessment::from_entity(e);
  // The whole vector is compared, so a wrong order, a missing entry or an argument on a feature
  // that should have none each fail. The text lists what was really produced.
  Check::that(a.weapon_features == expected, fmt::format("features {}", describe(a.weapon_features)));

  // Without a damage source the resistance modifier says nothing; a slayer needs a known type.
  e.properties.ints().erase(PropertyInt::Damage);
  set(e, PropertyInt::SlayerCreatureType, 102);
  set(e, PropertyInt::AttackType, 0x1);
  const auto features = Assessment::from_entity(e).weapon_features;
  // Of the twelve features, the four resistance entries go with the damage, the slayer goes
  // because creature type 102 is not known, and the attack type goes because 0x1 does not count as
  // 0x20 did. That leaves 12 - 4 - 1 - 1 = 6.
  Check::equal(features.size(), std::size_t{6}, fmt::format("features {}", describe(features)));
}

// ---- Wield requirements and imbued effects ----------------------------------------------------------

void wield_requirements_by_kind() {
  Entity e = item("Bow");
  // (kind, key, amount) in the four triples, then the item difficulty.
  set(e, PropertyInt::WieldRequirements, 8);  // training 4 does not exist: skipped
  set(e, PropertyInt::WieldSkillType, 2);
  set(e, PropertyInt::WieldDifficulty, 4);
  set(e, PropertyInt::WieldRequirements2, 3);  // attribute 2
  set(e, PropertyInt::WieldSkillType2, 2);
  set(e, PropertyInt::WieldDifficulty2, 150);
  set(e, PropertyInt::WieldRequirements3, 40);  // an unknown kind with a key reads as a skill
  set(e, PropertyInt::WieldSkillType3, 47);
  set(e, PropertyInt::WieldDifficulty3, 300);
  set(e, PropertyInt::WieldRequirements4, 10);  // a boolean property that must be set
  set(e, PropertyInt::WieldSkillType4, 13);
  set(e, PropertyInt::WieldDifficulty4, 1);
  set(e, PropertyInt::ItemDifficulty, 250);
  // The skipped first triple leaves no gap, so the second triple opens the list. A boolean
  // requirement repeats its key as the amount and keeps the wanted value 1 in the flag. The item
  // difficulty of 250 adds a last entry under skill 14.
  const std::vector<WieldRequirement> expected{
      {WieldRequirementKind::Attribute, 2, 150, 2},
      {WieldRequirementKind::Skill, 47, 300, 0},
      {WieldRequirementKind::BoolProperty, 13, 13, 1},
      {WieldRequirementKind::Skill, 14, 250, 0},
  };
  Assessment a = Assessment::from_entity(e);
  Check::that(a.wield_requirements == expected, fmt::format("requirements {}", describe(a.wield_requirements)));

  // Training within 0..3 is kept with the skill as the amount.
  set(e, PropertyInt::WieldDifficulty, 3);
  e.properties.ints().erase(PropertyInt::WieldSkillType3);  // the unknown kind without a key: skipped
  e.properties.ints().erase(PropertyInt::ItemDifficulty);
  a = Assessment::from_entity(e);
  // In a training entry the required level, 3, goes into the flag, and the skill, 2, fills both
  // key and amount. Code reading the amount as a level would be wrong for this kind.
  const std::vector<WieldRequirement> second{
      {WieldRequirementKind::SkillTraining, 2, 2, 3},
      {WieldRequirementKind::Attribute, 2, 150, 2},
      {WieldRequirementKind::BoolProperty, 13, 13, 1},
  };
  Check::that(a.wield_requirements == second, fmt::format("requirements {}", describe(a.wield_requirements)));
}

void imbued_effects_as_texts() {
  Entity e = item("Sword");
  set(e, PropertyInt::ImbuedEffect, 0x1);
  set(e, PropertyInt::ImbuedEffect2, 0x400);
  set(e, PropertyInt::ImbuedEffect3, 0x4000 | 0x8000);  // 0x8000 is not an effect
  set(e, PropertyInt::ImbuedEffect5, static_cast<std::int32_t>(0x80000000U));
  // The effects are gathered from several fields into one list, and a field can hold more than one
  // bit. The highest bit does not fit a positive 32-bit integer, so it is stored as a negative
  // number and has to be recognised as 0x80000000 again.
  const Assessment a = Assessment::from_entity(e);
  Check::equal(a.imbued_effects,
               std::vector<std::string>{"Critical Strike", "+1 Melee Defense", "Nether Rending", "Ignore All Armor"},
               "effects in flag order");
  // The always-critical feature comes from the bit 0x40000000, which is absent here. The other
  // effects appear as texts and add no weapon feature.
  Check::that(a.weapon_features.empty(), "no always-critical feature");

  using world::assessment::ImbuedEffectType;
  Check::equal(support::describe(world::assessment::name_of(ImbuedEffectType::Undef)), std::string("Undef"), "0");
  // name_of gives the enumerator's own spelling, while display_text gives the wording for the
  // panel, such as "+1 Magic Defense".
  Check::equal(support::describe(world::assessment::name_of(ImbuedEffectType::IgnoreSomeMagicProjectileDamage)),
               std::string("IgnoreSomeMagicProjectileDamage"), "name");
  Check::equal(support::describe(world::assessment::display_text(ImbuedEffectType::MagicDefense)),
               std::string("+1 Magic Defense"), "text");
}

// ---- Identify --------------------------------------------------------------------------------------

protocol::IdentifyObjectResponseEventData response(Guid guid, bool success, std::uint32_t bits) {
  // The flags are set apart from the blocks, which stay as constructed. A scenario can thus flag a
  // block that is not there or fill one that is not flagged.
  protocol::IdentifyObjectResponseEventData r;
  r.guid = guid;
  r.success = success;
  r.flags = bits;
  return r;
}

void identify_replaces_only_flagged_blocks() {
  Entity e = item("Shield");
  // These two blocks are the bystanders: the first successful response flags neither, so both must
  // come through it unchanged.
  e.appraisal->spell_ids = {1, 2};
  e.appraisal->float_profile = std::array<float, 8>{1, 2, 3, 4, 5, 6, 7, 8};

  auto failed = response(e.guid, false, flags::SPELL_IDS);
  failed.properties.ints().insert_or_assign(PropertyInt::Value, 9);
  // A full copy lets the check below compare the whole entity, so a merged property would be
  // noticed as well as a replaced block.
  const Entity before = e;
  Check::that(!world::identify::apply_identify_response(e, failed), "a failed response reports false");
  Check::that(e == before, "and changes nothing");

  // Two blocks are flagged and filled, and a third is filled without its flag. This separates
  // "flagged" from "present" in a single call.
  auto r = response(e.guid, true, flags::CREATURE_PROFILE | flags::PAIR_0400);
  r.properties.ints().insert_or_assign(PropertyInt::Value, 9);
  r.spell_ids = {77};  // not flagged: ignored
  r.creature_profile = protocol::CreatureProfile{{5, 6}, std::nullopt, {}};
  r.pair_0400 = protocol::IdentifyPair{7, 8};
  Check::that(world::identify::apply_identify_response(e, r), "a successful response reports true");
  Check::equal(*common::get_int_prop(e, PropertyInt::Value), 9, "merged");
  // The response carried only the value property. The name surviving shows that incoming
  // properties are added to the stored ones and do not replace the whole set.
  Check::equal(*e.name(), std::string_view("Shield"), "nothing removed");
  Check::equal(e.appraisal->spell_ids, std::vector<std::uint32_t>{1, 2}, "unflagged spells kept");
  Check::that(e.appraisal->float_profile.has_value(), "unflagged floats kept");
  Check::that(e.appraisal->creature_profile == r.creature_profile, "creature profile replaced");
  Check::that(e.appraisal->pair_0400 == r.pair_0400, "pair replaced");

  // A flagged block the response does not carry clears the field.
  Check::that(world::identify::apply_identify_response(e, response(e.guid, true, flags::SPELL_IDS)), "true");
  // The flag decides, not the content: spell 77 was ignored without its flag, and here the flag
  // with an empty list wipes {1, 2}.
  Check::that(e.appraisal->spell_ids.empty(), "the spell list replaced by an empty one");

  // No flag at all: the properties still merge and the response counts as applied.
  auto bare = response(e.guid, true, 0);
  bare.properties.ints().insert_or_assign(PropertyInt::Value, 11);
  // Taken as a copy because the call below changes the entity in place, so a reference would
  // compare the field with itself.
  const auto profile = e.appraisal->creature_profile;
  Check::that(world::identify::apply_identify_response(e, bare), "flags 0: true");
  Check::equal(*common::get_int_prop(e, PropertyInt::Value), 11, "flags 0: properties merged");
  Check::that(e.appraisal->creature_profile == profile, "flags 0: no block replaced");
}

void creature_group_needs_a_creature_profile() {
  world::state::WorldState world = world::state::WorldState::synthetic();
  const Guid player{0x50000001};
  const Guid wolf{0x60000002};
  world.seed_local_player_entity(player, "Me", WorldPosition{0x01020001, {10, 20, 0}, {}});
  auto d = protocol::ObjectDescriptionData::with_guid(wolf);
  d.public_description.name = "Wolf";
  d.position = WorldPosition{0x01020001, {15, 20, 0}, {}};
  world::events::WorldEvents ev;
  // This creates the wolf in the world's entity table, which the identify response and the later
  // lookups by guid depend on.
  world::handlers::handle_message(world, protocol::game_messages::ObjectCreate{d}, ev);

  auto r = response(wolf, true, 0);
  r.properties.ints().insert_or_assign(PropertyInt::CreatureType, 1);
  r.properties.ints().insert_or_assign(PropertyInt::Level, 12);
  // Sends the response as a game event addressed to the player, so that routing is covered as
  // well. The collected events are not looked at; the checks read the stored entity.
  const auto identify = [&](const protocol::IdentifyObjectResponseEventData& data) {
    world::handlers::handle_message(
        world,
        protocol::game_messages::GameEvent{
            protocol::GameEventMessage{{player}, protocol::game_events::IdentifyObjectResponse{data}}},
        ev);
  };
  identify(r);
  Assessment a = Assessment::from_entity(*world.entities().get(wolf));
  // With flags 0 the creature type and level were merged as properties. The level shows up in the
  // record, but the type has to wait for a profile.
  Check::that(!a.creature, "the creature type alone makes no creature group");
  Check::equal(support::describe(a.level), std::string("12"), "level");

  // The same response is sent again with the profile added, so the profile is the only thing that
  // can bring the group into being.
  r.flags = flags::CREATURE_PROFILE;
  std::array<std::uint32_t, 10> group{};
  group.fill(3);
  r.creature_profile = protocol::CreatureProfile{{40, 90}, group, {1, 2}};
  identify(r);
  a = Assessment::from_entity(*world.entities().get(wolf));
  Check::that(a.creature.has_value(), "a creature group");
  // The type comes from the property merged earlier, while the two values and the group of ten
  // come from the profile.
  Check::equal(support::describe(a.creature->creature_type), std::string("1"), "creature type");
  Check::that(a.creature->values == std::array<std::uint32_t, 2>{40, 90}, "the two values");
  Check::that(a.creature->group == group, "the ten-value group");
}

}  // namespace

// A scenario runs only if it is listed here, since the functions are not visible outside this
// source. The part before the slash becomes the subsystem in the summaries. The order of these
// lines does not matter for the final list, which is sorted by name.
void register_assessment_scenarios(std::vector<Scenario>& out) {
  out.push_back({"assessment/texts_and_defaults_of_a_plain_object", texts_and_defaults_of_a_plain_object});
  out.push_back({"assessment/door_flags_and_ranged_scalars", door_flags_and_ranged_scalars});
  out.push_back({"assessment/mana_runs_out_only_while_draining", mana_runs_out_only_while_draining});
  out.push_back({"assessment/stack_structure_material_and_workmanship", stack_structure_material_and_workmanship});
  out.push_back({"assessment/bonuses_in_their_fixed_order", bonuses_in_their_fixed_order});
  out.push_back({"assessment/weapon_group_from_properties_and_profile", weapon_group_from_properties_and_profile});
  out.push_back({"assessment/weapon_features_in_order", weapon_features_in_order});
  out.push_back({"assessment/wield_requirements_by_kind", wield_requirements_by_kind});
  out.push_back({"assessment/imbued_effects_as_texts", imbued_effects_as_texts});
  out.push_back({"assessment/identify_replaces_only_flagged_blocks", identify_replaces_only_flagged_blocks});
  out.push_back({"assessment/creature_group_needs_a_creature_profile", creature_group_needs_a_creature_profile});
}

}  // namespace sorrelwick::scenarios
