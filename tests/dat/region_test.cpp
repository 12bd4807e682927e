// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/region.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "sorrelwick/dat/sample_region.hpp"

namespace sorrelwick::dat {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the packed bytes of `object` first occur in `bytes`.
std::size_t offset_of(const Bytes& bytes, const SkyObject& object) {
  BinaryWriter packed;
  object.pack(packed);
  const auto at = std::search(bytes.begin(), bytes.end(), packed.bytes().begin(), packed.bytes().end());
  EXPECT_NE(at, bytes.end());
  return static_cast<std::size_t>(at - bytes.begin());
}

// The size of an empty terrain part: five counts and two fixed words.
constexpr std::size_t kEmptyTerrainSize = 7 * 4;

TEST(Region, EveryTruncationFailsWithUnexpectedEndAndLeavesTheCursor) {
  const Bytes bytes = sample_region_bytes();
  ASSERT_TRUE(Region::from_bytes(bytes));
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    BinaryReader in(std::span(bytes.data(), len));
    const auto region = Region::unpack(in);
    ASSERT_FALSE(region) << "a prefix of " << len << " bytes read as a region";
    ASSERT_EQ(region.error().kind(), BinReadError::Kind::Io) << len;
    ASSERT_EQ(region.error().io_error()->kind(), IoError::Kind::UnexpectedEof) << len;
    ASSERT_EQ(in.position(), 0u) << len;
  }
}

TEST(Region, FailureNamesEveryEnclosingField) {
  const Region sample = sample_region();
  const Bytes bytes = sample_region_bytes();
  // Cut inside the first sky object, after its begin_time.
  const std::size_t cut = offset_of(bytes, sample.sky_desc->day_groups[0].sky_objects[0]) + 4;
  const auto result = Region::from_bytes(std::span(bytes.data(), cut));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(),
            "Binary read error: failed to fill whole buffer\n"
            " While parsing field 'end_time' in SkyObject\n"
            " While parsing field 'sky_objects' in DayGroup\n"
            " While parsing field 'day_groups' in SkyDesc\n"
            " While parsing field 'sky_desc' in Region");
}

TEST(Region, HostileCountsFailAtTheEndOfTheBytes) {
  // A day-group count of 0xFFFFFFFF followed by nothing: the read must stop at the end of the
  // buffer rather than trust the count (the writer fills in the empty sky the mask asks for).
  Region region;
  region.parts_mask = region_parts::SKY;
  Bytes bytes = region.to_bytes().value();
  // The day group count sits right before the (empty) terrain part.
  const std::size_t count_at = bytes.size() - kEmptyTerrainSize - 4;
  for (std::size_t i = 0; i < 4; ++i) bytes[count_at + i] = 0xFF;
  bytes.resize(count_at + 4);
  const auto result = Region::from_bytes(bytes);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(),
            "Binary read error: failed to fill whole buffer\n"
            " While parsing field 'chance' in DayGroup\n"
            " While parsing field 'day_groups' in SkyDesc\n"
            " While parsing field 'sky_desc' in Region");
}

TEST(Region, AlignmentCountsFromTheRecordStartNotTheBuffer) {
  // The same record two bytes into a buffer reads the same when the cursor starts there.
  const Bytes record = sample_region_bytes();
  Bytes shifted = {0xAA, 0xBB};
  shifted.insert(shifted.end(), record.begin(), record.end());
  BinaryReader in(shifted, 2);
  const auto region = Region::unpack(in);
  ASSERT_TRUE(region) << region.error().to_string();
  EXPECT_EQ(*region, sample_region());
  EXPECT_EQ(in.position(), shifted.size());

  // And the writer aligns from where it starts too.
  BinaryWriter out;
  out.write_u16(0xBBAA);
  ASSERT_TRUE(sample_region().pack(out));
  EXPECT_EQ(out.bytes(), shifted);
}

TEST(Region, TextsRoundTripWhateverTheirCharacters) {
  Region region = sample_region();
  region.region_name = "Ærøskøbing – “quoted” 日本";
  region.game_time.days_of_week = {"", "plain", "Fête"};
  const auto read = Region::from_bytes(region.to_bytes().value());
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, region);
}

TEST(Region, WriterRefusesATextLongerThanItsLengthField) {
  Region region;
  region.region_name = std::string(65535, 'a');
  EXPECT_TRUE(region.to_bytes());
  region.region_name = std::string(65536, 'a');
  const auto bytes = region.to_bytes();
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().to_string(), "Other error: a text of 65536 bytes does not fit a 16-bit length");
  // The byte-order mark of non-ASCII text counts too.
  region.region_name = std::string(65530, 'a') + "é";  // 65532 bytes of UTF-8, 65535 with the mark
  EXPECT_TRUE(region.to_bytes());
  region.region_name += "é";
  EXPECT_FALSE(region.to_bytes());
}

TEST(Region, MaskDecidesWhichPartsAreWritten) {
  // A part present but not asked for is left out; a part asked for but absent is written empty.
  Region region = sample_region();
  region.parts_mask = region_parts::SKY | region_parts::MISC;
  region.sky_desc.reset();
  const auto read = Region::from_bytes(region.to_bytes().value());
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->sky_desc, SkyDesc{});
  EXPECT_FALSE(read->sound_desc);
  EXPECT_FALSE(read->scene_desc);
  EXPECT_EQ(read->region_misc, region.region_misc);
}

TEST(Region, PartsReadOnTheirOwnAndLeaveTheCursorPastThem) {
  // Each part written at offset 0 reads back equal, consuming exactly what was written.
  const Region sample = sample_region();
  auto check = [](const auto& part, auto&& pack, auto&& unpack) {
    BinaryWriter out;
    pack(out);
    out.write_u32(0xDEADBEEF);  // a sentinel after the part
    BinaryReader in(out.bytes());
    const auto read = unpack(in);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, part);
    EXPECT_EQ(in.position(), out.size() - 4);
  };
  check(sample.game_time, [&](BinaryWriter& o) { ASSERT_TRUE(sample.game_time.pack(o)); }, [](BinaryReader& i) {
    return GameTime::unpack(i);
  });
  check(*sample.sky_desc, [&](BinaryWriter& o) { ASSERT_TRUE(sample.sky_desc->pack(o)); }, [](BinaryReader& i) {
    return SkyDesc::unpack(i);
  });
  check(*sample.sound_desc, [&](BinaryWriter& o) { sample.sound_desc->pack(o); }, [](BinaryReader& i) {
    return SoundDesc::unpack(i);
  });
  check(*sample.scene_desc, [&](BinaryWriter& o) { sample.scene_desc->pack(o); }, [](BinaryReader& i) {
    return SceneDesc::unpack(i);
  });
  check(sample.terrain_desc, [&](BinaryWriter& o) { ASSERT_TRUE(sample.terrain_desc.pack(o)); }, [](BinaryReader& i) {
    return TerrainDesc::unpack(i);
  });
  check(*sample.region_misc, [&](BinaryWriter& o) { sample.region_misc->pack(o); }, [](BinaryReader& i) {
    return RegionMisc::unpack(i);
  });
  check(sample.game_time.seasons[1], [&](BinaryWriter& o) { ASSERT_TRUE(sample.game_time.seasons[1].pack(o)); },
        [](BinaryReader& i) { return Season::unpack(i); });
}

}  // namespace
}  // namespace sorrelwick::dat
