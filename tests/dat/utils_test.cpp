// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/utils.hpp"

#include <random>

#include <gtest/gtest.h>

namespace sorrelwick::dat::utils {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string decode(std::initializer_list<std::uint8_t> bytes) { return decode_text(Bytes(bytes)); }

// Three bytes in UTF-8 (EF BF BD). Expected texts join one copy per replacement, so the number of
// replacements is tested as well as their presence.
const std::string kFFFD = "\uFFFD";

struct DecodeCase {
  // Printed when a case fails. The suite names its tests by index, because these labels hold
  // spaces and test names may not.
  const char* what;
  Bytes bytes;
  std::string text;
};

class DecodeText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, MatchesTheEncodingStandard) {
  EXPECT_EQ(decode_text(GetParam().bytes), GetParam().text) << GetParam().what;
}

// The UTF-8 cases fix how many replacements a bad sequence costs. E2 82 is a valid start of a
// longer sequence, so it collapses into one; in E0 80 80 the second byte is not allowed after E0,
// so each of the three bytes costs one. In UTF-16LE, 3D D8 00 DE is D83D DE00: 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeText,
    ::testing::Values(
        DecodeCase{"empty", {}, ""},
        DecodeCase{"ascii", {'h', 'i'}, "hi"},
        // UTF-8 after its mark.
        DecodeCase{"utf8 mark only", {0xEF, 0xBB, 0xBF}, ""},
        DecodeCase{"utf8 four-byte", {0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}, "\U0001F600"},
        DecodeCase{"utf8 second mark kept", {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 'A'}, "\uFEFFA"},
        DecodeCase{"utf8 lead at end", {0xEF, 0xBB, 0xBF, 0xC3}, kFFFD},
        DecodeCase{"utf8 truncated three-byte at end", {0xEF, 0xBB, 0xBF, 0xE2, 0x82}, kFFFD},
        DecodeCase{"utf8 truncated then ascii", {0xEF, 0xBB, 0xBF, 0xE2, 0x82, 'A'}, kFFFD + "A"},
        DecodeCase{"utf8 overlong C0 80", {0xEF, 0xBB, 0xBF, 0xC0, 0x80}, kFFFD + kFFFD},
        DecodeCase{"utf8 overlong E0 80 80", {0xEF, 0xBB, 0xBF, 0xE0, 0x80, 0x80}, kFFFD + kFFFD + kFFFD},
        DecodeCase{"utf8 surrogate ED A0 80", {0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80}, kFFFD + kFFFD + kFFFD},
        DecodeCase{"utf8 above U+10FFFF", {0xEF, 0xBB, 0xBF, 0xF4, 0x90, 0x80, 0x80}, kFFFD + kFFFD + kFFFD + kFFFD},
        DecodeCase{"utf8 truncated four-byte", {0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98}, kFFFD},
        DecodeCase{"utf8 stray continuation", {0xEF, 0xBB, 0xBF, 0x80, 'A'}, kFFFD + "A"},
        DecodeCase{"utf8 FF", {0xEF, 0xBB, 0xBF, 0xFF}, kFFFD},
        // UTF-16LE after its mark.
        DecodeCase{"utf16le mark only", {0xFF, 0xFE}, ""},
        DecodeCase{"utf16le pair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
        DecodeCase{"utf16le lone trail", {0xFF, 0xFE, 0x00, 0xDC, 'A', 0}, kFFFD + "A"},
        DecodeCase{"utf16le lead then bmp", {0xFF, 0xFE, 0x3D, 0xD8, 'A', 0}, kFFFD + "A"},
        DecodeCase{"utf16le lead then lead then trail", {0xFF, 0xFE, 0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE},
                   kFFFD + "\U0001F600"},
        DecodeCase{"utf16le lead at end", {0xFF, 0xFE, 0x3D, 0xD8}, kFFFD},
        DecodeCase{"utf16le odd byte", {0xFF, 0xFE, 'A', 0, 'B'}, "A" + kFFFD},
        DecodeCase{"utf16le lead and odd byte: one replacement", {0xFF, 0xFE, 0x3D, 0xD8, 'B'}, kFFFD},
        DecodeCase{"utf16le nul", {0xFF, 0xFE, 0, 0}, std::string(1, '\0')},
        // UTF-16BE after its mark.
        DecodeCase{"utf16be pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "\U0001F600"},
        DecodeCase{"utf16be euro", {0xFE, 0xFF, 0x20, 0xAC}, "\u20AC"},
        // Windows-1252, including the five bytes Windows leaves undefined.
        DecodeCase{"1252 euro", {0x80}, "\u20AC"},
        DecodeCase{"1252 undefined 81 8D 8F 90 9D", {0x81, 0x8D, 0x8F, 0x90, 0x9D}, "\u0081\u008D\u008F\u0090\u009D"},
        DecodeCase{"1252 9F A0 FF", {0x9F, 0xA0, 0xFF}, "\u0178\u00A0\u00FF"},
        DecodeCase{"1252 lone FE", {0xFE}, "\u00FE"},
        DecodeCase{"1252 FE FE", {0xFE, 0xFE}, "\u00FE\u00FE"}),
    [](const auto& case_info) { return std::to_string(case_info.index); });

TEST(DecodeTextProperties, AlwaysValidUtf8) {
  // Whatever goes in, what comes out decodes to itself as UTF-8 behind a mark: it is valid UTF-8.
  std::mt19937 rng(7);
  // Rounds rotate through three shapes: plain random bytes, bytes behind a UTF-16LE mark and bytes
  // behind a UTF-8 mark. Without the forced marks, random input would rarely leave the
  // Windows-1252 path.
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 23, so empty input and buffers too short for a mark come up too; the
    // size checks below leave those as they are.
    Bytes bytes(rng() % 24);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    if (round % 3 == 1 && bytes.size() >= 2) bytes[0] = 0xFF, bytes[1] = 0xFE;
    if (round % 3 == 2 && bytes.size() >= 3) bytes[0] = 0xEF, bytes[1] = 0xBB, bytes[2] = 0xBF;
    const std::string text = decode_text(bytes);
    // Any invalid sequence in the text would turn into U+FFFD on the second pass and break the
    // equality. Only the added mark is dropped, so a text that itself starts with U+FEFF still
    // compares equal.
    Bytes marked = {0xEF, 0xBB, 0xBF};
    marked.insert(marked.end(), text.begin(), text.end());
    ASSERT_EQ(decode_text(marked), text) << "round " << round;
  }
}

TEST(DecodeTextProperties, Windows1252MapsEveryByte) {
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    // One byte is too short to form a mark, so even EF, FE and FF are decoded as Windows-1252
    // here.
    const std::string text = decode({static_cast<std::uint8_t>(b)});
    // Bytes 80 to 9F are where Windows-1252 departs from Latin-1. Outside them the code point is
    // the byte, and from A0 up it takes two UTF-8 bytes: E9 gives C0 | 3 = C3, then 80 | 29 = A9.
    if (b < 0x80 || b >= 0xA0) {
      // Latin-1 positions: the code point equals the byte.
      std::string expected = b < 0x80 ? std::string(1, static_cast<char>(b))
                                      : std::string{static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
      EXPECT_EQ(text, expected) << b;
    } else {
      // This range is only checked for not being replaced; the table above holds exact values for
      // some of its bytes.
      EXPECT_NE(text, kFFFD) << b;
    }
  }
}

TEST(ReadPstring, UnsupportedLengthSizeIsAnAssertionAtTheCursor) {
  const Bytes bytes = {0, 0, 1, 0, 'A'};
  for (std::size_t size : {0, 3, 5, 8}) {
    // Starting at 2 makes the offset in the error text distinguishable from a default of zero. The
    // bytes there would read as "A" with a two-byte length, so only the size argument can cause
    // the failure.
    BinaryReader in(bytes, 2);
    auto r = read_pstring(in, size);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), BinReadError::Kind::Assertion);
    EXPECT_EQ(r.error().message(), "Unsupported PString length size");
    EXPECT_EQ(r.error().to_string(), "Unsupported PString length size at 0x2");
    EXPECT_EQ(in.position(), 2u);
  }
}

TEST(ReadPstring, CursorOnEachFailure) {
  // The cursor and the error position are separate results. For 03 'A' 'B' the length is read at 0
  // and the text starts at 1; only two of three bytes exist, so the cursor ends at 3 while the
  // error points at 1.
  struct Case {
    Bytes bytes;
    std::size_t length_size;
    std::size_t cursor_after;
    std::uint64_t error_position;
  };
  const std::vector<Case> cases = {
      {{}, 1, 0, 0},                      // no length byte: unmoved
      {{0x02, 0x00, 0x00}, 4, 0, 0},      // length field cut short: unmoved
      {{0x05}, 2, 0, 0},                  // the same, one byte of two
      {{0x03, 'A', 'B'}, 1, 3, 1},        // text cut short: at the end
      {{0x03, 0x00, 0x00, 0x00}, 4, 4, 4},
      {{0xFF, 0xFF, 0xFF, 0xFF, 'A'}, 4, 5, 4},  // a huge length fails without allocating it
  };
  for (const auto& c : cases) {
    BinaryReader in(c.bytes);
    auto r = read_pstring(in, c.length_size);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "failed to fill whole buffer");
    EXPECT_EQ(r.error().io_error()->kind(), IoError::Kind::UnexpectedEof);
    EXPECT_EQ(in.position(), c.cursor_after);
    EXPECT_EQ(r.error().position(), c.error_position);
  }
}

TEST(ReadPstring, ReadsFromTheMiddleOfABuffer) {
  const Bytes bytes = {0xAA, 0x02, 0x00, 0x00, 0x00, 'O', 'K', 0xBB};
  BinaryReader in(bytes, 1);
  EXPECT_EQ(read_pstring(in, 4).value(), "OK");
  // One skipped byte, four of length and two of text end at 7, leaving the trailing BB unread.
  EXPECT_EQ(in.position(), 7u);
}

TEST(ReadObfuscatedString, SwapsNibblesThenDecodes) {
  // "AB" scrambled behind a scrambled UTF-16LE mark (FF FE stays FF EF).
  const Bytes bytes = {0x06, 0x00, 0xFF, 0xEF, 0x14, 0x00, 0x24, 0x00};
  BinaryReader in(bytes);
  // The length prefix is not scrambled: 06 00 is a plain little-endian 6 that counts the mark too.
  // Swapping nibbles turns 14 into 41 ('A') and 24 into 42 ('B').
  EXPECT_EQ(read_obfuscated_string(in).value(), "AB");
  EXPECT_EQ(in.position(), bytes.size());
}

TEST(ReadObfuscatedString, CursorOnEachFailure) {
  const Bytes one = {0x01};
  BinaryReader a(one);
  EXPECT_FALSE(read_obfuscated_string(a));
  // The length field takes two bytes, so a single byte fails before anything is consumed.
  EXPECT_EQ(a.position(), 0u);
  const Bytes cut = {0x03, 0x00, 0x14};
  BinaryReader b(cut);
  auto r = read_obfuscated_string(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "failed to fill whole buffer");
  // Here the length of 3 was read, and the short text then takes the cursor to the end of the
  // buffer, as read_pstring does.
  EXPECT_EQ(b.position(), 3u);
}

}  // namespace
}  // namespace sorrelwick::dat::utils
