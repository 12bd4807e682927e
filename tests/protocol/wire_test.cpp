// SPDX-License-Identifier: MIT
#include "sorrelwick/protocol/wire.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sorrelwick/protocol/motion_item.hpp"
#include "sorrelwick/protocol/move_to.hpp"
#include "sorrelwick/protocol/turn_to.hpp"

namespace sorrelwick::protocol {
namespace {

// These tests cover the byte-level building blocks and the fixed-size structures made from them.
// Packing appends to a buffer, while unpacking takes a cursor that advances only on success, so
// reads can be chained and a failed one can be retried. The typed suite at the end puts each fixed
// structure through the same round trip and truncation checks, using one sample value per type.
TEST(Wire, PrimitivesAreLittleEndianAndKeepFloatBits) {
  ByteBuffer out;
  pack_u8(out, 0xAB);
  pack_u16(out, 0x1234);
  pack_u32(out, 0xDEADBEEF);
  // NaN never compares equal to itself, so the value is built from its bits and compared as bits
  // after reading.
  const float nan_with_payload = std::bit_cast<float>(0x7FC0'1234U);
  pack_f32(out, nan_with_payload);
  pack_guid(out, common::Guid{0x50000001});
  EXPECT_EQ(out, (ByteBuffer{0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x34, 0x12, 0xC0, 0x7F, 0x01, 0x00, 0x00, 0x50}));

  std::size_t cursor = 0;
  // The reads share one cursor and must follow the packing order; together they take 1 + 2 + 4 + 4
  // + 4 = 15 bytes.
  EXPECT_EQ(unpack_u8(out, cursor), 0xAB);
  EXPECT_EQ(unpack_u16(out, cursor), 0x1234);
  EXPECT_EQ(unpack_u32(out, cursor), 0xDEADBEEFu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(unpack_f32(out, cursor).value()), 0x7FC0'1234U);
  EXPECT_EQ(unpack_guid(out, cursor), common::Guid{0x50000001});
  EXPECT_EQ(cursor, out.size());
}

TEST(Wire, UnderrunReturnsNothingAndLeavesTheCursor) {
  const ByteBuffer bytes = {1, 2, 3};
  std::size_t cursor = 2;
  // One byte is left at 2, too little for any of these three reads, yet the byte read below still
  // gets it.
  EXPECT_FALSE(unpack_u16(bytes, cursor));
  EXPECT_FALSE(unpack_u32(bytes, cursor));
  EXPECT_FALSE(unpack_f32(bytes, cursor));
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(unpack_u8(bytes, cursor), 3);
  EXPECT_FALSE(unpack_u8(bytes, cursor));
  EXPECT_EQ(cursor, 3u);

  // A cursor beyond the slice holds no bytes (and the size arithmetic must not wrap).
  std::size_t beyond = 10;
  EXPECT_FALSE(unpack_u8(bytes, beyond));
  EXPECT_EQ(beyond, 10u);
  // Adding 4 to this cursor wraps around to 3, which equals the slice's length and would pass a
  // check written as cursor + size <= length.
  std::size_t huge = std::numeric_limits<std::size_t>::max();
  EXPECT_FALSE(unpack_u32(bytes, huge));
}

TEST(Wire, PackAlignPadsOnTheBufferLength) {
  for (std::size_t start = 0; start < 8; ++start) {
    ByteBuffer out(start, 0xEE);
    pack_align4(out);
    EXPECT_EQ(out.size() % 4, 0u) << start;
    // Together the two checks allow a single result: 5 bytes grow to 8, and a length of 4 stays as
    // it is.
    EXPECT_LT(out.size() - start, 4u) << start;
  }
}

// Every fixed layout: its documented size, a byte-exact round trip (from an unaligned start, since
// none of them pads), and no value from any truncation of it, with the cursor left alone.
template <typename T>
class FixedLayout : public ::testing::Test {};

// Declared without a body on purpose: a type added to the list without its own sample fails to
// link.
template <typename T>
T sample();
template <>
MotionItem sample<MotionItem>() {
  return {2.5F, 0x0007, 0xBEEF};
}
// This has to come before the samples that use it, since a specialization may not follow the first
// use that would instantiate it.
template <>
MoveToParameters sample<MoveToParameters>() {
  return {0x1234, {1, 2, 3, 4, 5, -6}};
}
template <>
MoveToObject sample<MoveToObject>() {
  return {common::Guid{0x80000042}, 0xA9B40019, {10, 20, 30}, sample<MoveToParameters>(), 1.5F};
}
template <>
MoveToPosition sample<MoveToPosition>() {
  return {0xA9B40019, {10, 20, 30}, sample<MoveToParameters>(), 1.5F};
}
template <>
TurnToParameters sample<TurnToParameters>() {
  return {0x9, 1.25F, 3.0F};
}
template <>
TurnToObject sample<TurnToObject>() {
  return {common::Guid{0x80000042}, 1.0F, sample<TurnToParameters>()};
}
template <>
TurnToHeading sample<TurnToHeading>() {
  return {sample<TurnToParameters>()};
}

using FixedTypes =
    ::testing::Types<MotionItem, MoveToParameters, MoveToObject, MoveToPosition, TurnToParameters, TurnToObject,
                     TurnToHeading>;
TYPED_TEST_SUITE(FixedLayout, FixedTypes);

TYPED_TEST(FixedLayout, RoundTripsAndRejectsEveryTruncation) {
  // Catches a type that lacks the pack or unpack interface at compile time.
  static_assert(ProtocolPack<TypeParam> && ProtocolUnpack<TypeParam>);
  const TypeParam value = sample<TypeParam>();
  ByteBuffer out = {0xEE};  // unaligned start
  value.pack(out);
  // Stops the test on a wrong size, because the truncation loop below relies on it.
  ASSERT_EQ(out.size(), 1 + TypeParam::kWireSize);

  std::size_t cursor = 1;
  EXPECT_EQ(TypeParam::unpack(out, cursor), value);
  EXPECT_EQ(cursor, out.size());

  // Starts with nothing after the leading byte and stops one short of the full layout, so each
  // length is a real truncation.
  for (std::size_t len = 1; len < out.size(); ++len) {
    const ByteView cut(out.data(), len);
    std::size_t at = 1;
    EXPECT_FALSE(TypeParam::unpack(cut, at)) << "length " << len;
    EXPECT_EQ(at, 1u);
  }
}

}  // namespace
}  // namespace sorrelwick::protocol
