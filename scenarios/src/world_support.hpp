// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the world-state scenario files: a few fixed guids and places, entity
// builders, a controllable liveness clock and checks on event lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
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

/// Starts the liveness clock at `base` seconds: from now on `world_now_secs` is `base` plus the
/// (tiny) real time elapsed since this call. Moving `time_base_secs` later moves the clock.
inline void anchor_clock(WorldState& w, double base) {
  w.set_time_anchor(base, world::spatial::monotonic_now());
}

/// The kind names of `events`, in order.
inline std::vector<std::string_view> kinds(const WorldEvents& events) {
  std::vector<std::string_view> out;
  out.reserve(events.size());
  for (const auto& e : events) {
    out.push_back(world::events::kind_name(e));
  }
  return out;
}

/// Fails unless the kinds of `events` are exactly `expected`, in order.
inline void expect_kinds(const WorldEvents& events, const std::vector<std::string_view>& expected,
                         std::string_view what, Where where = {}) {
  const auto actual = kinds(events);
  if (actual != expected) {
    Check::fail(fmt::format("{}: expected events [{}], got [{}]", what, fmt::join(expected, ", "),
                            fmt::join(actual, ", ")),
                where);
  }
}

/// Event `i` of `events` as kind `K` (fails when it is another kind or missing).
template <typename K>
const K& event_at(const WorldEvents& events, std::size_t i, std::string_view what, Where where = {}) {
  if (i >= events.size()) {
    Check::fail(fmt::format("{}: no event {} (only {})", what, i, events.size()), where);
  }
  const K* k = std::get_if<K>(&events[i]);
  if (k == nullptr) {
    Check::fail(fmt::format("{}: event {} is {}, expected {}", what, i, world::events::kind_name(events[i]),
                            K::kind_name),
                where);
  }
  return *k;
}

}  // namespace sorrelwick::scenarios::world_support
