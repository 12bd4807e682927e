// SPDX-License-Identifier: MIT
#include "sorrelwick/world/entity/motion_snapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <absl/hash/hash.h>

namespace sorrelwick::world::entity {
namespace {

using protocol::MotionStance;

// Checks the value types that describe an entity's motion: speeds compared by bits, turn
// directives compared by kind and fields, and snapshots derived from movement events. Exact
// equality matters because snapshots are built from these parts and are compared as a whole. The
// later tests pass movement events through from_movement_event and look at which stance survives,
// or whether there is a snapshot at all.
TEST(OrderedMotionSpeed, EqualityAndHashFollowTheBitPattern) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // As plain floats NaN differs from itself, and a snapshot holding one would never equal its own
  // copy.
  EXPECT_EQ(OrderedMotionSpeed::from_f32(nan), OrderedMotionSpeed::from_f32(nan));
  // The two zeros are equal as floats but differ in the sign bit, so here they count as different
  // speeds.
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
  // An absent heading is different from any present one, even when target and speed agree.
  EXPECT_NE((D{D::TurnToObject{common::Guid{1}, h, s}}), (D{D::TurnToObject{common::Guid{1}, std::nullopt, s}}));
  EXPECT_NE((D{D::TurnToObject{common::Guid{1}, h, s}}), (D{D::TurnToObject{common::Guid{2}, h, s}}));
  // Heading and speed are the same on both sides, so the kind alone has to make these differ.
  EXPECT_NE((D{D::TurnToHeading{h, s}}), (D{D::TurnToObject{common::Guid{0}, h, s}}));
}

TEST(EntityMotionSnapshot, DiagnosticTextListsPresentFields) {
  EntityMotionSnapshot s;
  s.current_style = MotionStance::NonCombat;
  s.forward_command = 0x11;
  s.turn_speed = OrderedMotionSpeed::from_f32(1.25F);
  s.directive = EntityMotionDirective{
      EntityMotionDirective::TurnToObject{common::Guid{0x80000001}, std::nullopt, OrderedMotionSpeed::from_f32(2)}};
  // Unset fields of the snapshot are left out, whereas an unset heading inside the directive is
  // written as none. Commands are padded to four hex digits, so 0x11 reads 0x0011.
  EXPECT_EQ(fmt::format("{}", s),
            "EntityMotionSnapshot { current_style: NonCombat, forward_command: 0x0011, turn_speed: 1.25, directive: "
            "TurnToObject { target: 0x80000001, desired_heading: none, speed: 2.0 } }");
}

TEST(EntityMotionSnapshot, MovesKeepOnlyTheStyle) {
  protocol::MovementEventData event;
  event.movement = protocol::MoveToPosition{0x12340001, {1, 2, 3}, {}, 1.0F};
  // The event has no style yet, and a destination alone does not produce a snapshot.
  EXPECT_FALSE(EntityMotionSnapshot::from_movement_event(event));
  event.style = 0x3E;
  const auto s = EntityMotionSnapshot::from_movement_event(event);
  ASSERT_TRUE(s);
  // The expected value sets nothing but the stance, so a destination or speed carried over from
  // the move would break the equality.
  EXPECT_EQ(*s, (EntityMotionSnapshot{.current_style = MotionStance::SwordCombat}));
  // A style that is no stance is dropped like an absent one.
  event.style = 0x4A;
  EXPECT_FALSE(EntityMotionSnapshot::from_movement_event(event));
}

TEST(EntityMotionSnapshot, StateStyleOverridesTheEventStyleOnlyWhenItConverts) {
  protocol::MovementEventData event;
  event.style = 0x3D;
  protocol::InterpretedMotionState state;
  state.current_style = 0x49;
  event.movement = protocol::MovementInvalid{state, std::nullopt};
  // The event's 0x3D would give NonCombat, but the state's 0x49 converts to Magic and wins.
  EXPECT_EQ(EntityMotionSnapshot::from_movement_event(event)->current_style, MotionStance::Magic);

  for (const std::uint16_t unusable : {std::uint16_t{0}, std::uint16_t{0x4A}}) {
    state.current_style = unusable;
    // The event holds its own copy of the state, so the movement is rebuilt after each change.
    event.movement = protocol::MovementInvalid{state, std::nullopt};
    EXPECT_EQ(EntityMotionSnapshot::from_movement_event(event)->current_style, MotionStance::NonCombat) << unusable;
  }
}

}  // namespace
}  // namespace sorrelwick::world::entity
