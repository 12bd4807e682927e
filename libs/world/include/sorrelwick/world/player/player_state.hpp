// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `PlayerState`: the client's model of the local player character and the mutations the message
/// handlers apply to it. Every mutation appends the events describing its change to the caller's
/// list, in the order the changes are made; none clears or reorders the list.
///
/// The stat records are kept in maps ordered by id, so the snapshots (and every report built from
/// them) come out ascending without sorting.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "sorrelwick/common/character_options.hpp"
#include "sorrelwick/common/flat_map.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/protocol/enchantment.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/protocol/player_description.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/magic/enchantment.hpp"
#include "sorrelwick/world/player/derived_stats_data.hpp"
#include "sorrelwick/world/player/stat_records.hpp"

namespace sorrelwick::world::player {

/// The number of spell bars a character has.
inline constexpr std::size_t kSpellBarCount = 8;

/// What `purge_enchantments` takes away.
enum class EnchantmentPurge : std::uint8_t {
  Harmful,  ///< everything but vitae and beneficial effects
  All,      ///< everything but vitae
};

struct PlayerState {
  common::Guid guid;  ///< null until the player is known
  /// Active enchantments in arrival order; (`spell_id`, `layer`) identifies one.
  std::vector<magic::Enchantment> enchantments;
  std::array<std::vector<std::uint32_t>, kSpellBarCount> spell_bars{};
  common::FlatMap<common::AttributeType, AttributeRecord> attributes;
  common::FlatMap<common::VitalType, VitalRecord> vitals;
  common::FlatMap<common::VitalType, RankInputs> vital_ranks;  ///< raw inputs as last received
  common::FlatMap<common::SkillType, SkillRecord> skills;
  common::FlatMap<common::SkillType, RankInputs> skill_ranks;  ///< raw inputs as last received
  /// Learned spells: spell id to the server's 32-bit value for it.
  common::FlatMap<std::uint32_t, std::uint32_t> spellbook;
  absl::flat_hash_set<common::Guid> inventory;             ///< carried or worn
  absl::flat_hash_map<common::Guid, std::int32_t> equipped;  ///< worn or wielded: equip location
  common::CharacterOptions1 character_options1;
  common::CharacterOptions2 character_options2;
  std::optional<LastSentStats> last_sent_stats;

  // Sequences of the last accepted authoritative position.
  std::uint16_t instance_sequence = 0;
  std::uint16_t position_sequence = 0;
  std::uint16_t teleport_sequence = 0;
  std::uint16_t force_position_sequence = 0;
  // Sequences and stance of the player's last accepted motion.
  std::uint16_t movement_sequence = 0;
  std::uint16_t server_control_sequence = 0;
  std::optional<protocol::MotionStance> current_stance;

  /// Grounded flag of the last authoritative position; absent until the first one.
  std::optional<bool> grounded;
  /// Stored positions other than the location (position keys other than 1), as the server sent them.
  common::FlatMap<std::uint32_t, common::WorldPosition> positions;
  bool is_airborne = false;     ///< a jump is in progress
  float jump_velocity = 0.0F;   ///< launch velocity of the current jump; 0 on the ground

  // Values of the player description kept for callers and never interpreted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opaque_pairs;
  std::uint32_t opaque_word = 0;
  std::vector<std::uint8_t> opaque_bytes;

  /// Replaces the player's identity, enchantments, spellbook, options, spell bars, attributes,
  /// vitals, skills, inventory and equipment with those of a player description (nothing of an
  /// earlier description survives). Emits nothing: the caller reports the derived statistics.
  void hydrate_from_player_description(const protocol::PlayerDescriptionEventData& description,
                                       const dat::XpTable& xp_table, const dat::SkillTable& skill_table);

  // ---- Attributes, vitals, skills ------------------------------------------------------------
  // Each replaces the record of its id and emits a copy of it; an id outside the vocabulary is
  // ignored (nothing stored, nothing emitted). `next_level_xp` is the experience list's entry
  // at ranks + 1, absent past the end of the list.

  /// Attribute ids 1..6. `current` applies the attribute enchantments without any floor (the
  /// derived-stats refresh floors it).
  void update_attribute(std::uint32_t attribute_id, std::uint32_t ranks, std::uint32_t start, std::uint32_t xp_spent,
                        std::span<const std::uint32_t> attribute_xp_list, events::WorldEvents& events);
  /// Server vital ids 1..6 (the maximum and current forms fold onto the same vital). When ranks,
  /// start and the base-attribute contribution add up to 0, the received current value stands
  /// in for the base maximum.
  void update_vital(std::uint32_t vital_id, std::uint32_t ranks, std::uint32_t start, std::uint32_t current,
                    std::uint32_t xp_spent, std::span<const std::uint32_t> vital_xp_list, events::WorldEvents& events);
  /// Sets the present value of a vital that already has a record; the maximum is not consulted.
  void update_vital_current(std::uint32_t vital_id, std::uint32_t value, events::WorldEvents& events);
  /// Skill ids 1..54. Training other than 1, 2 or 3 is stored as 0; the next-rank experience
  /// comes from the specialised list for training 3 and the trained list otherwise.
  void update_skill(std::uint32_t skill_id, std::uint32_t ranks, std::uint32_t training, std::uint32_t start,
                    std::uint32_t xp_spent, const dat::SkillTable& skill_table, const dat::XpTable& xp_table,
                    events::WorldEvents& events);

  /// Copies of all records, ascending by id.
  [[nodiscard]] std::vector<AttributeRecord> attribute_snapshot() const;
  [[nodiscard]] std::vector<VitalRecord> vital_snapshot() const;
  [[nodiscard]] std::vector<SkillRecord> skill_snapshot() const;

  // ---- Spellbook ----------------------------------------------------------------------------

  /// Learns `spell_id` (its value becomes 0) and emits `SpellLearned` without a name.
  void add_spell(std::uint32_t spell_id, events::WorldEvents& events);
  /// Forgets `spell_id` and emits `SpellForgotten`, whether or not the spell was known.
  void remove_spell(std::uint32_t spell_id, events::WorldEvents& events);
  /// The spellbook's ids, ascending.
  [[nodiscard]] std::vector<std::uint32_t> current_spell_ids() const;

  // ---- Enchantments -------------------------------------------------------------------------
  // Each acts only when `target` is the player (returning true) and then emits one
  // `PlayerEnchantmentsUpdated` with the whole list, even when nothing in it changed; for any
  // other target it changes nothing, emits nothing and returns false.

  /// Replaces the first record with the same spell and layer in place, or appends.
  bool upsert_enchantment(common::Guid target, const magic::Enchantment& enchantment, events::WorldEvents& events);
  bool upsert_multiple_enchantments(common::Guid target, std::span<const magic::Enchantment> list,
                                    events::WorldEvents& events);
  /// Removes every record of that spell and layer; the others keep their order.
  bool remove_enchantment(common::Guid target, std::uint16_t spell_id, std::uint16_t layer,
                          events::WorldEvents& events);
  bool remove_multiple_enchantments(common::Guid target, std::span<const protocol::EnchantmentLayer> layers,
                                    events::WorldEvents& events);
  /// Drops the records `purge` names; vitae always survives, beneficial effects survive a
  /// `Harmful` purge. The survivors keep their order.
  bool purge_enchantments(common::Guid target, EnchantmentPurge purge, events::WorldEvents& events);

  // ---- Jumping ------------------------------------------------------------------------------

  /// Starts a jump with `velocity`, unless one is already in progress (then nothing changes).
  void begin_jump(float velocity) noexcept;
  /// Ends the jump: not airborne, velocity 0.
  void land() noexcept;

  // ---- Character options --------------------------------------------------------------------

  [[nodiscard]] bool character_option_enabled(common::CharacterOption option) const noexcept;
  /// Sets (or, with `enabled` false, clears) the option's bit; the other word is untouched.
  void set_character_option(common::CharacterOption option, bool enabled = true) noexcept;

  // ---- Authoritative position ---------------------------------------------------------------

  /// Takes the sequences and grounded flag of an accepted position message for the player (the
  /// staleness gate is the caller's). Emits `PlayerGroundedUpdated` when the flag was absent or
  /// changed, then `ForcedReposition` when the force-position sequence moved forward (16-bit
  /// wrap-around: 2 follows 65535).
  void update_position_from_server(const protocol::game_messages::UpdatePosition& message, events::WorldEvents& events);

 private:
  void emit_enchantments(events::WorldEvents& events) const;
};

}  // namespace sorrelwick::world::player
