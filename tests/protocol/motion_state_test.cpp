// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/interpreted_motion_state.hpp"

#include <gtest/gtest.h>

#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/protocol/movement_data.hpp"

namespace sorrelwick::protocol {
namespace {

namespace flag = interpreted_motion_flags;

// These tests fix the byte layout of motion states and movements, and where the cursor ends after
// good, short and oversized input. The function here builds a state with every field present,
// which the round trips pack, read back and compare as a whole. Its flags are filled in last,
// because presence_flags derives them from the other fields and equality covers them too. Padding,
// option bits and item counts each get a test of their own, and the stance test walks the full
// 16-bit range.
InterpretedMotionState full_state() {
  InterpretedMotionState s;
  s.current_style = 0x3D;
  s.forward_command = 0x05;
  s.sidestep_command = 0x0F;
  s.turn_command = 0x0D;
  s.forward_speed = 1.0F;
  s.sidestep_speed = -0.5F;
  s.turn_speed = 1.5F;
  s.commands = {{1.0F, 0x07, 0x8001}, {2.0F, 0x11, 0x8002}};
  s.flags = s.presence_flags();
  return s;
}

TEST(InterpretedMotionState, PresenceFlagsFollowTheBitsNotTheFieldOrder) {
  InterpretedMotionState s;
  s.sidestep_command = 1;
  s.forward_speed = 1.0F;
  // One command and one speed with gaps between them, so a bit assigned by position among the
  // present fields would show up as a mismatch.
  EXPECT_EQ(s.presence_flags(), flag::SIDESTEP_COMMAND | flag::FORWARD_SPEED);
  EXPECT_EQ(full_state().presence_flags(), flag::MASK);
}

TEST(InterpretedMotionState, AnyFailureLeavesTheCursorWhereItWas) {
  ByteBuffer bytes = {0xEE, 0xEE};  // the state starts at 2
  full_state().pack(bytes);
  // The state itself takes 40 bytes and would need no padding from offset 0. It ends at 42 here,
  // so the two extra bytes show that alignment counts from the start of the buffer, not of the
  // state.
  ASSERT_EQ(bytes.size(), 2u + 4 + 8 + 12 + 16 + 2);  // header, 4 u16, 3 f32, 2 items, 2 padding

  // Cutting the slice anywhere before the end of the last item fails; only the padding may go.
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    // For lengths 0 and 1 this cursor already lies beyond the slice, and unpack still has to fail
    // and leave it alone.
    std::size_t cursor = 2;
    const auto got = InterpretedMotionState::unpack(ByteView(bytes.data(), len), cursor);
    if (len >= bytes.size() - 2) {
      ASSERT_TRUE(got) << len;
      EXPECT_EQ(*got, full_state());
      // Skipping the padding stops at the end of the slice: with 43 of the 44 bytes the cursor
      // ends at 43.
      EXPECT_EQ(cursor, len) << "a slice ending in the padding leaves the cursor at its end";
    } else {
      EXPECT_FALSE(got) << len;
      EXPECT_EQ(cursor, 2u) << len;
    }
  }
}

TEST(InterpretedMotionState, PaddingIsSkippedUnread) {
  ByteBuffer bytes;
  InterpretedMotionState s;
  s.current_style = 0x3D;
  s.flags = s.presence_flags();
  s.pack(bytes);
  // The header takes bytes 0 to 3 and the style 4 and 5, which leaves 6 and 7 as padding up to the
  // next multiple of four.
  bytes[6] = 0xAA;  // padding need not be zero
  bytes[7] = 0xBB;
  std::size_t cursor = 0;
  EXPECT_EQ(InterpretedMotionState::unpack(bytes, cursor), s);
  EXPECT_EQ(cursor, 8u);
}

TEST(InterpretedMotionState, FlagsAndPresenceAreIndependentWhenPacking) {
  // Stored flags that disagree with the fields: the header keeps the flags, the body the fields.
  InterpretedMotionState s;
  // Bit 7 is the lowest bit of the item count, so letting it through would announce an item that
  // the body does not hold.
  s.flags = flag::TURN_SPEED | 0x80;  // the bit above the mask never reaches the header
  s.forward_command = 0x1234;
  ByteBuffer out;
  s.pack(out);
  // The header is 40 00 00 00 although no turn speed follows; then come 34 12 for the command and
  // two bytes of padding.
  EXPECT_EQ(out, (ByteBuffer{0x40, 0, 0, 0, 0x34, 0x12, 0, 0}));
}

TEST(InterpretedMotionState, HugeItemCountIsRejectedBeforeAllocating) {
  // 2^25 - 1 items announced, none present: must fail quickly, without reserving 256 MiB.
  const ByteBuffer bytes = {0x80, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  std::size_t cursor = 0;
  EXPECT_FALSE(InterpretedMotionState::unpack(bytes, cursor));
  EXPECT_EQ(cursor, 0u);
}

TEST(MovementInvalid, StickyObjectFollowsOnlyWhenTheOptionSaysSo) {
  ByteBuffer bytes;
  InterpretedMotionState s;
  s.pack(bytes);
  pack_u32(bytes, 0x80001234);

  std::size_t cursor = 0;
  // An empty state is just its four header bytes, so the guid sits at 4. Nothing in the state
  // announces it; the caller has to pass in the options.
  auto with = MovementInvalid::unpack_ext(bytes, cursor, MovementInvalid::STICKY_OBJECT);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->sticky_object, common::Guid{0x80001234});
  EXPECT_EQ(cursor, 8u);

  cursor = 0;
  auto without = MovementInvalid::unpack_ext(bytes, cursor, 0x02);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->sticky_object);
  // The guid's bytes are left unread for whoever reads next.
  EXPECT_EQ(cursor, 4u);

  // Announced but cut short: still a movement, with no sticky object.
  cursor = 0;
  auto cut = MovementInvalid::unpack_ext(ByteView(bytes.data(), 6), cursor, MovementInvalid::STICKY_OBJECT);
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->sticky_object);
  // The two leftover bytes of the guid are not consumed, so the cursor stops right after the
  // state.
  EXPECT_EQ(cursor, 4u);

  // No state: nothing, cursor unchanged.
  cursor = 0;
  EXPECT_FALSE(MovementInvalid::unpack_ext(ByteView(bytes.data(), 3), cursor, MovementInvalid::STICKY_OBJECT));
  EXPECT_EQ(cursor, 0u);
}

TEST(MovementBuffer, EveryKindRoundTripsThroughItsTypeByte) {
  MovementInvalid general{full_state(), common::Guid{0x80000009}};
  // The first entry sets STICKY_OBJECT because its payload holds a guid. The option tells the
  // reader that one follows, so the two must agree for the round trip to match.
  const MovementBuffer buffers[] = {
      {3, MovementInvalid::STICKY_OBJECT, 0x3D, general},
      {movement_types::MOVE_TO_OBJECT, 0, 0x3C, MoveToObject{common::Guid{7}, 0x12340001, {1, 2, 3}, {}, 1.0F}},
      {movement_types::MOVE_TO_POSITION, 0, 0x3C, MoveToPosition{0x12340001, {1, 2, 3}, {}, 1.0F}},
      {movement_types::TURN_TO_OBJECT, 0, 0, TurnToObject{common::Guid{7}, 1.0F, {0, 2.0F, 3.0F}}},
      {movement_types::TURN_TO_HEADING, 0, 0x49, TurnToHeading{{0, 2.0F, 3.0F}}},
  };
  for (const auto& buffer : buffers) {
    ByteBuffer bytes;
    buffer.pack(bytes);
    // The conversion to int makes a failure print the type as a number instead of a raw character.
    EXPECT_EQ(MovementBuffer::decode(bytes), buffer) << int{buffer.movement_type};
  }
}

TEST(MotionStance, FromInterpretedAcceptsExactlyTheNamedStances) {
  int accepted = 0;
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
    const auto stance = MotionStance::from_interpreted(static_cast<std::uint16_t>(v));
    if (stance) {
      ++accepted;
      EXPECT_EQ(stance->value(), 0x8000'0000U | v);
      EXPECT_EQ(stance->interpreted(), v);
      EXPECT_NE(stance->name(), "") << v;
    }
  }
  // The count catches a stance added or lost, which the checks inside the loop would let pass. It
  // includes Invalid, accepted at 0.
  EXPECT_EQ(accepted, 19);
  EXPECT_EQ(MotionStance::from_interpreted(0), MotionStance::Invalid);
  EXPECT_EQ(fmt::format("{}", MotionStance::CrossBowNoAmmo), "CrossBowNoAmmo");
  EXPECT_EQ(fmt::format("{}", MotionStance::Invalid), "Invalid");
  EXPECT_EQ(fmt::format("{}", InterpretedMotionCommand::DEAD), "DEAD");
  // A command without a name is formatted as four hex digits.
  EXPECT_EQ(fmt::format("{}", static_cast<InterpretedMotionCommand>(7)), "0x0007");
}

}  // namespace
}  // namespace sorrelwick::protocol
