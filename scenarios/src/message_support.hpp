// SPDX-License-Identifier: MIT
#pragma once

// Helpers for the scenarios that drive a world through the message entry point: building game
// events, applying one message and collecting the events it produced, and reading events back.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/scenarios/scenario.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios::message_support {

/// A game event for `recipient` (the player, for the events a client receives about itself).
inline protocol::GameMessage game_event(protocol::GameEventMessage::Kind kind, common::Guid recipient = {}) {
  return protocol::game_messages::GameEvent{
      protocol::GameEventMessage{protocol::GameEventHeader{recipient}, std::move(kind)}};
}

/// Applies one message and returns only the events it appended.
inline world::events::WorldEvents drive(world::state::WorldState& world, const protocol::GameMessage& message) {
  world::events::WorldEvents events;
  world::handlers::handle_message(world, message, events);
  return events;
}

/// The kind names of `events`, in order.
inline std::vector<std::string_view> kinds(const world::events::WorldEvents& events) {
  std::vector<std::string_view> out;
  out.reserve(events.size());
  for (const auto& e : events) {
    out.push_back(world::events::kind_name(e));
  }
  return out;
}

/// Fails unless the event kinds are exactly `expected`, in order.
inline void expect_kinds(const world::events::WorldEvents& events, const std::vector<std::string_view>& expected,
                         std::string_view what, Where where = {}) {
  const auto actual = kinds(events);
  if (actual != expected) {
    Check::fail(fmt::format("{}: expected [{}], got [{}]", what, fmt::join(expected, ", "), fmt::join(actual, ", ")),
                where);
  }
}

/// Event `index` as kind `K`, failing when it is missing or of another kind.
template <typename K>
const K& event_at(const world::events::WorldEvents& events, std::size_t index, std::string_view what,
                  Where where = {}) {
  if (index >= events.size()) {
    Check::fail(fmt::format("{}: no event {} (only {})", what, index, events.size()), where);
  }
  const K* kind = std::get_if<K>(&events[index]);
  if (kind == nullptr) {
    Check::fail(
        fmt::format("{}: event {} is {}, expected {}", what, index, world::events::kind_name(events[index]), K::kind_name),
        where);
  }
  return *kind;
}

/// An optional text for messages: the text in quotes, or "absent".
inline std::string describe_name(const std::optional<std::string>& name) {
  return name ? fmt::format("\"{}\"", *name) : std::string("absent");
}

/// A synthetic world whose liveness clock runs from 100 s on the monotonic clock, so sweeps see
/// time move forward only.
inline world::state::WorldState anchored_world() {
  auto world = world::state::WorldState::synthetic();
  world.set_time_anchor(100.0, world::spatial::monotonic_now());
  return world;
}

/// The player's description as the server sends it at login: guid, name and position only.
inline protocol::GameMessage player_description(common::Guid guid, std::string name,
                                                const common::WorldPosition& position) {
  protocol::PlayerDescriptionEventData data;
  data.guid = guid;
  data.name = std::move(name);
  data.position = position;
  return game_event(protocol::game_events::PlayerDescription{std::move(data)}, guid);
}

/// An object description: a name, an optional position (absent: the object is not in the 3D
/// world) and an optional container.
inline protocol::GameMessage object_create(common::Guid guid, std::string name,
                                           std::optional<common::WorldPosition> position = std::nullopt,
                                           std::optional<common::Guid> container = std::nullopt) {
  auto d = protocol::ObjectDescriptionData::with_guid(guid);
  d.public_description.name = std::move(name);
  d.position = position;
  if (container) {
    d.public_description.container = container->value();
  }
  return protocol::game_messages::ObjectCreate{std::move(d)};
}

}  // namespace sorrelwick::scenarios::message_support
