// SPDX-License-Identifier: MIT
#include "handlers/system.hpp"

#include <string>

#include <gtest/gtest.h>

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::system {
namespace {

namespace ge = protocol::game_events;

// The header guid is the same for every event built here, so the cases differ only in their kind.
protocol::GameEventMessage game_event(protocol::GameEventMessage::Kind kind) {
  return protocol::GameEventMessage{protocol::GameEventHeader{common::Guid{0x50000001}}, std::move(kind)};
}

struct NoticeCase {
  const char* name;
  protocol::GameEventMessage::Kind event;
  events::WorldEvent expected;
};

// The codes and texts pass through unchanged. Code 1321 gets no special treatment from this
// handler, and an empty server message is still reported rather than skipped.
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
    // A new world for every case, so that nothing one notice might change can reach the next.
    auto world = state::WorldState::synthetic();
    // Events already in the list stay where they are.
    events::WorldEvents events{events::StatusNoticeReceived{1}};

    EXPECT_TRUE(handle_event(world, game_event(c.event), events));

    // Has to stop the test on a mismatch, since events[1] would be out of range if the handler had
    // appended nothing.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0], events::WorldEvent{events::StatusNoticeReceived{1}});
    EXPECT_EQ(events[1], c.expected);
  }
}

TEST(SystemHandler, OtherEventsAreDeclinedWithoutEffect) {
  auto world = state::WorldState::synthetic();
  // The health update below targets this guid. With the entity present, a handler that wrongly
  // applied the update would leave 0.5 in health_fraction; without it the last check would have no
  // entity to read.
  world.seed_local_player_entity(common::Guid{0x50000001}, "Self", {});
  events::WorldEvents events;

  // False tells the caller that the event was not consumed here, in contrast to the true returned
  // for notices.
  EXPECT_FALSE(handle_event(world, game_event(ge::UpdateHealth{common::Guid{0x50000001}, 0.5F}), events));
  EXPECT_FALSE(handle_event(world, game_event(ge::CloseGroundContainer{common::Guid{0x70000001}}), events));
  EXPECT_FALSE(handle_event(world, game_event(ge::IgnoredGameEvent{0x02BD}), events));

  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(world.player_entity()->health_fraction.has_value());
}

}  // namespace
}  // namespace sorrelwick::world::handlers::system
