// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/lrs.hpp"

#include <random>

#include <gtest/gtest.h>

#include "sorrelwick/fixtures/dat_fixtures.hpp"

namespace sorrelwick::dat {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Prepends the declared output size, low byte first, so 5 becomes 05 00 00 00. The size is passed
// in rather than taken from the stream, which lets a case declare more or less than its stream can
// produce.
Bytes with_size(std::uint32_t size, Bytes stream) {
  Bytes out(4 + stream.size());
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(size >> (8 * i));
  std::copy(stream.begin(), stream.end(), out.begin() + 4);
  return out;
}

TEST(DecompressLrs, MalformedStreamsEndWithWhatWasProduced) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes output;
  };
  // After the size, each flag byte governs up to eight items, highest bit first: 0 is a literal
  // byte, 1 a two-byte reference. 0x40 therefore means one literal, then a reference. In "distance
  // beyond, then within" the distance is checked again for each byte copied: position 2 is less
  // than 3 and takes byte 0, then positions 3, 4 and 5 take bytes 0, 1 and 2, giving A A B A.
  // Clamping the start once would give A B A B.
  const std::vector<Case> cases = {
      {"three bytes", {1, 2, 3}, {1, 2, 3}},
      {"size only", with_size(5, {}), {}},
      {"flag byte without its literal", with_size(5, {0x00}), {}},
      {"reference before any output", with_size(5, {0x80, 0x01, 0x00}), {}},
      {"reference cut short", with_size(5, {0x40, 'A', 0x01}), {'A'}},
      {"zero distance ends the stream", with_size(5, {0x40, 'A', 0x00, 0x00, 'B'}), {'A'}},
      {"distance beyond the output copies from the start", with_size(3, {0x40, 'A', 0x03, 0x00}), {'A', 'A', 'A'}},
      {"distance beyond, then within", with_size(6, {0x20, 'A', 'B', 0x03, 0x02}), {'A', 'B', 'A', 'A', 'B', 'A'}},
      {"count clipped at the size", with_size(4, {0x40, 'A', 0x01, 0x0F}), {'A', 'A', 'A', 'A'}},
      {"nothing after the size is reached", with_size(2, {0x00, 'A', 'B', 'C', 'D'}), {'A', 'B'}},
      {"ninth item reads a new flag byte", with_size(10, {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x80, 0x02, 0x00}),
       {'1', '2', '3', '4', '5', '6', '7', '8', '7', '8'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decompress_lrs(c.input), c.output) << c.what;
  }
}

TEST(DecompressLrs, TwelveBitDistances) {
  // 0x123 literal bytes, then a reference of distance 0x123 and count 17.
  Bytes stream;
  Bytes expected;
  for (std::size_t i = 0; i < 0x123; ++i) {
    // A flag byte and its eight literals take nine bytes, which is why the 37th flag byte sits at
    // index 36 * 9.
    if (i % 8 == 0) stream.push_back(0x00);
    const auto b = static_cast<std::uint8_t>(i * 7 + 1);
    stream.push_back(b);
    expected.push_back(b);
  }
  // 0x123 = 291 literals fill 36 groups and 3 items of the 37th flag byte; the reference is item 4.
  stream[36 * 9] = 0x10;
  stream.push_back(0x23);
  // The high nibble 1 supplies the top four distance bits above the 0x23 before it. The low nibble
  // stores the count less 2, so 0xF means 17.
  stream.push_back(0x1F);
  for (int k = 0; k < 17; ++k) expected.push_back(expected[expected.size() - 0x123]);
  EXPECT_EQ(decompress_lrs(with_size(static_cast<std::uint32_t>(expected.size()), stream)), expected);
}

TEST(DecompressLrs, HostileSizeCostsNothing) {
  // 0x7F is one literal followed by references. The two present copy 17 bytes each at distance 1,
  // so 1 + 17 + 17 = 35 bytes come out before the stream ends.
  const Bytes out = decompress_lrs(with_size(0xFFFFFFFF, {0x7F, 'A', 0x01, 0x0F, 0x01, 0x0F}));
  EXPECT_EQ(out, Bytes(35, 'A'));
  // What 6 bytes of stream can produce (8 per byte), plus the 32 bytes the chunk copies may use.
  EXPECT_LE(out.capacity(), 6u * 8u + 32u);
}

TEST(DecompressLrs, ChunkCopiesMatchByteCopiesAtEveryDistance) {
  // A 40-byte random prefix, then one reference of each distance 1..40 and count 2..17, each
  // checked against the byte-by-byte definition.
  std::mt19937 rng(3);
  for (std::size_t distance = 1; distance <= 40; ++distance) {
    for (std::size_t count = 2; count <= 17; ++count) {
      Bytes stream;
      Bytes expected;
      for (std::size_t i = 0; i < 40; ++i) {
        if (i % 8 == 0) stream.push_back(0x00);
        expected.push_back(static_cast<std::uint8_t>(rng()));
        stream.push_back(expected.back());
      }
      // The 40 literals fill five whole groups, so a new flag byte is due here and its first item
      // is the reference.
      stream.push_back(0x80);
      stream.push_back(static_cast<std::uint8_t>(distance));
      stream.push_back(static_cast<std::uint8_t>(count - 2));
      // When the distance is less than the count, the copy reads bytes it has just written:
      // distance 1 repeats the last byte. A chunk copy must reproduce that overlap.
      for (std::size_t k = 0; k < count; ++k) expected.push_back(expected[expected.size() - distance]);
      ASSERT_EQ(decompress_lrs(with_size(static_cast<std::uint32_t>(expected.size()), stream)), expected)
          << distance << " " << count;
    }
  }
}

TEST(DecompressLrs, RoundTripsTheTestCompressor) {
  std::mt19937 rng(99);
  // 4095 and 4096 lie on either side of the largest distance that 12 bits can hold.
  for (std::size_t size : {0, 1, 2, 3, 17, 100, 4095, 4096, 5000, 70000}) {
    Bytes data(size);
    // Runs and repeats within the window, and random stretches.
    for (std::size_t i = 0; i < size; ++i) {
      // The i > 300 test keeps the index valid, since the furthest step back is 300 bytes.
      data[i] = (i > 300 && rng() % 4 != 0) ? data[i - 1 - rng() % 300] : static_cast<std::uint8_t>(rng() % 16);
    }
    const Bytes packed = fixtures::compress_lrs(data);
    ASSERT_EQ(decompress_lrs(packed), data) << size;
  }
}

TEST(DecompressLrs, RandomInputsStayWithinTheirBounds) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    Bytes input(rng() % 40);
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    const Bytes out = decompress_lrs(input);
    if (input.size() < 4) {
      EXPECT_EQ(out, input);
      continue;
    }
    // The top byte is widened before the shift because it would otherwise be promoted to a signed
    // int, which 24 places can overflow.
    const std::uint32_t size = input[0] | input[1] << 8 | input[2] << 16 | static_cast<std::uint32_t>(input[3]) << 24;
    EXPECT_LE(out.size(), size);
    // The densest group is a flag byte with eight references: 17 bytes of stream for 8 * 17 = 136
    // bytes of output, exactly 8 per byte.
    EXPECT_LE(out.size(), (input.size() - 4) * 8);
  }
}

}  // namespace
}  // namespace sorrelwick::dat
