// SPDX-License-Identifier: MIT
#include "sorrelwick/world/entity/motion_snapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <absl/hash/hash.h>

#include "sorrelwick/protocol/movement_data.hpp"

namespace sorrelwick::world::entity {
namespace {

using protocol::MotionStance;

TEST(OrderedMotionSpeed, EqualityAndHashFollowTheBitPattern) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(OrderedMotionSpeed::from_f32(nan), OrderedMotionSpeed::from_f32(nan));
  EXPECT_NE(OrderedMotionSpeed::from_f32(0.0F), OrderedMotionSpeed::from_f32(-0.0F));
  EXPECT_EQ(OrderedMotionSpeed::from_f32(3.5F).to_f32(), 3.5F);
  const auto h = absl::Hash<OrderedMotionSpeed>{};
  EXPECT_EQ(h(OrderedMotionSpeed::from_f32(1.25F)), h(OrderedMotionSpeed::from_f32(1.25F)));
  EXPECT_EQ(std::hash<OrderedMotionSpeed>{}(OrderedMotionSpeed::from_f32(nan)),
            std::hash<OrderedMotionSpeed>{}(OrderedMotionSpeed::from_f32(nan)));
}

TEST(EntityMotionDirective, EqualOnlyForTheSameKindAndFields) {
  using D = EntityMotionDirective;
  const auto s = OrderedMotionSpeed::from_f32(1.0F);
  const auto h = OrderedMotionSpeed::from_f32(2.0F);
  EXPECT_EQ((D{D::TurnToHeading{h, s}}), (D{D::TurnToHeading{h, s}}));
  EXPECT_NE((D{D::TurnToHeading{h, s}}), (D{D::TurnToHeading{s, s}}));
  // A missing heading is not equal to a present one, even with the same target and speed.
  EXPECT_NE((D{D::TurnToObject{common::Guid{1}, h, s}}), (D{D::TurnToObject{common::Guid{1}, std::nullopt, s}}));
  EXPECT_NE((D{D::TurnToObject{common::Guid{1}, h, s}}), (D{D::TurnToObject{common::Guid{2}, h, s}}));
  // Heading and speed match here and only the kind differs, so comparing the shared fields alone
  // would not be enough.
  EXPECT_NE((D{D::TurnToHeading{h, s}}), (D{D::TurnToObject{common::Guid{0}, h, s}}));
}

// Fields of the snapshot that are absent are left out of the text, but an absent heading inside
// the directive is printed as "none". Commands appear as four hex digits, and a whole speed keeps
// its decimal, so 2 prints as 2.0.
TEST(EntityMotionSnapshot, DiagnosticTextListsPresentFields) {
  EntityMotionSnapshot s;
  s.current_style = MotionStance::NonCombat;
  s.forward_command = 0x11;
  s.turn_speed = OrderedMotionSpeed::from_f32(1.25F);
  s.directive = EntityMotionDirective{
      EntityMotionDirective::TurnToObject{common::Guid{0x80000001}, std::nullopt, OrderedMotionSpeed::from_f32(2)}};
  EXPECT_EQ(fmt::format("{}", s),
            "EntityMotionSnapshot { current_style: NonCombat, forward_command: 0x0011, turn_speed: 1.25, directive: "
            "TurnToObject { target: 0x80000001, desired_heading: none, speed: 2.0 } }");
}

TEST(EntityMotionSnapshot, MovesKeepOnlyTheStyle) {
  protocol::MovementEventData event;
  event.movement = protocol::MoveToPosition{0x12340001, {1, 2, 3}, {}, 1.0F};
  // No style has been set yet, and a move adds nothing else to a snapshot, so there is none.
  EXPECT_FALSE(EntityMotionSnapshot::from_movement_event(event));
  event.style = 0x3E;
  const auto s = EntityMotionSnapshot::from_movement_event(event);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (EntityMotionSnapshot{.current_style = MotionStance::SwordCombat}));
  // A style that is no stance is dropped like an absent one.
  event.style = 0x4A;
  EXPECT_FALSE(EntityMotionSnapshot::from_movement_event(event));
}

// The state's 0x49 converts to Magic and beats the event's 0x3D. The values 0 and 0x4A convert to
// no stance, so the event's 0x3D stays in force and gives NonCombat.
TEST(EntityMotionSnapshot, StateStyleOverridesTheEventStyleOnlyWhenItConverts) {
  protocol::MovementEventData event;
  event.style = 0x3D;
  protocol::InterpretedMotionState state;
  state.current_style = 0x49;
  event.movement = protocol::MovementInvalid{state, std::nullopt};
  EXPECT_EQ(EntityMotionSnapshot::from_movement_event(event)->current_style, MotionStance::Magic);

  for (const std::uint16_t unusable : {std::uint16_t{0}, std::uint16_t{0x4A}}) {
    state.current_style = unusable;
    event.movement = protocol::MovementInvalid{state, std::nullopt};
    EXPECT_EQ(EntityMotionSnapshot::from_movement_event(event)->current_style, MotionStance::NonCombat) << unusable;
  }
}

// A description's movement buffer must give the snapshot of the movement it decodes to, and
// nothing when it does not decode: checked on buffers of every kind, on every truncation of
// each, with trailing bytes, and with the type byte swept over every value.
TEST(EntityMotionSnapshot, DescriptionBufferGivesTheSnapshotOfItsDecodedMovement) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto general = [](std::uint8_t options, std::uint16_t style, protocol::InterpretedMotionState state,
                          std::optional<common::Guid> sticky = std::nullopt) {
    // Derived from the optional fields that are set, so a row's flags cannot disagree with its
    // contents.
    state.flags = state.presence_flags();
    return protocol::MovementBuffer{0, options, style, protocol::MovementInvalid{std::move(state), sticky}};
  };
  protocol::InterpretedMotionState full;
  full.current_style = 0x3E;
  full.forward_command = 0x0007;
  full.sidestep_command = 0x000F;
  full.turn_command = 0x000D;
  full.forward_speed = 1.5F;
  // Negative zero shows that the sign bit survives packing and reading: a +0 in the snapshot would
  // compare as different.
  full.sidestep_speed = -0.0F;
  full.turn_speed = 0.75F;
  full.commands = {{2.0F, 0x0010, 0x8001}, {1.0F, 0x0011, 0x8002}};
  protocol::InterpretedMotionState odd;  // a state style that is no stance, speeds that are not finite
  odd.current_style = 0x4A;
  odd.forward_speed = nan;
  odd.turn_speed = inf;
  odd.turn_command = 0x000E;
  protocol::InterpretedMotionState dead;
  // Paired below with the style 0x4A, which is no stance, so this command is all that the snapshot
  // can hold.
  dead.forward_command = 0x0011;

  const std::vector<protocol::MovementBuffer> buffers = {
      general(0, 0, {}),
      general(0, 0x3D, {}),
      general(0, 0x3D, full),
      general(protocol::MovementInvalid::STICKY_OBJECT, 0x49, full, common::Guid{0x80000042}),
      general(0, 0x3D, odd),
      general(0, 0, odd),
      general(0, 0x4A, dead),
      protocol::MovementBuffer{6, 0, 0x3E, protocol::MoveToObject{common::Guid{7}, 0x1234, {1, 2, 3}, {}, 1.0F}},
      protocol::MovementBuffer{7, 0, 0, protocol::MoveToPosition{0x1234, {1, 2, 3}, {}, 1.0F}},
      protocol::MovementBuffer{8, 0, 0x3D, protocol::TurnToObject{common::Guid{9}, 1.25F, {0, 2.0F, 3.0F}}},
      protocol::MovementBuffer{8, 0, 0, protocol::TurnToObject{common::Guid{9}, nan, {0, 2.0F, 3.0F}}},
      protocol::MovementBuffer{8, 0, 0x3D, protocol::TurnToObject{common::Guid{9}, 1.25F, {0, inf, 3.0F}}},
      protocol::MovementBuffer{9, 0, 0, protocol::TurnToHeading{{1, 2.0F, 90.0F}}},
      protocol::MovementBuffer{9, 0, 0x3D, protocol::TurnToHeading{{1, 2.0F, nan}}},
      protocol::MovementBuffer{9, 0, 0, protocol::TurnToHeading{{1, nan, 90.0F}}},
  };
  const auto check = [](const std::vector<std::uint8_t>& bytes) {
    auto description = protocol::ObjectDescriptionData::with_guid(common::Guid{0x80000001});
    description.movement_buffer = bytes;
    // Stays empty when decoding fails, which then demands that the description gives no snapshot
    // either.
    std::optional<EntityMotionSnapshot> expected;
    if (auto decoded = protocol::MovementBuffer::decode(bytes)) {
      protocol::MovementEventData event;
      event.movement = std::move(decoded->data);
      event.guid = description.guid;
      event.style = decoded->style;
      expected = EntityMotionSnapshot::from_movement_event(event);
    }
    EXPECT_EQ(EntityMotionSnapshot::from_object_description(description), expected)
        << testing::PrintToString(bytes);
  };

  std::size_t snapshots = 0;
  for (const auto& buffer : buffers) {
    protocol::ByteBuffer bytes;
    buffer.pack(bytes);
    // Runs from 0 up to and including the full size, so both the empty buffer and the complete one
    // are checked.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      check({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)});
    }
    auto longer = bytes;
    longer.insert(longer.end(), {0x01, 0x02, 0x03, 0x04, 0x05});
    check(longer);
    // Byte 0 holds the movement type. Changing it makes the payload of one kind be read as
    // another, and the five extra bytes leave longer kinds more to read.
    for (unsigned type = 0; type <= 0xFF; ++type) {
      auto retyped = longer;
      retyped[0] = static_cast<std::uint8_t>(type);
      check(retyped);
    }
    auto description = protocol::ObjectDescriptionData::with_guid(common::Guid{1});
    description.movement_buffer = bytes;
    // Counts the intact buffers that give a snapshot. Without the count, the comparisons in check
    // would also pass if both paths returned nothing for everything.
    snapshots += EntityMotionSnapshot::from_object_description(description).has_value() ? 1 : 0;
  }
  // With 15 buffers in the table, 12 must give a snapshot.
  EXPECT_EQ(snapshots, buffers.size() - 3);  // the buffers without any style, command or usable turn give none

  protocol::ByteBuffer bytes;
  buffers[2].pack(bytes);
  auto description = protocol::ObjectDescriptionData::with_guid(common::Guid{1});
  description.movement_buffer = bytes;
  // Spelled out field by field so that this result does not depend on from_movement_event. The
  // state's 0x3E overrides the buffer's 0x3D, hence SwordCombat, and the two entries in the
  // commands list leave nothing in the snapshot.
  EXPECT_EQ(EntityMotionSnapshot::from_object_description(description),
            (EntityMotionSnapshot{.current_style = MotionStance::SwordCombat,
                                  .forward_command = 0x0007,
                                  .sidestep_command = 0x000F,
                                  .turn_command = 0x000D,
                                  .forward_speed = OrderedMotionSpeed::from_f32(1.5F),
                                  .sidestep_speed = OrderedMotionSpeed::from_f32(-0.0F),
                                  .turn_speed = OrderedMotionSpeed::from_f32(0.75F)}));
  // A description without a movement buffer gives no snapshot.
  EXPECT_FALSE(EntityMotionSnapshot::from_object_description(protocol::ObjectDescriptionData::with_guid({})));
}

}  // namespace
}  // namespace sorrelwick::world::entity
