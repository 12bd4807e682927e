// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the world-state scenario files: a few fixed guids and places, entity
// builders, a host's world on the host-set clock and checks on event lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/fixtures/event_checks.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios::world_support {

using common::Guid;
using common::WorldPosition;
using world::events::WorldEvent;
using world::events::WorldEvents;
using world::state::WorldState;

inline const Guid kPlayer{0x50000001};
// The other objects the scenarios place, hold and remove.
inline const Guid kRock{0x70000001};
inline const Guid kChest{0x70000002};
inline const Guid kCreature{0x70000003};

/// An outdoor cell in the middle of the map, and one in a landblock far from it (outside the
/// nine-landblock neighbourhood and far beyond 384 units).
inline constexpr std::uint32_t kHomeCell = 0xA9B40019;
inline constexpr std::uint32_t kFarCell = 0x10100001;

inline WorldPosition at(std::uint32_t cell, float x, float y, float z) {
  return WorldPosition{cell, {x, y, z}, common::Quaternion::identity()};
}

/// Where the player stands in the scenarios: cell 0xA9B40019 at (84, 7, 0).
inline WorldPosition home() { return at(kHomeCell, 84.0F, 7.0F, 0.0F); }
/// Somewhere far away from `home()`.
inline WorldPosition far_away() { return at(kFarCell, 10.0F, 10.0F, 0.0F); }
/// Off-world: inside a container, wielded, or not yet placed.
inline WorldPosition nowhere() { return at(0, 0.0F, 0.0F, 0.0F); }

/// A synthetic world whose player is seeded at `home()`.
inline WorldState world_with_player() {
  WorldState w = WorldState::synthetic();
  w.seed_local_player_entity(kPlayer, "Tester", home());
  return w;
}

/// Stores a plain object named after its guid at `pos`.
inline void add_object(WorldState& w, Guid guid, const WorldPosition& pos) {
  w.add_entity(world::entity::Entity::new_(guid, fmt::format("object {}", guid), pos));
}

/// Stores an off-world object whose `Container` property names `container`.
inline void add_contained(WorldState& w, Guid guid, Guid container) {
  auto e = world::entity::Entity::new_(guid, fmt::format("item {}", guid), nowhere());
  e.properties.apply(common::PropertyUpdate::InstanceId{common::PropertyInstanceId::Container, container});
  w.add_entity(std::move(e));
}

inline Guid container_of(const WorldState& w, Guid guid) {
  const auto* e = w.entities().get(guid);
  Check::that(e != nullptr, fmt::format("{} is stored", guid));
  return common::get_instance_prop(*e, common::PropertyInstanceId::Container).value_or(Guid::null());
}

/// A host's world over `state`, its clock set by the host to `seconds` (and moved on with
/// `set_clock`), so that deadlines read as exact numbers. The scenarios drive it through the
/// returned `World` and read what they check from its state.
inline World on_host_clock(WorldState state, double seconds) {
  World host = World::from_state(std::move(state));
  host.set_clock(seconds);
  return host;
}

// The event checks and the host-loop helpers every scenario shares.
using fixtures::drive;
using fixtures::event_at;
using fixtures::expect_kinds;
using fixtures::kinds;
using fixtures::sweep;

}  // namespace sorrelwick::scenarios::world_support
