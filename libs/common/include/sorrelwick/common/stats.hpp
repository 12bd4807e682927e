// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Attribute, vital and skill identifiers: the server's own numbers, which travel unchanged in
/// messages and property values.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace sorrelwick::common {

/// The six primary attributes, ids 1..6.
enum class AttributeType : std::uint32_t {
  Strength = 1,
  Endurance = 2,
  Quickness = 3,
  Coordination = 4,
  Focus = 5,
  Self = 6,
};

/// The attribute with server id `id`, or nothing outside 1..6. Every id from outside goes
/// through here before it is used.
[[nodiscard]] constexpr std::optional<AttributeType> attribute_type_from_id(std::uint32_t id) noexcept {
  if (id < 1 || id > 6) {
    return std::nullopt;
  }
  return static_cast<AttributeType>(id);
}

/// The display name ("Strength"), or nothing for a value that is not a member.
[[nodiscard]] std::optional<std::string_view> name_of(AttributeType attribute) noexcept;

/// The three vitals. The server addresses each with two ids, the maximum and the current form,
/// which fold onto the same member: 1, 2 -> Health; 3, 4 -> Stamina; 5, 6 -> Mana.
enum class VitalType : std::uint32_t {
  Health = 1,
  Stamina = 3,
  Mana = 5,
};

/// The vital a server vital id (1..6) addresses, or nothing for any other id.
[[nodiscard]] constexpr std::optional<VitalType> vital_type_from_server_id(std::uint32_t id) noexcept {
  if (id < 1 || id > 6) {
    return std::nullopt;
  }
  return static_cast<VitalType>(id - (id + 1) % 2);  // 2 -> 1, 4 -> 3, 6 -> 5; odd ids stay
}

/// The vital's name ("Health"), or nothing for a value that is not a member.
[[nodiscard]] std::optional<std::string_view> name_of(VitalType vital) noexcept;

/// The skills, ids 1..54 (there is no skill 0).
enum class SkillType : std::uint32_t {
  Axe = 1,
  Bow = 2,
  Crossbow = 3,
  Dagger = 4,
  Mace = 5,
  MeleeDefense = 6,
  MissileDefense = 7,
  Sling = 8,
  Spear = 9,
  Staff = 10,
  Sword = 11,
  ThrownWeapon = 12,
  UnarmedCombat = 13,
  ArcaneLore = 14,
  MagicDefense = 15,
  ManaConversion = 16,
  Spellcraft = 17,
  ItemTinkering = 18,
  AssessPerson = 19,
  Deception = 20,
  Healing = 21,
  Jump = 22,
  Lockpick = 23,
  Run = 24,
  Awareness = 25,
  ArmsAndArmorRepair = 26,
  AssessCreature = 27,
  WeaponTinkering = 28,
  ArmorTinkering = 29,
  MagicItemTinkering = 30,
  CreatureEnchantment = 31,
  ItemEnchantment = 32,
  LifeMagic = 33,
  WarMagic = 34,
  Leadership = 35,
  Loyalty = 36,
  Fletching = 37,
  Alchemy = 38,
  Cooking = 39,
  Salvaging = 40,
  TwoHandedCombat = 41,
  Gearcraft = 42,
  VoidMagic = 43,
  HeavyWeapons = 44,
  LightWeapons = 45,
  FinesseWeapons = 46,
  MissileWeapons = 47,
  Shield = 48,
  DualWield = 49,
  Recklessness = 50,
  SneakAttack = 51,
  DirtyFighting = 52,
  Challenge = 53,
  Summoning = 54,
};

/// The skill with server id `id`, or nothing outside 1..54.
[[nodiscard]] constexpr std::optional<SkillType> skill_type_from_id(std::uint32_t id) noexcept {
  if (id < 1 || id > 54) {
    return std::nullopt;
  }
  return static_cast<SkillType>(id);
}

/// The display name ("Melee Defense", "Summoning"), or nothing for a value that is not a member.
[[nodiscard]] std::optional<std::string_view> name_of(SkillType skill) noexcept;

}  // namespace sorrelwick::common

/// The text form of attributes and skills is the display name; a value that is not a member
/// (only reachable by casting) prints as "SkillType(55)".
template <typename K>
  requires std::same_as<K, sorrelwick::common::AttributeType> || std::same_as<K, sorrelwick::common::SkillType>
struct fmt::formatter<K> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(K value, Ctx& ctx) const {
    if (const auto name = sorrelwick::common::name_of(value)) {
      return fmt::formatter<std::string_view>::format(*name, ctx);
    }
    constexpr std::string_view kind =
        std::same_as<K, sorrelwick::common::SkillType> ? "SkillType" : "AttributeType";
    return fmt::formatter<std::string_view>::format(
        fmt::format("{}({})", kind, static_cast<std::uint32_t>(value)), ctx);
  }
};
