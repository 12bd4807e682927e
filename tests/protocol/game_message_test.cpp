// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/game_message.hpp"

#include <gtest/gtest.h>

namespace sorrelwick::protocol {
namespace {

using namespace game_messages;

// These tests check that a GameMessage remembers exactly which kind it was built from, even when
// two kinds carry the same fields. Each value is converted into the wrapper and then queried by
// type and by name; a game event adds a second such layer with its own header and kind. The last
// test checks the blank description that others are filled in from.
TEST(GameMessage, KindsOfAPairAreDistinctTypesWithTheirOwnNames) {
  const GameMessage priv = PrivateUpdatePropertyInt{common::Guid::null(), 25, 17};
  const GameMessage pub = PublicUpdatePropertyInt{common::Guid{0x50000001}, 25, 17};
  EXPECT_TRUE(priv.holds<PrivateUpdatePropertyInt>());
  EXPECT_FALSE(priv.holds<PublicUpdatePropertyInt>());
  EXPECT_EQ(priv.kind_name(), "PrivateUpdatePropertyInt");
  EXPECT_EQ(pub.kind_name(), "PublicUpdatePropertyInt");
  EXPECT_EQ(pub.get_if<PublicUpdatePropertyInt>()->object, common::Guid{0x50000001});
  // Checked at compile time, so the scope has to stay a constant of the type rather than a stored
  // field.
  static_assert(PrivateUpdateAttribute::scope == UpdateScope::Private);
}

TEST(GameMessage, IgnoredKindsKeepTheirOpcode) {
  const GameMessage ignored = IgnoredMessage{0xF7B0};
  EXPECT_EQ(ignored.kind_name(), "Ignored");
  EXPECT_EQ(ignored.get_if<IgnoredMessage>()->opcode, 0xF7B0u);

  GameEventMessage event{{common::Guid{0x50000001}}, game_events::IgnoredGameEvent{0x02BB}};
  const GameMessage wrapped = GameEvent{event};
  // The name is asked of the inner event, reached through the outer GameEvent.
  EXPECT_EQ(wrapped.get_if<GameEvent>()->event.kind_name(), "Ignored");
  EXPECT_EQ(wrapped.get_if<GameEvent>()->event.header.recipient, common::Guid{0x50000001});
}

TEST(GameMessage, ObjectDescriptionWithGuidIsEmpty) {
  const auto d = ObjectDescriptionData::with_guid(common::Guid{0x80000001});
  EXPECT_EQ(d.guid, common::Guid{0x80000001});
  EXPECT_FALSE(d.name());
  // An optional counts as true when it holds a value, even a zero one, so this tests absence.
  EXPECT_FALSE(d.movement_buffer || d.physics_parent || d.position || d.velocity || d.acceleration || d.omega ||
               d.header_flag);
  EXPECT_EQ(d.physics_state, common::PhysicsState::NONE);
  EXPECT_EQ(d.sequences, ObjectSequences{});
  EXPECT_EQ(d.item_type + d.description_flags + d.header_a + d.header_b + d.header_c + d.header_d, 0u);
  EXPECT_EQ(d.public_description, PublicDescription{});
  EXPECT_EQ(d.physics_description, PhysicsDescription{});
}

}  // namespace
}  // namespace sorrelwick::protocol
