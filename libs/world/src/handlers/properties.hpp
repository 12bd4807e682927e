// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The property message handler: the fourteen property-update kinds (Int, Int64, Bool, Float,
/// String, DataId and InstanceId, each private and public) and `SetStackSize`. Each update is
/// applied to the addressed object, reported as `PropertiesUpdated`, and runs the side effects
/// some keys have: the player's level information, combat mode and derived statistics, and for
/// `Container` / `Wielder` the object's place in the world, its ownership and liveness.
///
/// Order of the events of one update: the side effects' events first (`LevelInfoUpdated` or
/// `CombatModeUpdated`, then `DerivedStatsUpdated` when the statistics changed; or an object
/// leaving the world: `RuntimeBodyRemoved`, `EntityMoved`), `PropertiesUpdated` last.

#include <cstdint>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::properties {

namespace msg = protocol::game_messages;

/// One function per property kind, for both scopes; each applies the update and reports it (an
/// update addressed to an object nobody holds is still reported). Always consumed.
template <protocol::UpdateScope S>
void on_update_int(state::WorldState& world, const msg::UpdatePropertyIntOf<S>& m, events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_int64(state::WorldState& world, const msg::UpdatePropertyInt64Of<S>& m, events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_bool(state::WorldState& world, const msg::UpdatePropertyBoolOf<S>& m, events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_float(state::WorldState& world, const msg::UpdatePropertyFloatOf<S>& m, events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_string(state::WorldState& world, const msg::UpdatePropertyStringOf<S>& m,
                      events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_data_id(state::WorldState& world, const msg::UpdatePropertyDataIdOf<S>& m,
                       events::WorldEvents& events);
template <protocol::UpdateScope S>
void on_update_instance_id(state::WorldState& world, const msg::UpdatePropertyInstanceIdOf<S>& m,
                           events::WorldEvents& events);

/// The stack size and value of a stored object; false (nothing changes) when it is not stored.
bool on_set_stack_size(state::WorldState& world, const msg::SetStackSize& m, events::WorldEvents& events);

/// Applies `update` to the object `target` (0: the player, as the private kinds address it) and
/// returns the resolved target. An object that is not stored is left alone.
common::Guid apply_property_update_to_target(state::WorldState& world, common::Guid target,
                                             const common::PropertyUpdate& update);

/// What a new instance-id value means beyond the property itself. A non-null `Container` or
/// `Wielder` takes a stored object other than the player out of the world (`RuntimeBodyRemoved`
/// and `EntityMoved`); a null `Wielder` drops its physics parent. A null `Container` ends the
/// object's container preview; a `Container` that is open starts one. Then, for every key, the
/// player's ownership of the object (unless it is the player itself) and the object's retention
/// are brought up to date.
void apply_instance_id_side_effect(state::WorldState& world, common::Guid target, common::PropertyInstanceId key,
                                   common::Guid value, events::WorldEvents& events);

/// The combat mode a raw `CombatMode` value stands for: 0, 1, 2, 4 and 8 are themselves, every
/// other value (3, 5, 6, 7 and anything out of range) is 1.
[[nodiscard]] std::uint32_t normalize_combat_mode(std::int32_t raw) noexcept;

}  // namespace sorrelwick::world::handlers::properties
