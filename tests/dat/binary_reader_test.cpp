// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/binary_reader.hpp"

#include <gtest/gtest.h>

#include "sorrelwick/dat/binary_writer.hpp"

namespace sorrelwick::dat {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BinaryReader, ReadsLittleEndianNumbersAndAdvances) {
  // The fields take 1 + 2 + 4 + 4 + 4 + 8 = 23 bytes with no padding between them, which is the
  // whole buffer, so the reader must finish exactly at its end.
  const Bytes bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F,
                       0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  BinaryReader in(bytes);
  EXPECT_EQ(in.read_u8().value(), 0x01);
  EXPECT_EQ(in.read_u16().value(), 0x1234);
  EXPECT_EQ(in.read_u32().value(), 0x12345678u);
  EXPECT_EQ(in.read_f32().value(), 1.0f);
  EXPECT_EQ(in.read_i32().value(), -1);
  EXPECT_EQ(in.read_u64().value(), 0x0102030405060708u);
  EXPECT_EQ(in.position(), bytes.size());
  EXPECT_TRUE(in.at_end());
}

TEST(BinaryReader, ShortReadFailsUnmovedWithUnexpectedEnd) {
  const Bytes bytes = {1, 2, 3, 4, 5};
  // Reading starts at offset 2, which leaves three bytes: one too few for a 32-bit number.
  BinaryReader in(bytes, 2);
  auto r = in.read_u32();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), BinReadError::Kind::Io);
  EXPECT_EQ(r.error().io_error()->kind(), IoError::Kind::UnexpectedEof);
  EXPECT_EQ(r.error().to_string(), "failed to fill whole buffer");
  EXPECT_EQ(r.error().position(), 2u);
  EXPECT_EQ(in.position(), 2u);
  // Raw reads and skips keep the same rule as numbers: either the full length is there or the
  // cursor stays where it was.
  EXPECT_FALSE(in.read_bytes(4));
  EXPECT_FALSE(in.skip(4));
  EXPECT_EQ(in.position(), 2u);
  // The failed attempts used nothing up, so the three remaining bytes can still be read.
  EXPECT_EQ(in.read_bytes(3).value().size(), 3u);
}

TEST(BinaryReader, PositionPastTheEndReadsNothing) {
  const Bytes bytes = {1, 2};
  BinaryReader in(bytes);
  // Moving past the end is allowed in itself. The remaining length must then be 0, not the wrapped
  // result of 2 - 10, and only a read of zero bytes succeeds.
  in.set_position(10);
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_FALSE(in.read_u8());
  EXPECT_TRUE(in.read_bytes(0));
}

// A small record with a nested one, in the style every layout uses.
struct Inner {
  std::uint16_t a = 0;
  std::uint32_t b = 0;
};
BinResult<Inner> read_inner(BinaryReader& in) {
  // The record's start is the cursor position at this moment, and align() pads relative to it. The
  // field calls chain, and finish() returns either the filled value or the first error.
  RecordReader r(in, "Inner");
  Inner v;
  r.field("a", v.a).align().field("b", v.b);
  return r.finish(std::move(v));
}
struct Outer {
  std::uint8_t tag = 0;
  Inner inner;
};
BinResult<Outer> read_outer(BinaryReader& in) {
  RecordReader r(in, "Outer");
  Outer v;
  // The nested record is read by a plain function passed in, so it gets its own start for
  // alignment, and an error from it gains a second line naming the outer field.
  r.field("tag", v.tag).field("inner", v.inner, read_inner);
  return r.finish(std::move(v));
}

TEST(RecordReader, AlignsFromTheRecordStartNotTheBuffer) {
  // Outer at 0: tag (1 byte); Inner starts at 1: a (2 bytes, ends at 3), align to 4 from 1 -> 5.
  const Bytes bytes = {7, 0x22, 0x11, 0xEE, 0xEE, 0x44, 0x33, 0x22, 0x11};
  BinaryReader in(bytes);
  auto v = read_outer(in);
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(v->tag, 7);
  EXPECT_EQ(v->inner.a, 0x1122);
  EXPECT_EQ(v->inner.b, 0x11223344u);
  EXPECT_EQ(in.position(), 9u);
}

TEST(RecordReader, FailureNamesFieldsInnermostFirstAndRewinds) {
  const Bytes bytes = {9, 0, 0x22, 0x11, 0xEE, 0xEE, 0x44};  // Inner starts at 2; b is cut short
  // Outer starts at 1 and Inner at 2. After a ends at 4, alignment from Inner's start moves to 6,
  // where only one of b's four bytes exists. Alignment from the buffer's start would have stayed
  // at 4, so the error position 6 tells the two apart.
  BinaryReader in(bytes, 1);
  in.set_position(1);
  auto v = read_outer(in);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().to_string(),
            "failed to fill whole buffer\n While parsing field 'b' in Inner\n While parsing field 'inner' in Outer");
  EXPECT_EQ(v.error().context().front(), "While parsing field 'b' in Inner");
  EXPECT_EQ(v.error().position(), 6u);
  EXPECT_EQ(in.position(), 1u) << "a failed record leaves the cursor at its start";
}

TEST(RecordReader, StopsAtTheFirstFailingField) {
  const Bytes bytes = {1, 2, 3};
  BinaryReader in(bytes);
  RecordReader r(in, "XpTable");
  std::uint32_t id = 99;
  std::uint32_t level_count = 99;
  std::uint8_t later = 99;
  r.field("id", id).field("level_count", level_count).field("later", later);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(id, 99u);
  // The failed read of id left the cursor at 0, where a single byte would fit. The value stays 99
  // only because the record reader skips every field once one has failed.
  EXPECT_EQ(later, 99) << "fields after a failure are not read";
  // Called without a value, finish() just reports whether the fields were read.
  auto done = r.finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().to_string(), "failed to fill whole buffer\n While parsing field 'id' in XpTable");
}

TEST(RecordReader, FailCarriesAnAssertionWithItsPosition) {
  const Bytes bytes = {5, 0, 0, 0};
  BinaryReader in(bytes);
  RecordReader r(in, "Thing");
  std::uint32_t kind = 0;
  r.field("kind", kind);
  // The check runs after the field has been read, so the cursor and the reported position are at
  // 4, just past the value.
  if (kind != 1) r.fail("kind", in.assertion("kind must be 1"));
  auto done = r.finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind(), BinReadError::Kind::Assertion);
  EXPECT_EQ(done.error().to_string(), "kind must be 1 at 0x4\n While parsing field 'kind' in Thing");
}

TEST(ReadList, NegativeCountFailsBeforeAnyElementIsRead) {
  const Bytes bytes = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
  BinaryReader in(bytes);
  RecordReader r(in, "SpellSetTiers");
  std::int32_t spell_count = 0;
  std::vector<std::uint32_t> spells;
  // The count can be used in the same chain that reads it: since C++17 the call on the left is
  // completed before the arguments of the next one are evaluated.
  r.field("spell_count", spell_count).list("spells", spells, spell_count);
  auto done = r.finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind(), BinReadError::Kind::Assertion);
  EXPECT_EQ(done.error().message(), "count -1 out of range");
  EXPECT_EQ(done.error().position(), 4u) << "at the list, before its first element";
  EXPECT_EQ(done.error().to_string(), "count -1 out of range at 0x4\n While parsing field 'spells' in SpellSetTiers");
  EXPECT_TRUE(spells.empty());
}

TEST(ReadList, CountsAreCheckedAfterTheLayoutFormsThem) {
  EXPECT_EQ(wrapping_add(-1, 1), 0);
  EXPECT_EQ(wrapping_add(-2, 1), -1);
  // Counts formed by adding one may overflow. Wrapping gives a defined negative number, which the
  // range check of read_list then refuses, where plain signed addition would be undefined
  // behaviour.
  EXPECT_EQ(wrapping_add(INT32_MAX, 1), INT32_MIN);
  const Bytes bytes = {};
  BinaryReader in(bytes);
  // A count of -1 plus 1 is 0, which is a valid empty list even on an empty buffer.
  EXPECT_TRUE(read_list<std::uint32_t>(in, wrapping_add(-1, 1)).value().empty());
  auto big = read_list<std::uint32_t>(in, wrapping_add(INT32_MAX, 1));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "count -2147483648 out of range");
}

TEST(ReadList, ShortListFailsAtTheElementThatDoesNotFit) {
  const Bytes bytes = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
  BinaryReader in(bytes);
  // Three elements need 12 bytes and there are 10, so the third, starting at 8, fails. The error
  // keeps that position while the cursor goes back to 0, which lets the same reader try again with
  // two elements.
  auto r = read_list<std::uint32_t>(in, 3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "failed to fill whole buffer");
  EXPECT_EQ(r.error().position(), 8u);
  EXPECT_EQ(in.position(), 0u);
  EXPECT_EQ(read_list<std::uint32_t>(in, 2).value(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(in.position(), 8u);
  // A huge count on a short buffer fails without reserving for it.
  BinaryReader again(bytes);
  // The 64-bit type keeps this count positive, so it passes the sign check and reaches the case of
  // far too few bytes; as elements of 8 bytes it would ask for about 32 GiB.
  EXPECT_FALSE(read_list<std::uint64_t>(again, std::int64_t{UINT32_MAX}));
  EXPECT_FALSE(read_list(again, std::int64_t{UINT32_MAX}, [](BinaryReader& i) { return i.read_u16(); }, 2));
}

TEST(BinaryWriter, WritesLittleEndianOverwritesAndZeroFillsGaps) {
  BinaryWriter out;
  out.write_u32(0x4D4F544B);
  out.write_f32(1.0f);
  EXPECT_EQ(out.bytes(), (Bytes{0x4B, 0x54, 0x4F, 0x4D, 0x00, 0x00, 0x80, 0x3F}));
  // Writing inside the existing bytes replaces them and leaves the size at 8.
  out.set_position(2);
  out.write_u8(0xAA);
  EXPECT_EQ(out.bytes().size(), 8u);
  EXPECT_EQ(out.bytes()[2], 0xAA);
  // The position may go beyond the end. The next write fills bytes 8 and 9 with zeros and puts its
  // two bytes at 10, giving 12 in all.
  out.set_position(10);
  out.write_u16(0x0102);
  EXPECT_EQ(out.bytes(), (Bytes{0x4B, 0x54, 0xAA, 0x4D, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0x02, 0x01}));
}

TEST(BinaryWriter, AlignsFromTheRecordStartAndRoundTrips) {
  BinaryWriter out;
  out.write_u8(7);                  // Outer.tag
  // Inner starts at 1, so after its first field the position 3 is 2 bytes into the record and
  // needs 2 bytes of padding to reach 5. Counted from the buffer's start, one byte would have been
  // enough and read_outer would look for b in the wrong place.
  const std::size_t inner = out.position();
  out.write_u16(0x1122);            // Inner.a
  out.align(4, inner);              // two zero bytes
  out.write_u32(0x11223344);        // Inner.b
  EXPECT_EQ(out.bytes(), (Bytes{7, 0x22, 0x11, 0, 0, 0x44, 0x33, 0x22, 0x11}));
  const Bytes bytes = std::move(out).take();
  BinaryReader in(bytes);
  auto v = read_outer(in);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->inner.b, 0x11223344u);
}

TEST(BinaryWriter, ContinuesAnExistingBuffer) {
  // An adopted buffer is positioned at its start, so the first write overwrites. To append, the
  // position has to be moved to the end first, and the 8-byte number then gives 3 + 8 = 11.
  BinaryWriter out(Bytes{1, 2, 3});
  EXPECT_EQ(out.position(), 0u);
  out.write_u8(9);
  EXPECT_EQ(out.bytes(), (Bytes{9, 2, 3}));
  out.set_position(out.size());
  out.write_f64(0.0);
  EXPECT_EQ(out.size(), 11u);
}

}  // namespace
}  // namespace sorrelwick::dat
