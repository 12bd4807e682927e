// SPDX-License-Identifier: MIT
// Property updates from the server and the side effects of their keys.

#include "handlers/properties.hpp"
#include "sorrelwick/world/player/derived_stats.hpp"
#include "state/engine_access.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace sorrelwick::world::handlers::properties {

namespace msg = protocol::game_messages;
using common::Guid;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyUpdate;
using protocol::UpdateScope;

namespace {

// Raw keys with an effect on the player (the messages carry raw ids).
constexpr std::uint32_t kAvailableSkillCredits = common::to_repr(PropertyInt::AvailableSkillCredits);  // 24
// A change of this key or of the skill credits makes on_update_int send the level information, for
// the private kind only.
constexpr std::uint32_t kLevel = common::to_repr(PropertyInt::Level);                                  // 25
// Unlike the two keys above, this one takes effect for both scopes, as long as the target is the
// player.
constexpr std::uint32_t kCombatMode = common::to_repr(PropertyInt::CombatMode);                        // 40
// The 64-bit properties the level information reads.
constexpr std::array<std::uint32_t, 3> kLevelInt64Keys{common::to_repr(world::player::kTotalXpProperty),
                                                       common::to_repr(world::player::kUnassignedXpProperty),
                                                       common::to_repr(world::player::kInt64Property6)};

// A key without a typed name is kept as a raw number with its value, so an unknown property is
// still applied and reported instead of being lost.
PropertyUpdate int64_update(std::uint32_t key, std::int64_t value) {
  if (const auto typed = common::from_repr<common::PropertyInt64>(key)) {
    return PropertyUpdate::Int64{*typed, value};
  }
  return PropertyUpdate::RawInt64{key, value};
}

// Takes the update by value so that callers can move theirs in. It must therefore be the last use
// of the update, after it has been applied.
void report(Guid target, PropertyUpdate update, events::WorldEvents& events) {
  events.emplace_back(events::PropertiesUpdated{target, {std::move(update)}});
}

// Reads the mode back from the player's stored properties, not from the message, so the update has
// to be applied before this is called. A player without the property counts as mode 0.
void emit_combat_mode(const state::WorldState& world, events::WorldEvents& events) {
  const std::int32_t raw = world.player_int_property(PropertyInt::CombatMode).value_or(0);
  events.emplace_back(events::CombatModeUpdated{normalize_combat_mode(raw)});
}

// Applies and reports an update that has no side effect.
void report_plain(state::WorldState& world, Guid object, PropertyUpdate update, events::WorldEvents& events) {
  // Applying comes first because it only reads the update, while the report below moves it away.
  // The guid it returns is the one to report, as a null object has been replaced by the player's.
  const Guid target = apply_property_update_to_target(world, object, update);
  report(target, std::move(update), events);
}

}  // namespace

// Lets 0, 2, 4 and 8 through and turns everything else into 1. So 4 stays 4, while 3, 6 (2 and 4
// combined) and -1 all give 1. The negative case never reaches the cast, so the result is always
// one of five values.
std::uint32_t normalize_combat_mode(std::int32_t raw) noexcept {
  switch (raw) {
    case 0:
    case 2:
    case 4:
    case 8:
      return static_cast<std::uint32_t>(raw);
    default:
      return 1;
  }
}

// Finds who holds the object and applies the update there: first the world's own entities, then
// the open vendor's list. Returns the guid that was really meant, which callers must use from then
// on in place of the one in the message.
Guid apply_property_update_to_target(state::WorldState& world, Guid target, const PropertyUpdate& update) {
  // A null guid stands for the player.
  if (target.is_null()) {
    target = world.player().guid;
  }
  // An object stored in the world ends the search, so a vendor's entry with the same guid is left
  // as it is.
  if (world.apply_entity_property_update(target, update)) {
    return target;
  }
  if (auto& vendor = state::EngineAccess::vendor(world)) {
    // An item on the open vendor's list that the world does not store otherwise.
    if (vendor::CoreVendorItem* item = vendor->find_item(target)) {
      // Changes the entry on the vendor's list in place. No event is added here; the caller's own
      // report announces the change.
      item->properties.apply(update);
    }
  }
  // Reached with the guid even when nobody held the object, so callers still report an update that
  // was not stored anywhere.
  return target;
}

// Brings parent, world presence, container preview, ownership and retention in line with a changed
// instance id. Expects the property itself to be applied already, as the callers do, because the
// steps at the end take only the guid and not the new value.
void apply_instance_id_side_effect(state::WorldState& world, Guid target, PropertyInstanceId key, Guid value,
                                   events::WorldEvents& events) {
  // Other instance id keys skip the parent, presence and preview steps but still reach the
  // ownership and retention steps below.
  const bool holds_or_wields = key == PropertyInstanceId::Container || key == PropertyInstanceId::Wielder;
  if (world.entities().contains(target) && holds_or_wields) {
    if (key == PropertyInstanceId::Wielder && value.is_null()) {
      world.set_entity_physics_parent(target, std::nullopt);
    } else if (!value.is_null() && !world.is_player(target)) {
      // Held or wielded by someone: no longer in the 3D world. The player itself never leaves it
      // this way, whatever the server says it is inside.
      world.emit_entity_world_presence_cleared(target, events);
    }
  }
  // Not tied to the check above, so the preview flag is also set or cleared for a guid the world
  // does not store. A move into a container that is not open leaves the flag as it was.
  if (key == PropertyInstanceId::Container) {
    if (value.is_null()) {
      world.set_container_preview(target, false);
    } else if (world.open_containers().contains(value)) {
      world.set_container_preview(target, true);
    }
  }
  // The player is not something the player owns: re-deriving "its" ownership would walk
  // everything in the player's pack and strike it from the inventory.
  if (!world.is_player(target)) {
    world.sync_player_ownership_for_entity(target);
  }
  // Comes last so that it sees the parent, preview and ownership as they stand after this change.
  // It runs for the player too, unlike the ownership step.
  world.reconcile_entity_retention(target);
}

// Applies the value, then adds the player's side effects, then reports the property. A private
// level change thus yields level information, derived statistics and the property report, in that
// order; the public kind yields only the last two.
template <UpdateScope S>
void on_update_int(state::WorldState& world, const msg::UpdatePropertyIntOf<S>& m, events::WorldEvents& events) {
  PropertyUpdate update = PropertyUpdate::try_from_raw_int(m.key, m.value);
  const Guid target = apply_property_update_to_target(world, m.object, update);
  if (world.is_player(target)) {
    // Only the private kind tells the player about its own level and credits.
    if (S == UpdateScope::Private && (m.key == kAvailableSkillCredits || m.key == kLevel)) {
      world.emit_level_info(events);
    } else if (m.key == kCombatMode) {
      emit_combat_mode(world, events);
    }
    // Not filtered by key: any integer property of the player may feed the statistics, so each
    // such update reports them again.
    world.emit_player_derived_stats(events);
  }
  report(target, std::move(update), events);
}

template <UpdateScope S>
void on_update_int64(state::WorldState& world, const msg::UpdatePropertyInt64Of<S>& m, events::WorldEvents& events) {
  // Built before the target is known, because the same update is first applied and then moved into
  // the report.
  PropertyUpdate update = int64_update(m.key, m.value);
  const Guid target = apply_property_update_to_target(world, m.object, update);
  // The keys are compared raw, as they came in the message. No derived statistics follow, unlike
  // the integer and float kinds.
  if (S == UpdateScope::Private && world.is_player(target) &&
      std::find(kLevelInt64Keys.begin(), kLevelInt64Keys.end(), m.key) != kLevelInt64Keys.end()) {
    world.emit_level_info(events);
  }
  report(target, std::move(update), events);
}

template <UpdateScope S>
void on_update_float(state::WorldState& world, const msg::UpdatePropertyFloatOf<S>& m, events::WorldEvents& events) {
  PropertyUpdate update = PropertyUpdate::try_from_raw_float(m.key, m.value);
  const Guid target = apply_property_update_to_target(world, m.object, update);
  if (world.is_player(target)) {
    world.emit_player_derived_stats(events);  // resistances are float properties
  }
  report(target, std::move(update), events);
}

template <UpdateScope S>
void on_update_instance_id(state::WorldState& world, const msg::UpdatePropertyInstanceIdOf<S>& m,
                    events::WorldEvents& events) {
  // The property takes the guid as its raw number, while the side effects below get it as a Guid
  // so that they can test it for null and look it up.
  PropertyUpdate update = PropertyUpdate::try_from_raw_iid(m.key, m.value.value());
  const Guid target = apply_property_update_to_target(world, m.object, update);
  // An id with no typed name has no side effects, but it has been applied and is still reported.
  if (const auto key = common::from_repr<PropertyInstanceId>(m.key)) {
    apply_instance_id_side_effect(world, target, *key, m.value, events);
  }
  report(target, std::move(update), events);
}

template <UpdateScope S>
void on_update_bool(state::WorldState& world, const msg::UpdatePropertyBoolOf<S>& m, events::WorldEvents& events) {
  report_plain(world, m.object, PropertyUpdate::try_from_raw_bool(m.key, m.value), events);
}

template <UpdateScope S>
void on_update_string(state::WorldState& world, const msg::UpdatePropertyStringOf<S>& m,
                      events::WorldEvents& events) {
  // The string message keeps its object, key and value one level down, in an inner update, unlike
  // the other kinds.
  report_plain(world, m.update.object, PropertyUpdate::try_from_raw_string(m.update.key, m.update.value), events);
}

template <UpdateScope S>
void on_update_data_id(state::WorldState& world, const msg::UpdatePropertyDataIdOf<S>& m,
                       events::WorldEvents& events) {
  report_plain(world, m.object, PropertyUpdate::try_from_raw_did(m.key, m.value), events);
}

// Stack size and value change together, for instance when part of a stack is taken away. Only
// objects stored in the world are considered: a null guid is not read as the player, and the
// vendor's list is not searched.
bool on_set_stack_size(state::WorldState& world, const msg::SetStackSize& m, events::WorldEvents& events) {
  std::vector<PropertyUpdate> updates{
      PropertyUpdate::Int{PropertyInt::StackSize, m.stack_size},
      PropertyUpdate::Int{PropertyInt::Value, m.value},
  };
  // Both properties are set within one modification, from the same list that is reported
  // afterwards. The list must stay intact until this call is over.
  const bool stored = world.modify_entity(m.guid, [&](entity::Entity& e) {
    for (const auto& u : updates) {
      e.properties.apply(u);
    }
  });
  if (!stored) {
    return false;
  }
  // One event carries both properties, so a listener never sees the new size with the old value.
  events.emplace_back(events::PropertiesUpdated{m.guid, std::move(updates)});
  return true;
}

// As the bodies are defined in this file, each kind that routing calls must be instantiated here,
// once for each scope. A kind left out compiles at the caller but fails to link.
template void on_update_int(state::WorldState&, const msg::PrivateUpdatePropertyInt&, events::WorldEvents&);
template void on_update_int(state::WorldState&, const msg::PublicUpdatePropertyInt&, events::WorldEvents&);
template void on_update_int64(state::WorldState&, const msg::PrivateUpdatePropertyInt64&, events::WorldEvents&);
template void on_update_int64(state::WorldState&, const msg::PublicUpdatePropertyInt64&, events::WorldEvents&);
template void on_update_bool(state::WorldState&, const msg::PrivateUpdatePropertyBool&, events::WorldEvents&);
template void on_update_bool(state::WorldState&, const msg::PublicUpdatePropertyBool&, events::WorldEvents&);
template void on_update_float(state::WorldState&, const msg::PrivateUpdatePropertyFloat&, events::WorldEvents&);
template void on_update_float(state::WorldState&, const msg::PublicUpdatePropertyFloat&, events::WorldEvents&);
template void on_update_string(state::WorldState&, const msg::PrivateUpdatePropertyString&, events::WorldEvents&);
template void on_update_string(state::WorldState&, const msg::PublicUpdatePropertyString&, events::WorldEvents&);
template void on_update_data_id(state::WorldState&, const msg::PrivateUpdatePropertyDataId&, events::WorldEvents&);
template void on_update_data_id(state::WorldState&, const msg::PublicUpdatePropertyDataId&, events::WorldEvents&);
template void on_update_instance_id(state::WorldState&, const msg::PrivateUpdatePropertyInstanceId&,
                                    events::WorldEvents&);
template void on_update_instance_id(state::WorldState&, const msg::PublicUpdatePropertyInstanceId&,
                                    events::WorldEvents&);

}  // namespace sorrelwick::world::handlers::properties
