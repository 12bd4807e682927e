// SPDX-License-Identifier: MIT
#include "sorrelwick/world/handlers/routing.hpp"

#include <string>

#include <gtest/gtest.h>

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::system {
namespace {

namespace ge = protocol::game_events;

protocol::GameMessage game_event(protocol::GameEventMessage::Kind kind) {
  return protocol::game_messages::GameEvent{
      protocol::GameEventMessage{protocol::GameEventHeader{common::Guid{0x50000001}}, std::move(kind)}};
}

struct NoticeCase {
  const char* name;
  protocol::GameEventMessage::Kind event;
  events::WorldEvent expected;
};

TEST(SystemHandler, NoticesBecomeOneEventEach) {
  const NoticeCase cases[] = {
      {"error notice", ge::ErrorNotice{0x0403}, events::ErrorNoticeReceived{0x0403}},
      {"trade completion notice", ge::ErrorNotice{1321}, events::ErrorNoticeReceived{1321}},
      {"server message", ge::ServerMessage{{"The portal storm subsides.", 7}},
       events::ServerMessageReceived{"The portal storm subsides.", 7}},
      {"empty server message", ge::ServerMessage{{"", 0}}, events::ServerMessageReceived{"", 0}},
      {"status notice", ge::StatusNotice{0x001D}, events::StatusNoticeReceived{0x001D}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto world = state::WorldState::synthetic();
    // Events already in the list stay where they are.
    events::WorldEvents events{events::StatusNoticeReceived{1}};

    EXPECT_EQ(handle_message(world, game_event(c.event), events), MessageOutcome::Applied);

    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0], events::WorldEvent{events::StatusNoticeReceived{1}});
    EXPECT_EQ(events[1], c.expected);
  }
}

}  // namespace
}  // namespace sorrelwick::world::handlers::system
