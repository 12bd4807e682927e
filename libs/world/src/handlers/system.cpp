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

void on_error_notice(state::WorldState& world, const ge::ErrorNotice& notice, events::WorldEvents& events) {
  events.emplace_back(events::ErrorNoticeReceived{notice.code});
  if (notice.code == kTradeCompleteNotice) {
    world.handle_trade_complete(events);
  }
}

void on_server_message(const ge::ServerMessage& message, events::WorldEvents& events) {
  events.emplace_back(events::ServerMessageReceived{message.data.text, message.data.message_type});
}

void on_status_notice(const ge::StatusNotice& notice, events::WorldEvents& events) {
  events.emplace_back(events::StatusNoticeReceived{notice.code});
}

}  // namespace sorrelwick::world::handlers::system
