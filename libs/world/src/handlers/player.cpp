// SPDX-License-Identifier: MIT
#include "handlers/player.hpp"

#include <type_traits>

#include "sorrelwick/world/player/player_state.hpp"

namespace sorrelwick::world::handlers::player {

namespace ev = protocol::game_events;
using world::player::EnchantmentPurge;

namespace {

// An enchantment change that concerned the player changes what the player's statistics read.
bool report_if_player(state::WorldState& world, bool was_player, events::WorldEvents& events) {
  if (!was_player) {
    return false;
  }
  world.emit_player_derived_stats(events);
  return true;
}

}  // namespace

bool handle_event(state::WorldState& world, const protocol::GameEventMessage& message, events::WorldEvents& events) {
  auto& me = world.player;
  const common::Guid target = message.header.recipient;
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::PlayerDescription>) {
          me.hydrate_from_player_description(e.data, *world.xp_table, *world.skill_table);
          world.emit_player_derived_stats(events);
          return false;
        } else if constexpr (std::is_same_v<E, ev::InventoryPutObjInContainer>) {
          if ((!e.container.is_null() && e.container == me.guid) || me.inventory.contains(e.container)) {
            me.inventory.insert(e.item);
          }
          return false;
        } else if constexpr (std::is_same_v<E, ev::InventoryPutObjectIn3D>) {
          me.inventory.erase(e.item);
          me.equipped.erase(e.item);
          return false;
        } else if constexpr (std::is_same_v<E, ev::WieldObject>) {
          if (!target.is_null() && target == me.guid) {
            me.inventory.insert(e.item);
            me.equipped.insert_or_assign(e.item, static_cast<std::int32_t>(e.location));
          }
          return false;
        } else if constexpr (std::is_same_v<E, ev::MagicUpdateEnchantment>) {
          return report_if_player(world, me.upsert_enchantment(target, e.enchantment, events), events);
        } else if constexpr (std::is_same_v<E, ev::MagicUpdateMultipleEnchantments>) {
          return report_if_player(world, me.upsert_multiple_enchantments(target, e.data.enchantments, events), events);
        } else if constexpr (std::is_same_v<E, ev::MagicRemoveEnchantment> ||
                             std::is_same_v<E, ev::MagicDispelEnchantment>) {
          return report_if_player(
              world, me.remove_enchantment(target, e.enchantment.spell_id, e.enchantment.layer, events), events);
        } else if constexpr (std::is_same_v<E, ev::MagicRemoveMultipleEnchantments> ||
                             std::is_same_v<E, ev::MagicDispelMultipleEnchantments>) {
          return report_if_player(world, me.remove_multiple_enchantments(target, e.data.enchantments, events), events);
        } else if constexpr (std::is_same_v<E, ev::MagicPurgeEnchantments>) {
          return report_if_player(world, me.purge_enchantments(target, EnchantmentPurge::All, events), events);
        } else if constexpr (std::is_same_v<E, ev::MagicPurgeBadEnchantments>) {
          return report_if_player(world, me.purge_enchantments(target, EnchantmentPurge::Harmful, events), events);
        } else if constexpr (std::is_same_v<E, ev::MagicAddSpell>) {
          me.add_spell(e.spell_id, events);
          return true;
        } else if constexpr (std::is_same_v<E, ev::MagicRemoveSpell>) {
          me.remove_spell(e.spell_id, events);
          return true;
        } else if constexpr (std::is_same_v<E, ev::UpdateHealth>) {
          return world.update_health_fraction(e.guid, e.health_fraction, events);
        } else {
          return false;
        }
      },
      message.event);
}

}  // namespace sorrelwick::world::handlers::player
