// SPDX-License-Identifier: MIT
#pragma once

// Helpers for the scenarios that drive a world through the message entry point: building game
// events and messages, a host's world, and (from the shared event checks) applying one message
// and collecting the events it produced, and reading events back.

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
#include "sorrelwick/fixtures/event_checks.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/scenarios/scenario.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios::message_support {

/// A game event for `recipient` (the player, for the events a client receives about itself).
inline protocol::GameMessage game_event(protocol::GameEventMessage::Kind kind, common::Guid recipient = {}) {
  return protocol::game_messages::GameEvent{
      protocol::GameEventMessage{protocol::GameEventHeader{recipient}, std::move(kind)}};
}

// The event checks and the host-loop helpers every scenario shares.
using fixtures::drive;
using fixtures::event_at;
using fixtures::expect_kinds;
using fixtures::kinds;
using fixtures::sweep;

/// An optional text for messages: the text in quotes, or "absent".
inline std::string describe_name(const std::optional<std::string>& name) {
  return name ? fmt::format("\"{}\"", *name) : std::string("absent");
}

/// A synthetic world as a host drives it, on the host-set clock at 100 s (a host moves it on with
/// `set_clock`), so that deadlines read as exact numbers.
inline World host_world() {
  World world = World::synthetic();
  world.set_clock(100.0);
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
