// SPDX-License-Identifier: MIT
#include "sorrelwick/world/crafting/salvage.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace sorrelwick::world::crafting {
namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

TEST(Salvage, AmountSaturates) {
  const SalvageInput huge{1, 0x1, kMax, 0, kMax, 1};
  EXPECT_EQ(salvage_amount(huge, {kMax, kMax, kMax}), kMax);
  // Salvage yields its units whatever the skills.
  EXPECT_EQ(salvage_amount({1, kSalvageItemType, 5, 123, 9, 2}, {kMax, kMax, kMax}), 123U);
}

// When every item of a salvage input would go with the first bag, one stays behind to carry the
// units that spill over.
TEST(Salvage, OverflowThatWouldTakeEveryItemLeavesOne) {
  const std::vector<SalvageInput> inputs{{7, kSalvageItemType, 1, 150, 30, 2}};
  const auto preview = predict_salvage_preview(inputs, {});
  // k = ceil(100 / 150 x 2) = 2 = t: nothing held back, the count drops to 1 and the remaining
  // workmanship to round(30 / 2 x 1) = 15.
  ASSERT_EQ(preview.bags.size(), 2U);
  EXPECT_EQ(preview.bags[0], (SalvageBag{15.0, 100, 7}));
  EXPECT_EQ(preview.bags[1], (SalvageBag{15.0, 50, 7}));
}

TEST(Salvage, WorkmanshipSumSaturates) {
  const std::vector<SalvageInput> inputs{{3, kSalvageItemType, 0x10000, 10, 0x10000, 1}};
  const auto preview = predict_salvage_preview(inputs, {});
  ASSERT_EQ(preview.bags.size(), 1U);
  EXPECT_EQ(preview.bags[0].workmanship, static_cast<double>(kMax));
}

// A large unit count packs into many bags without searching the bag list for each one.
TEST(Salvage, ManyBagsOfOneMaterial) {
  const std::vector<SalvageInput> inputs{{9, kSalvageItemType, 1, 1'000'050, 40, 1}, {8, 0x1, 1, 0, 1, 1}};
  const auto preview = predict_salvage_preview(inputs, {});
  ASSERT_EQ(preview.bags.size(), 10'002U);
  EXPECT_EQ(preview.bags[0], (SalvageBag{40.0, 100, 9}));
  EXPECT_EQ(preview.bags[10'000], (SalvageBag{40.0, 50, 9}));
  EXPECT_EQ(preview.bags[10'001], (SalvageBag{1.0, 1, 8}));
  EXPECT_EQ(preview.input_count, 2U);
}

TEST(Salvage, NothingToSalvage) {
  const auto preview = predict_salvage_preview(std::vector<SalvageInput>{}, {100, 100, 1});
  EXPECT_TRUE(preview.bags.empty());
  EXPECT_EQ(preview.input_count, 0U);
}

}  // namespace
}  // namespace sorrelwick::world::crafting
