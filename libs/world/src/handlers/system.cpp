// SPDX-License-Identifier: MIT
// The server's error, status and text notices.

#include "handlers/system.hpp"

#include <cstdint>

namespace sorrelwick::world::handlers::system {

namespace ge = protocol::game_events;

namespace {

// The error notice the server sends when a secure trade went through.
constexpr std::uint32_t kTradeCompleteNotice = 1321;

}  // namespace

bool handle_event(state::WorldState& world, const protocol::GameEventMessage& event, events::WorldEvents& events) {
  if (const auto* notice = event.get_if<ge::ErrorNotice>()) {
    events.emplace_back(events::ErrorNoticeReceived{notice->code});
    if (notice->code == kTradeCompleteNotice) {
      world.handle_trade_complete(events);
    }
    return true;
  }
  if (const auto* message = event.get_if<ge::ServerMessage>()) {
    events.emplace_back(events::ServerMessageReceived{message->data.text, message->data.message_type});
    return true;
  }
  if (const auto* notice = event.get_if<ge::StatusNotice>()) {
    events.emplace_back(events::StatusNoticeReceived{notice->code});
    return true;
  }
  return false;
}

}  // namespace sorrelwick::world::handlers::system
