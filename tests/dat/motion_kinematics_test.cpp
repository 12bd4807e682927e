// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/motion_kinematics.hpp"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/dat/vector3_binary.hpp"

namespace sorrelwick::dat {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byte first by shifting, so the test bytes are the same whatever the host's byte
// order.
void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Stores the float's exact bit pattern; a numeric cast would turn 3.12 into the integer 3.
void put_f32(Bytes& b, float f) { put_u32(b, std::bit_cast<std::uint32_t>(f)); }

TEST(Vector3Binary, ShortReadNamesTheFirstMissingField) {
  struct Case {
    std::size_t available;
    const char* field;
  };
  // Each component takes four bytes, so 3 bytes still lack x, 4 hold x alone, and both 8 and 11
  // fail on z.
  const Case cases[] = {{0, "x"}, {3, "x"}, {4, "y"}, {8, "z"}, {11, "z"}};
  for (const auto& c : cases) {
    const Bytes bytes(c.available, 0);
    BinaryReader in(bytes);
    const auto v = read_vector3(in);
    ASSERT_FALSE(v) << c.available;
    EXPECT_EQ(v.error().to_string(),
              std::string("failed to fill whole buffer\n While parsing field '") + c.field + "' in Vector3");
    // The cursor returns to the start even when x or y had already been read, so a failed read
    // consumes nothing.
    EXPECT_EQ(in.position(), 0u);
  }
}

TEST(Vector3Binary, WritesTwelveLittleEndianBytesThatReadBack) {
  BinaryWriter out;
  write_vector3(out, {1.0F, -2.0F, 0.5F});
  // In groups of four these are 0x3F800000, 0xC0000000 and 0x3F000000, the IEEE single-precision
  // patterns of 1, -2 and 0.5.
  const Bytes expected = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F};
  EXPECT_EQ(out.bytes(), expected);
  BinaryReader in(out.bytes());
  EXPECT_EQ(read_vector3(in).value(), (common::Vector3{1.0F, -2.0F, 0.5F}));
}

// Input the writer would never produce: unchecked magic and version, repeated keys, unknown
// flag bits. The reader takes it as the layout defines.
TEST(MotionKinematicsRead, AcceptsWhatTheLayoutAllows) {
  Bytes b;
  put_u32(b, 0x12345678);  // magic, not checked
  put_u32(b, 7);           // version, not checked
  // Two pairs of setup id and motion table id follow.
  put_u32(b, 2);
  put_u32(b, 0x02000001);
  put_u32(b, 0x09000001);
  put_u32(b, 0x02000001);  // the same setup again: the last one wins
  put_u32(b, 0x09000002);
  // One table follows: its id, its default style, a cycle count, then for each cycle a key, a flag
  // byte and the vectors the flags call for.
  put_u32(b, 1);
  put_u32(b, 0x09000002);
  put_u32(b, 0x8000003D);
  put_u32(b, 2);
  put_u32(b, 0x003D0005);
  b.push_back(0xFD);  // bit 0 set, bit 1 clear, the rest ignored
  put_f32(b, 0.0F);
  put_f32(b, 3.12F);
  put_f32(b, 0.0F);
  put_u32(b, 0x003D0005);  // the same cycle again, now with omega only
  // Bit 1 alone announces omega without velocity, so just three floats follow.
  b.push_back(0x02);
  put_f32(b, 0.0F);
  put_f32(b, 0.0F);
  put_f32(b, 1.5F);

  BinaryReader in(b);
  const auto asset = MotionKinematics::read(in);
  ASSERT_TRUE(asset) << asset.error().to_string();
  EXPECT_EQ(asset->magic, 0x12345678u);
  EXPECT_EQ(asset->version, 7u);
  EXPECT_EQ(asset->default_motion_table_for_setup(0x02000001), 0x09000002u);
  // Style 61 is 0x3D and goes in the upper half of the key, while the motion contributes its low
  // 5, which gives the stored key 0x003D0005.
  const auto* cycle = asset->cycle_kinematics(0x09000002, 61, 0x45000005);
  ASSERT_NE(cycle, nullptr);
  // The repeated cycle replaces the first one whole: the earlier velocity of 3.12 is gone, not
  // merged with the new omega.
  EXPECT_EQ(*cycle, (MotionCommandKinematics{std::nullopt, common::Vector3{0, 0, 1.5F}}));
  EXPECT_EQ(asset->motion_table(0x09000002)->cycles.size(), 1u);
}

TEST(MotionKinematicsRead, ShortCycleReportsTheFieldPath) {
  Bytes b;
  put_u32(b, kMotionKinematicsMagic);
  put_u32(b, 1);
  // With no default setups, the table count comes straight after this zero.
  put_u32(b, 0);
  put_u32(b, 1);
  put_u32(b, 0x09000001);
  put_u32(b, 0x8000003D);
  put_u32(b, 1);
  put_u32(b, 0x003D0005);
  b.push_back(0x01);
  put_f32(b, 1.0F);  // velocity ends after x
  BinaryReader in(b);
  const auto asset = MotionKinematics::read(in);
  ASSERT_FALSE(asset);
  // Every level that the error passes through adds its own line, so the path runs from the
  // innermost field out to the record.
  EXPECT_EQ(asset.error().to_string(),
            "failed to fill whole buffer\n"
            " While parsing field 'y' in Vector3\n"
            " While parsing field 'velocity' in MotionCommandKinematics\n"
            " While parsing field 'cycles' in MotionKinematicsTable\n"
            " While parsing field 'tables' in MotionKinematics");
}

TEST(MotionKinematicsTable, InsertReturnsThePreviousKinematics) {
  MotionKinematicsTable table = MotionKinematicsTable::new_(0x09000001, 0x8000003D);
  // A first insertion has nothing to replace and returns an empty optional.
  EXPECT_FALSE(table.insert_cycle_kinematics(61, 0x45000005, {common::Vector3{0, 1, 0}, std::nullopt}));
  // 61 and 0x8000003D share the low 16 bits 0x003D, so both calls address the same cycle. The
  // empty kinematics are still stored, and the displaced value is handed back.
  const auto previous = table.insert_cycle_kinematics(0x8000003D, 0x45000005, {});
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->velocity, (common::Vector3{0, 1, 0}));
  EXPECT_EQ(table.cycles.size(), 1u);
  // Style and motion overlap in bits 19..16 and are ORed, not added.
  EXPECT_EQ(motion_cycle_key(0x0001, 0x000F0002), 0x000F0002u);
  // Just the low 16 bits of the style survive, and the motion's top byte 0x45 is dropped, leaving
  // 0x003D0000 | 5.
  EXPECT_EQ(motion_cycle_key(0xFFFF003D, 0x45000005), 0x003D0005u);
}

}  // namespace
}  // namespace sorrelwick::dat
