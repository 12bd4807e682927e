// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The payload of the player description game event: everything the server says about the local
/// character (properties, attributes and vitals, skills, spells, enchantments, options, inventory and
/// equipment). A plain value as a decoder builds it; the world rebuilds the player's state and the
/// player entity's properties from it, and the values marked opaque are stored, never interpreted.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorrelwick/common/flat_map.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/enchantment.hpp"

namespace sorrelwick::protocol {

/// One entry of the description's attribute map. Keys 1..6 are attributes, 7..9 the vitals
/// (health, stamina, mana), which also carry their current value.
struct PlayerDescriptionAttribute {
  std::uint32_t ranks = 0;
  std::uint32_t start = 0;
  std::uint32_t xp_spent = 0;
  std::optional<std::uint32_t> current;

  friend bool operator==(const PlayerDescriptionAttribute&, const PlayerDescriptionAttribute&) = default;
};

/// The fields of a skill as the server sends them (in a player description and in skill
/// updates).
struct SkillData {
  std::uint32_t ranks = 0;
  std::uint32_t training = 0;  ///< 1, 2 or 3 (specialised) when valid
  std::uint32_t start = 0;
  std::uint32_t xp_spent = 0;

  friend bool operator==(const SkillData&, const SkillData&) = default;
};

/// One entry of the description's equipment list.
struct EquipmentEntry {
  common::Guid guid;
  std::int32_t location = 0;  ///< equip location; negative entries are not worn
  std::uint32_t priority = 0;

  friend bool operator==(const EquipmentEntry&, const EquipmentEntry&) = default;
};

/// Payload of `PlayerDescription`: everything about the local player.
struct PlayerDescriptionEventData {
  common::Guid guid;
  std::string name;
  std::optional<common::WorldPosition> position;
  common::WorldObjectProperties properties;
  /// Attribute and vital entries by key, ascending.
  common::FlatMap<std::uint32_t, PlayerDescriptionAttribute> attributes;
  /// Skill entries by skill id, ascending.
  common::FlatMap<std::uint32_t, SkillData> skills;
  /// Learned spells: spell id to a 32-bit value carried unread. Absent when the description has
  /// no spellbook.
  std::optional<common::FlatMap<std::uint32_t, std::uint32_t>> spellbook;
  std::vector<Enchantment> enchantments;
  std::uint32_t options1 = 0;  ///< the first character-option word
  std::uint32_t options2 = 0;  ///< the second character-option word
  /// The eight spell bars.
  std::array<std::vector<std::uint32_t>, 8> spell_lists{};
  std::vector<common::Guid> inventory;
  std::vector<EquipmentEntry> equipment;
  // Three values stored for callers and never interpreted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opaque_pairs;
  std::uint32_t opaque_word = 0;
  std::vector<std::uint8_t> opaque_bytes;

  friend bool operator==(const PlayerDescriptionEventData&, const PlayerDescriptionEventData&) = default;
};

}  // namespace sorrelwick::protocol
