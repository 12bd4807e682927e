// SPDX-License-Identifier: MIT
#include "sorrelwick/common/numeric.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SaturatingCast, TruncatesAndClampsToTheTargetRange) {
  EXPECT_EQ(saturating_cast<std::uint32_t>(7.9F), 7u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(-0.5F), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(-1e9F), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(kNan), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967296.0F), 4294967295u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(kInf), 4294967295u);
  // The largest float below 2^32 still converts exactly.
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967040.0F), 4294967040u);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.7F), -2);
  EXPECT_EQ(saturating_cast<std::int32_t>(-3e9F), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483648.0F), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-kInf), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int32_t>(kNan), 0);
  EXPECT_EQ(saturating_cast<std::uint16_t>(70000.0), 65535);
  EXPECT_EQ(saturating_cast<std::int64_t>(-1e30), std::numeric_limits<std::int64_t>::min());
}

TEST(RoundHalfAwayFromZero, RoundsHalvesOutwards) {
  EXPECT_EQ(round_half_away_from_zero(2.5F), 3.0F);
  EXPECT_EQ(round_half_away_from_zero(-2.5F), -3.0F);
  EXPECT_EQ(round_half_away_from_zero(2.4999F), 2.0F);
  EXPECT_EQ(round_half_away_from_zero(0.5), 1.0);
}

TEST(SequenceComparison, WrapsAroundAtSixteenBits) {
  struct Case {
    std::uint16_t received;
    std::uint16_t stored;
    bool stale;
  };
  const Case cases[] = {
      {5, 5, true},          // the same value again is stale
      {4, 5, true},          // older
      {6, 5, false},         // newer
      {0, 65535, false},     // newer across the wrap
      {65535, 0, true},      // older across the wrap
      {32773, 5, false},     // 32768 ahead: the difference is -32768, still newer
      {32774, 5, true},      // 32769 ahead reads as 32767 behind
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sequence_is_stale(c.received, c.stored), c.stale) << c.received << " vs " << c.stored;
    EXPECT_EQ(sequence_is_newer(c.received, c.stored), !c.stale);
  }
}

TEST(WrappingArithmetic, WrapsModuloTwoToThe32) {
  EXPECT_EQ(wrapping_add(0xFFFFFFFFu, 2u), 1u);
  EXPECT_EQ(wrapping_sub(1u, 2u), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sorrelwick::common
