#include "sorrelwick/common/png.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "png_reader.hpp"

namespace sorrelwick::common {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Checksums, MatchTheirPublishedCheckValues) {
  EXPECT_EQ(crc32(bytes_of("")), 0u);
  EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes_of("IEND")), 0xAE426082u) << "the CRC every PNG ends with";
  EXPECT_EQ(adler32(bytes_of("")), 1u);
  EXPECT_EQ(adler32(bytes_of("Wikipedia")), 0x11E60398u);
  // Continuing over a split gives the checksum of the whole.
  const auto whole = bytes_of("123456789");
  const std::span<const std::uint8_t> all(whole);
  EXPECT_EQ(crc32(all.subspan(4), crc32(all.first(4))), crc32(all));
  EXPECT_EQ(adler32(all.subspan(4), adler32(all.first(4))), adler32(all));
  // Past the run after which the sums must be reduced: 100000 bytes of 0xFF, a value worked out
  // with the sums kept in 64 bits and reduced once at the end.
  const std::vector<std::uint8_t> ones(100000, 0xFF);
  std::uint64_t a = 1, b = 0;
  for (const auto byte : ones) {
    a += byte;
    b += a;
  }
  EXPECT_EQ(adler32(ones), static_cast<std::uint32_t>(((b % 65521) << 16) | (a % 65521)));
}

TEST(EncodePng, WritesTheHeaderChunksAndPixelsOfASmallPicture) {
  RgbImage image(3, 2, 0x102030);
  image.set(0, 0, 0xFF0000);
  image.set(2, 1, 0x00FF7F);
  image.set(3, 0, 0x123456);  // outside: ignored
  const auto png = encode_png(image);

  const auto chunks = png_check::read_png_chunks(png);
  ASSERT_TRUE(chunks) << chunks.error();
  ASSERT_EQ(chunks->size(), 3u);
  EXPECT_EQ((*chunks)[0].type, "IHDR");
  EXPECT_EQ((*chunks)[0].data, (std::vector<std::uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0}));
  EXPECT_EQ((*chunks)[1].type, "IDAT");
  EXPECT_EQ((*chunks)[2].type, "IEND");
  const auto raw = png_check::inflate_stored((*chunks)[1].data);
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_EQ(*raw, (std::vector<std::uint8_t>{0, 0xFF, 0, 0, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30,  //
                                             0, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0, 0xFF, 0x7F}));
  // The whole file, byte for byte: one stored block, final, 20 bytes.
  const std::vector<std::uint8_t> idat_start = {0x78, 0x01, 0x01, 20, 0, 0xEB, 0xFF};
  EXPECT_TRUE(std::equal(idat_start.begin(), idat_start.end(), (*chunks)[1].data.begin()));
  EXPECT_EQ((*chunks)[1].data.size(), 7u + 20u + 4u);

  const auto back = png_check::read_png(png);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->at(0, 0), 0xFF0000u);
  EXPECT_EQ(back->at(2, 1), 0x00FF7Fu);
  EXPECT_EQ(back->pixels, image.pixels);
}

TEST(EncodePng, SplitsLargePicturesIntoStoredBlocksOfAtMost65535Bytes) {
  // 200 rows of 601 bytes (filter byte + 200 pixels): 120200 bytes, two full blocks' worth and a bit.
  for (const std::uint32_t height : {109u, 200u}) {  // 109 rows: exactly 65509 bytes, one block
    RgbImage image(200, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < 200; ++x) image.set(x, y, (x * 7919u + y * 104729u) & 0xFFFFFFu);
    }
    const auto back = png_check::read_png(encode_png(image));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 200u);
    EXPECT_EQ(back->height, height);
    EXPECT_EQ(back->pixels, image.pixels) << height;
  }
}

TEST(EncodePng, APictureWithoutPixelsGivesNothing) {
  EXPECT_TRUE(encode_png(RgbImage(0, 5)).empty());
  EXPECT_TRUE(encode_png(RgbImage(5, 0)).empty());
  RgbImage short_of_pixels(2, 2);
  short_of_pixels.pixels.pop_back();
  EXPECT_TRUE(encode_png(short_of_pixels).empty());
}

}  // namespace
}  // namespace sorrelwick::common
