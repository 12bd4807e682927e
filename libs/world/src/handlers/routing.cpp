// SPDX-License-Identifier: MIT
#include "sorrelwick/world/handlers/routing.hpp"

#include <type_traits>
#include <utility>

#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "handlers/fellowship.hpp"
#include "handlers/inventory.hpp"
#include "handlers/movement.hpp"
#include "handlers/player.hpp"
#include "handlers/properties.hpp"
#include "handlers/system.hpp"
#include "handlers/trade.hpp"

namespace sorrelwick::world::handlers {

namespace msg = protocol::game_messages;
using common::Guid;

namespace {

void set_explicit_delete(state::WorldState& world, Guid guid) {
  world.entity_lifecycle.get_or_default_for_update(guid).explicit_delete_requested = true;
}

// ---- Stage 1 ----------------------------------------------------------------------------------

enum class Stage1 { Consumed, Continue, Dropped };

// The player's own description arrives before the object is stored or replaced: its position
// seeds the player's body and its motion style becomes the player's stance.
void player_create_prestep(state::WorldState& world, const protocol::ObjectDescriptionData& d) {
  if (d.position) {
    (void)world.update_player_position(*d.position);
  }
  const auto snapshot = entity::EntityMotionSnapshot::from_object_description(d);
  if (snapshot && snapshot->current_style && snapshot->current_style->interpreted() != 0) {
    if (const auto stance = protocol::MotionStance::from_interpreted(snapshot->current_style->interpreted())) {
      world.player.current_stance = *stance;
    }
  }
}

Stage1 player_position(state::WorldState& world, const msg::UpdatePosition& m, events::WorldEvents& events) {
  auto& me = world.player;
  const std::uint16_t t = m.teleport_sequence;
  const std::uint16_t f = m.force_position_sequence;
  const bool is_stale = (t != me.teleport_sequence && common::sequence_is_stale(t, me.teleport_sequence)) ||
                        (t == me.teleport_sequence && f != me.force_position_sequence &&
                         common::sequence_is_stale(f, me.force_position_sequence));
  if (is_stale) {
    return Stage1::Dropped;
  }
  me.update_position_from_server(m, events);
  events.emplace_back(events::SelfServerPositionAccepted{t, f});
  events::append(events, world.set_player_position(m.position));
  return Stage1::Consumed;
}

Stage1 player_motion(state::WorldState& world, const msg::UpdateMotion& m, events::WorldEvents& events) {
  auto& me = world.player;
  const auto& movement = m.movement;
  if (!movement.autonomous &&
      common::sequence_is_stale(movement.server_control_sequence, me.server_control_sequence)) {
    return Stage1::Dropped;
  }
  me.instance_sequence = movement.instance_sequence;
  me.server_control_sequence = movement.server_control_sequence;
  me.movement_sequence = movement.movement_sequence;
  if (movement.style != 0) {
    if (const auto stance = protocol::MotionStance::from_interpreted(movement.style)) {
      me.current_stance = *stance;
    }
  }
  if (!movement.autonomous) {
    events.emplace_back(events::SelfServerControlledMotion{events::share(movement)});
  }
  return Stage1::Continue;
}

Stage1 stage1(state::WorldState& world, const protocol::GameMessage& message, events::WorldEvents& events) {
  return std::visit(
      [&](const auto& m) -> Stage1 {
        using M = std::decay_t<decltype(m)>;
        auto& me = world.player;
        if constexpr (std::is_same_v<M, msg::PrivateUpdateAttribute> || std::is_same_v<M, msg::PublicUpdateAttribute>) {
          me.update_attribute(m.attribute, m.ranks, m.start, m.xp_spent, world.xp_table->attribute_xp_list, events);
          world.emit_player_derived_stats(events);
          return Stage1::Consumed;
        } else if constexpr (std::is_same_v<M, msg::PrivateUpdateSkill> || std::is_same_v<M, msg::PublicUpdateSkill>) {
          me.update_skill(m.skill, m.data.ranks, m.data.training, m.data.start, m.data.xp_spent, *world.skill_table,
                          *world.xp_table, events);
          world.emit_player_derived_stats(events);
          return Stage1::Consumed;
        } else if constexpr (std::is_same_v<M, msg::PrivateUpdateVital> || std::is_same_v<M, msg::PublicUpdateVital>) {
          me.update_vital(m.vital, m.ranks, m.start, m.current, m.xp_spent, world.xp_table->vital_xp_list, events);
          world.emit_player_derived_stats(events);
          return Stage1::Consumed;
        } else if constexpr (std::is_same_v<M, msg::PrivateUpdateVitalCurrent>) {
          me.update_vital_current(m.vital, m.current, events);
          return Stage1::Consumed;
        } else if constexpr (std::is_same_v<M, msg::ObjectCreate>) {
          if (world.is_player(m.description.guid)) {
            player_create_prestep(world, m.description);
          }
          return Stage1::Continue;
        } else if constexpr (std::is_same_v<M, msg::UpdatePosition>) {
          return world.is_player(m.guid) ? player_position(world, m, events) : Stage1::Continue;
        } else if constexpr (std::is_same_v<M, msg::VectorUpdate>) {
          if (!world.is_player(m.guid)) {
            return Stage1::Continue;
          }
          me.instance_sequence = m.instance_sequence;
          events::append(events, world.set_player_vector(m.velocity, m.omega));
          return Stage1::Consumed;
        } else if constexpr (std::is_same_v<M, msg::UpdateMotion>) {
          return world.is_player(m.movement.guid) ? player_motion(world, m, events) : Stage1::Continue;
        } else if constexpr (std::is_same_v<M, msg::PlayerTeleport>) {
          me.teleport_sequence = m.teleport_sequence;
          events::append(events, world.suspend_runtime_bodies(events::RuntimeBodyResetCause::TeleportOrWorldReset));
          events.emplace_back(events::TeleportStarted{m.teleport_sequence});
          return Stage1::Consumed;
        } else if constexpr (std::is_same_v<M, msg::InventoryRemoveObject>) {
          me.inventory.erase(m.guid);
          me.equipped.erase(m.guid);
          return Stage1::Continue;
        } else if constexpr (std::is_same_v<M, msg::SetState>) {
          return world.apply_set_state_update(m, events) ? Stage1::Consumed : Stage1::Continue;
        } else if constexpr (std::is_same_v<M, msg::GameEvent>) {
          return system::handle_event(world, m.event, events) ? Stage1::Consumed : Stage1::Continue;
        } else {
          return Stage1::Continue;
        }
      },
      message.value());
}

// ---- Stage 3 ----------------------------------------------------------------------------------

void create_object(state::WorldState& world, const protocol::ObjectDescriptionData& d, events::WorldEvents& events) {
  const std::string name = d.name().value_or("Unknown");
  entity::Entity e = entity::Entity::new_(d.guid, name, d.position.value_or(common::WorldPosition{}));
  e.apply_description(d);
  world.upsert_entity_from_create(e, events);
  // Created while its container is open: part of what the player is looking into.
  if (const entity::Entity* stored = world.entities.get(d.guid)) {
    const auto container = common::get_instance_prop(*stored, common::PropertyInstanceId::Container);
    if (container && world.open_containers.contains(*container)) {
      world.entity_lifecycle.get_or_default_for_update(d.guid).container_preview = true;
    }
  }
  world.sync_player_ownership_for_entity(d.guid);
  world.reconcile_entity_retention(d.guid);
}

void forget_object(state::WorldState& world, Guid guid) {
  world.update_player_inventory_recursive(guid, /*add=*/false);
  set_explicit_delete(world, guid);  // the next sweep removes it and reports the despawn
}

void take_out_of_world(state::WorldState& world, Guid guid, events::WorldEvents& events) {
  if (const auto cleared = world.clear_entity_world_presence(guid)) {
    events.emplace_back(events::EntityMoved{guid, *cleared});
  }
}

// True when stage 3 consumed the message.
bool stage3(state::WorldState& world, const protocol::GameMessage& message, events::WorldEvents& events) {
  if (const auto* m = message.get_if<msg::ObjectCreate>()) {
    create_object(world, m->description, events);
    return true;
  }
  if (const auto* m = message.get_if<msg::ObjectDelete>()) {
    forget_object(world, m->guid);
    return true;
  }
  if (const auto* m = message.get_if<msg::InventoryRemoveObject>()) {
    forget_object(world, m->guid);
    return true;
  }
  if (const auto* m = message.get_if<msg::ParentEvent>()) {
    entity::Entity* child = world.entities.get_mut(m->child);
    if (child == nullptr) {
      return false;
    }
    child->physics_parent = m->parent.is_null() ? std::nullopt : std::optional<Guid>(m->parent);
    // The player is never carried out of the world by what it holds or rides.
    if (!m->parent.is_null() && !world.is_player(m->child)) {
      take_out_of_world(world, m->child, events);
    }
    world.reconcile_entity_retention(m->child);
    return true;
  }
  if (const auto* m = message.get_if<msg::PickupEvent>()) {
    if (!world.entities.contains(m->guid)) {
      return false;
    }
    take_out_of_world(world, m->guid, events);
    const auto snapshot = world.reconcile_entity_retention(m->guid);
    if (snapshot && !snapshot->retained()) {
      set_explicit_delete(world, m->guid);  // picked up by someone else
    }
    return true;
  }
  return false;
}

// ---- Stage 4 ----------------------------------------------------------------------------------

bool stage4(state::WorldState& world, const protocol::GameMessage& message, events::WorldEvents& events) {
  const auto* m = message.get_if<msg::GameEvent>();
  if (m == nullptr) {
    return false;
  }
  if (player::handle_event(world, m->event, events)) {
    return true;
  }
  if (const auto* description = m->event.get_if<protocol::game_events::PlayerDescription>()) {
    world.apply_player_description_world_state(description->data, events);
    return true;
  }
  if (fellowship::handle_event(world, m->event, events)) {
    return true;
  }
  if (trade::handle_event(world, m->event, events)) {
    return true;
  }
  return inventory::handle_event(world, m->event, events);
}

}  // namespace

MessageOutcome handle_message(state::WorldState& world, const protocol::GameMessage& message,
                              events::WorldEvents& events) {
  const Stage1 first = stage1(world, message, events);
  if (first == Stage1::Dropped) {
    return MessageOutcome::Dropped;
  }
  bool consumed = first == Stage1::Consumed;
  if (!consumed) {
    consumed = movement::handle_message(world, message, events);
  }
  if (!consumed) {
    consumed = properties::handle_message(world, message, events);
  }
  if (!consumed) {
    consumed = stage3(world, message, events);
  }
  if (!consumed) {
    consumed = stage4(world, message, events);
  }
  if (!consumed) {
    return MessageOutcome::Ignored;
  }
  resolve_spell_names(world, events);
  return MessageOutcome::Applied;
}

void resolve_spell_names(const state::WorldState& world, events::WorldEvents& events) {
  for (auto& event : events) {
    auto* learned = std::get_if<events::SpellLearned>(&event);
    if (learned == nullptr || learned->spell_name != nullptr) {
      continue;
    }
    if (auto name = world.resolve_spell_name(learned->spell_id)) {
      learned->spell_name = events::share(std::move(*name));
    }
  }
}

}  // namespace sorrelwick::world::handlers
