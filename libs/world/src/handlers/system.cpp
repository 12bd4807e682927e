// The server's error, status and text notices.

#include "sorrelwick/world/handlers/system.hpp"

namespace sorrelwick::world::handlers::system {

namespace ge = protocol::game_events;

bool handle_event(state::WorldState& /*world*/, const protocol::GameEventMessage& event,
                  events::WorldEvents& events) {
  if (const auto* notice = event.get_if<ge::ErrorNotice>()) {
    events.emplace_back(events::ErrorNoticeReceived{notice->code});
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
