// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The player's messages and game events: attribute, skill and vital updates (each followed by
/// the derived-statistics report), the player description, enchantments, the spellbook and
/// health. Routing calls one function per kind.

#include <span>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::player {

namespace ev = protocol::game_events;
namespace msg = protocol::game_messages;

/// Both scopes; the public kinds' object guid is not consulted. Always consumed.
template <protocol::UpdateScope S>
void on_update_attribute(state::WorldState& world, const msg::UpdateAttributeOf<S>& m, events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_skill(state::WorldState& world, const msg::UpdateSkillOf<S>& m, events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_vital(state::WorldState& world, const msg::UpdateVitalOf<S>& m, events::WorldEvents& events);
/// The current value only; the statistics are not recomputed.
void on_update_vital_current(state::WorldState& world, const msg::PrivateUpdateVitalCurrent& m,
                             events::WorldEvents& events);

/// The character's half of a player description: the player state is rebuilt from it and the
/// derived statistics reported. The player's object is not touched.
void apply_character_description(state::WorldState& world, const protocol::PlayerDescriptionEventData& data,
                                 events::WorldEvents& events);
/// The character's half, then the world's (the player's object, placed, and its reports).
void on_player_description(state::WorldState& world, const ev::PlayerDescription& e, events::WorldEvents& events);

/// Enchantment changes addressed to `target`: consumed, with the derived statistics reported,
/// only when `target` is the player.
bool on_update_enchantment(state::WorldState& world, common::Guid target, const ev::MagicUpdateEnchantment& e,
                           events::WorldEvents& events);
bool on_update_enchantments(state::WorldState& world, common::Guid target,
                            const ev::MagicUpdateMultipleEnchantments& e, events::WorldEvents& events);
/// A removal and a dispel are the same change.
bool on_remove_enchantment(state::WorldState& world, common::Guid target, const protocol::EnchantmentLayer& key,
                           events::WorldEvents& events);
bool on_remove_enchantments(state::WorldState& world, common::Guid target,
                            std::span<const protocol::EnchantmentLayer> keys, events::WorldEvents& events);
/// Every enchantment, or (`harmful_only`) the harmful ones.
bool on_purge_enchantments(state::WorldState& world, common::Guid target, bool harmful_only,
                           events::WorldEvents& events);

void on_add_spell(state::WorldState& world, const ev::MagicAddSpell& e, events::WorldEvents& events);
void on_remove_spell(state::WorldState& world, const ev::MagicRemoveSpell& e, events::WorldEvents& events);

/// False for an object the world does not hold.
bool on_update_health(state::WorldState& world, const ev::UpdateHealth& e, events::WorldEvents& events);

}  // namespace sorrelwick::world::handlers::player
