// SPDX-License-Identifier: MIT
// The world state's side of the context queries.

#include "sorrelwick/world/context/world_state_context.hpp"

namespace sorrelwick::world::context {

using common::Guid;
using state::WorldState;

// Reads the `current` value of the player's record. Without a record the result is nullopt, so a
// caller can tell a missing attribute from one whose current value is 0.
std::optional<std::uint32_t> WorldStateContext::player_attribute(common::AttributeType attribute) const {
  const auto* record = world_->player().attributes.get(attribute);
  return record != nullptr ? std::optional<std::uint32_t>(record->current) : std::nullopt;
}

// Same contract as `player_attribute`, for skills: no record gives nullopt, not 0.
std::optional<std::uint32_t> WorldStateContext::player_skill(common::SkillType skill) const {
  const auto* record = world_->player().skills.get(skill);
  return record != nullptr ? std::optional<std::uint32_t>(record->current) : std::nullopt;
}

// Each free function from here on wraps the world in a temporary `WorldStateContext`, which
// selects the overload that takes a context. Passing `world` on directly would pick the same
// function again and recurse without end. The temporary lives until the return statement has
// finished, so it covers the whole query.
std::uint32_t current_usable_location_flags(const WorldState& world, Guid guid, std::optional<Guid> source) {
  return current_usable_location_flags(WorldStateContext(world), guid, source);
}

bool can_use(const WorldState& world, Guid item) { return can_use(WorldStateContext(world), item); }

bool can_begin_use_with(const WorldState& world, Guid item) {
  return can_begin_use_with(WorldStateContext(world), item);
}

// Both arguments are plain guids, so a swap still compiles: the source comes first, the target
// second.
bool can_use_with(const WorldState& world, Guid source, Guid target) {
  return can_use_with(WorldStateContext(world), source, target);
}

CombatTargetStatus combat_target_status(const WorldState& world, Guid guid) {
  return combat_target_status(WorldStateContext(world), guid);
}

std::optional<StorageUsage> storage_usage(const WorldState& world, Guid container) {
  return storage_usage(WorldStateContext(world), container);
}

// The container comes first and the item second; the compiler will not notice a swap here either.
bool container_can_accept_item(const WorldState& world, Guid container, Guid item) {
  return container_can_accept_item(WorldStateContext(world), container, item);
}

std::optional<Guid> find_non_full_pack(const WorldState& world, Guid item) {
  return find_non_full_pack(WorldStateContext(world), item);
}

bool is_owned_by_player(const WorldState& world, Guid guid) {
  return is_owned_by_player(WorldStateContext(world), guid);
}

std::optional<Guid> get_player_monarch_guid(const WorldState& world) {
  return get_player_monarch_guid(WorldStateContext(world));
}

std::optional<float> player_capacity(const WorldState& world) { return player_capacity(WorldStateContext(world)); }

std::optional<float> player_encumbrance(const WorldState& world) {
  return player_encumbrance(WorldStateContext(world));
}

std::optional<float> player_run_rate(const WorldState& world) { return player_run_rate(WorldStateContext(world)); }

CombatMode get_suggested_combat_mode(const WorldState& world) {
  return get_suggested_combat_mode(WorldStateContext(world));
}

// The result holds its guid by value, so `name` has to stay valid only until the call returns.
std::optional<Guid> resolve_player_guid_by_name(const WorldState& world, std::string_view name) {
  return resolve_player_guid_by_name(WorldStateContext(world), name);
}

}  // namespace sorrelwick::world::context
