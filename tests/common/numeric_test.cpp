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

// The two rules part only at exactly half the ring ahead: the staleness gate lets it through,
// the order calls it older.
TEST(SequenceComparison, BothRulesAtTheBoundariesOfTheRing) {
  struct Case {
    std::uint16_t ahead;  // received - stored, modulo 2^16
    bool stale;
    bool newer;
  };
  const Case cases[] = {
      {0, true, false},       // the same value again
      {1, false, true},       // one ahead
      {32767, false, true},   // the furthest ahead both rules agree on
      {32768, false, false},  // half the ring: fresh for the gate, older for the order
      {32769, true, false},   // reads as 32767 behind
      {65535, true, false},   // one behind
  };
  for (const std::uint16_t stored : {std::uint16_t{0}, std::uint16_t{5}, std::uint16_t{65535}}) {
    for (const auto& c : cases) {
      const auto received = static_cast<std::uint16_t>(stored + c.ahead);
      EXPECT_EQ(sequence_is_stale(received, stored), c.stale) << received << " vs " << stored;
      EXPECT_EQ(sequence_is_newer(received, stored), c.newer) << received << " vs " << stored;
    }
  }
}

TEST(WrappingArithmetic, WrapsModuloTwoToThe32) {
  EXPECT_EQ(wrapping_add(0xFFFFFFFFu, 2u), 1u);
  EXPECT_EQ(wrapping_sub(1u, 2u), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sorrelwick::common
