// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/file_type.hpp"

#include <set>

#include <gtest/gtest.h>

namespace sorrelwick::dat {
namespace {

// The families set is the list of accepted prefixes: a prefix in it classifies as itself, 6 and 7
// both give 6, and the rest of the 256 values give 0. A prefix newly recognised by the classifier
// must be added here too, or its expectation of 0 fails.
TEST(DatFileType, ClassifiesEveryPrefix) {
  std::set<unsigned> families = {1, 2, 3, 4, 5, 8, 9, 10, 56, 57, 64, 65, 66, 120};
  for (unsigned p = 13; p <= 25; ++p) families.insert(p);
  for (unsigned p = 32; p <= 39; ++p) families.insert(p);
  for (unsigned p = 48; p <= 52; ++p) families.insert(p);
  // The counter is wider than a byte because a byte would wrap from 255 to 0 and the loop would
  // never end.
  for (unsigned p = 0; p < 256; ++p) {
    const auto code = DatFileType::classify_portal_prefix(static_cast<std::uint8_t>(p));
    if (p == 6 || p == 7) {
      EXPECT_EQ(code, 6u) << p;
    } else if (families.contains(p)) {
      EXPECT_EQ(code, p) << p;
    } else {
      EXPECT_EQ(code, 0u) << p;
    }
  }
}

TEST(DatFileType, LowHalfBeatsThePrefixAndTheReservedIdBeatsBoth) {
  // These run at compile time, so a wrong mapping stops the build and from_id and code must stay
  // constexpr.
  static_assert(DatFileType::from_id(0xFFFF0001).code() == 65025);
  static_assert(DatFileType::from_id(0x0600FFFE).code() == 255);
  static_assert(DatFileType::from_id(0x0600FFFF).code() == 254);
  static_assert(DatFileType::from_id(0x06000001).code() == 6);
  static_assert(DatFileType::from_id(0x00000001).code() == 253);  // prefix 0 is no family
  static_assert(DatFileType::from_id(0x00000000).code() == 0);
  static_assert(DatFileType::from_id(0xFFFF0000).code() == 0);
  // The top byte 0x13 is printed in decimal, hence 19.
  EXPECT_EQ(fmt::format("{}", DatFileType::from_id(0x13000000)), "19");
  EXPECT_EQ(DatFileType{}, DatFileType(DatFileType::kUnknown));
}

}  // namespace
}  // namespace sorrelwick::dat
