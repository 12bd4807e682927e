// SPDX-License-Identifier: MIT
#include "sorrelwick/common/stats.hpp"

#include <array>

namespace sorrelwick::common {

namespace {

// Turns attribute, vital and skill ids into English names, giving nullopt for an id it doesn't
// know. Attributes and skills index a table by id - 1, so an entry's position is its id, and
// inserting or reordering entries renames every id after that point. The returned views refer to
// string literals, so they stay valid for the whole run.
constexpr std::array<std::string_view, 6> kAttributeNames = {
    "Strength", "Endurance", "Quickness", "Coordination", "Focus", "Self",
};

// Indexed by skill id - 1.
constexpr std::array<std::string_view, 54> kSkillNames = {
    "Axe",
    "Bow",
    "Crossbow",
    "Dagger",
    "Mace",
    "Melee Defense",
    "Missile Defense",
    "Sling",
    "Spear",
    "Staff",
    "Sword",
    "Thrown Weapon",
    "Unarmed Combat",
    "Arcane Lore",
    "Magic Defense",
    "Mana Conversion",
    "Spellcraft",
    "Item Tinkering",
    "Assess Person",
    "Deception",
    "Healing",
    "Jump",
    "Lockpick",
    "Run",
    "Awareness",
    "Arms and Armor Repair",
    "Assess Creature",
    "Weapon Tinkering",
    "Armor Tinkering",
    "Magic Item Tinkering",
    "Creature Enchantment",
    "Item Enchantment",
    "Life Magic",
    "War Magic",
    "Leadership",
    "Loyalty",
    "Fletching",
    "Alchemy",
    "Cooking",
    "Salvaging",
    "Two Handed Combat",
    "Gearcraft",
    "Void Magic",
    "Heavy Weapons",
    "Light Weapons",
    "Finesse Weapons",
    "Missile Weapons",
    "Shield",
    "Dual Wield",
    "Recklessness",
    "Sneak Attack",
    "Dirty Fighting",
    "Challenge",
    "Summoning",
};

}  // namespace

std::optional<std::string_view> name_of(AttributeType attribute) noexcept {
  const auto id = static_cast<std::uint32_t>(attribute);
  // Ids start at 1: 1 gives "Strength", 6 gives "Self", while 0 and 7 give nullopt.
  if (id < 1 || id > kAttributeNames.size()) {
    return std::nullopt;
  }
  return kAttributeNames[id - 1];
}

std::optional<std::string_view> name_of(VitalType vital) noexcept {
  // Matches enumerators rather than positions, so renumbering the vitals can't shift their names.
  switch (vital) {
    case VitalType::Health: return "Health";
    case VitalType::Stamina: return "Stamina";
    case VitalType::Mana: return "Mana";
  }
  return std::nullopt;
}

std::optional<std::string_view> name_of(SkillType skill) noexcept {
  const auto id = static_cast<std::uint32_t>(skill);
  // Rejecting 0 first keeps the unsigned id - 1 from wrapping to a huge index; 54 gives
  // "Summoning", 55 nullopt.
  if (id < 1 || id > kSkillNames.size()) {
    return std::nullopt;
  }
  return kSkillNames[id - 1];
}

}  // namespace sorrelwick::common
