// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `Assessment`: an object's properties and identify results flattened into one display-ready
/// record, the content of an appraisal panel. A pure function of the entity; nothing here changes
/// the world. Optional groups are absent as a whole when their source is.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorrelwick/world/entity/entity.hpp"

namespace sorrelwick::world::assessment {

/// The inscription written on an object and who wrote it.
struct InscriptionInfo {
  std::string text;
  std::optional<std::string> author;
  friend bool operator==(const InscriptionInfo&, const InscriptionInfo&) = default;
};

struct ManaInfo {
  std::int32_t current = 0;
  std::optional<std::int32_t> maximum;
  /// How long the current mana lasts at the object's (negative) mana rate.
  std::optional<double> seconds_left;
  friend bool operator==(const ManaInfo&, const ManaInfo&) = default;
};

struct StackInfo {
  std::int32_t size = 1;
  std::int32_t max = 0;
  friend bool operator==(const StackInfo&, const StackInfo&) = default;
};

struct StructureInfo {
  std::int32_t current = 0;
  std::int32_t max = 0;
  friend bool operator==(const StructureInfo&, const StructureInfo&) = default;
};

/// The damage an object deals as a weapon.
struct WeaponInfo {
  std::uint32_t skill = 0;        ///< skill id 1..54, 0 when none is known
  double min_damage = 0.0;        ///< (1 - variance) x max_damage
  double max_damage = 0.0;
  std::uint32_t damage_type = 1;  ///< damage-type bits, masked to 0x100007FF
  float speed = 0.0F;             ///< the weapon profile's speed, 0 without a profile
  std::optional<std::int32_t> weapon_type;  ///< 0..12
  friend bool operator==(const WeaponInfo&, const WeaponInfo&) = default;
};

/// What a creature profile told about a creature; the values are copied unread.
struct CreatureInfo {
  std::optional<std::int32_t> creature_type;  ///< 0..101
  std::array<std::uint32_t, 2> values{};
  std::optional<std::array<std::uint32_t, 10>> group;
  friend bool operator==(const CreatureInfo&, const CreatureInfo&) = default;
};

/// One line of the bonus list.
struct Bonus {
  std::string name;
  double value = 0.0;
  /// True when `value` is a modifier minus one (0.1 for a 1.1 modifier), false for a raw rating.
  bool multiplier = false;
  friend bool operator==(const Bonus&, const Bonus&) = default;
};

/// The twelve kinds of wield requirement an object may carry, by their number.
enum class WieldRequirementKind : std::uint8_t {
  Skill = 1,
  SkillSecondForm = 2,
  Attribute = 3,
  AttributeSecondForm = 4,
  IdThirdForm = 5,   ///< an id 0..6
  IdFourthForm = 6,  ///< an id 0..6
  PlainValue = 7,
  SkillTraining = 8,
  IntProperty = 9,
  BoolProperty = 10,
  CreatureType = 11,
  SmallId = 12,  ///< an id 0..13
};

/// A requirement for wielding the object. `key` is always the requirement's raw key (a skill,
/// attribute, property or other id, or a creature type, by kind); `amount` and `flag` hold what
/// the kind reads from it:
///
///   kind              amount                 flag
///   1, 2, 7, 9        the required amount    0
///   3, 4, 5, 6        the required amount    the key (an id 0..6)
///   8                 the key (the skill)    the training level 0..3
///   10                the key (the property) 1 when the required value is non-zero
///   11                the key (the type)     0
///   12                0                      the key (an id 0..13)
struct WieldRequirement {
  WieldRequirementKind kind = WieldRequirementKind::Skill;
  std::uint32_t key = 0;
  std::int32_t amount = 0;
  std::uint8_t flag = 0;
  friend bool operator==(const WieldRequirement&, const WieldRequirement&) = default;
};

/// The kinds of weapon feature, by number (1 is not used).
namespace weapon_feature {
inline constexpr std::uint8_t IGNORES_ARMOR = 0;
// Kinds 2 to 9: the damage-type bit 0x1, 0x2, 0x4, 0x20, 0x8, 0x40, 0x10 and 0x400 (in that
// order) of a weapon with a resistance modifier.
inline constexpr std::uint8_t RESISTANCE_DAMAGE_TYPE_FIRST = 2;
inline constexpr std::uint8_t RESISTANCE_DAMAGE_TYPE_LAST = 9;
inline constexpr std::uint8_t ABSORBS_MAGIC_DAMAGE = 10;
inline constexpr std::uint8_t CRITICAL_FREQUENCY = 11;   ///< f64 argument: the frequency
inline constexpr std::uint8_t CRITICAL_MULTIPLIER = 12;  ///< f64 argument: the multiplier
inline constexpr std::uint8_t SLAYER = 13;       ///< i32 argument: creature type; f64: the bonus
inline constexpr std::uint8_t ATTACK_TYPE = 14;  ///< an attack type among the bits 0x79E0
inline constexpr std::uint8_t CLEAVING = 15;     ///< i32 argument: the cleaving count
inline constexpr std::uint8_t ALWAYS_CRITICAL = 16;
}  // namespace weapon_feature

struct WeaponFeature {
  std::uint8_t kind = 0;  ///< see `weapon_feature`
  std::optional<std::int32_t> int_arg;
  std::optional<double> float_arg;
  friend bool operator==(const WeaponFeature&, const WeaponFeature&) = default;
};

/// The named flags of the imbued-effect words, in ascending order of value.
enum class ImbuedEffectType : std::uint32_t {
  Undef = 0,
  CriticalStrike = 0x1,
  CripplingBlow = 0x2,
  ArmorRending = 0x4,
  SlashRending = 0x8,
  PierceRending = 0x10,
  BludgeonRending = 0x20,
  AcidRending = 0x40,
  ColdRending = 0x80,
  ElectricRending = 0x100,
  FireRending = 0x200,
  MeleeDefense = 0x400,
  MissileDefense = 0x800,
  MagicDefense = 0x1000,
  Spellbook = 0x2000,
  NetherRending = 0x4000,
  IgnoreSomeMagicProjectileDamage = 0x20000000,
  AlwaysCritical = 0x40000000,
  IgnoreAllArmor = 0x80000000,
};

/// The flag's own name ("CriticalStrike", "Undef" for 0); nothing for a value that is not one of
/// the named flags.
[[nodiscard]] std::optional<std::string_view> name_of(ImbuedEffectType effect) noexcept;
/// The flag's display text ("Critical Strike", "+1 Melee Defense"); nothing for 0 and for a value
/// that is not a named flag.
[[nodiscard]] std::optional<std::string_view> display_text(ImbuedEffectType effect) noexcept;

struct Assessment {
  std::string name = "Unknown";
  std::optional<std::string> description;
  std::optional<std::string> usage_text;
  std::optional<InscriptionInfo> inscription;
  std::int32_t value = 0;
  std::optional<std::int32_t> burden;
  std::optional<std::int32_t> items_capacity;
  std::optional<std::int32_t> containers_capacity;
  std::optional<std::uint32_t> material;  ///< material id 0..77
  /// Workmanship per item of the material; 0 unless `material` is present.
  float workmanship = 0.0F;
  std::optional<std::int32_t> times_tinkered;
  std::optional<std::int32_t> spellcraft;
  std::optional<ManaInfo> mana;
  std::optional<std::int32_t> armor_level;
  std::optional<std::int32_t> level;
  std::optional<StackInfo> stack;
  std::optional<StructureInfo> structure;
  std::optional<WeaponInfo> weapon;
  std::optional<CreatureInfo> creature;
  std::optional<std::array<float, 8>> profile_floats;
  std::vector<Bonus> bonuses;
  std::vector<WieldRequirement> wield_requirements;
  std::vector<std::string> imbued_effects;
  std::vector<WeaponFeature> weapon_features;
  std::vector<std::uint32_t> spell_ids;
  std::optional<bool> open_status;
  std::optional<bool> bool_3;
  bool bool_69 = true;
  bool bool_91 = false;
  bool bool_99 = false;
  std::optional<std::int32_t> bonded;  ///< -2..1
  std::optional<std::uint8_t> attuned;  ///< 0..2

  /// Reads the entity's properties and identify results (a weapon or creature profile, the
  /// float block, the spell list).
  [[nodiscard]] static Assessment from_entity(const entity::Entity& entity);

  friend bool operator==(const Assessment&, const Assessment&) = default;
};

}  // namespace sorrelwick::world::assessment
