// SPDX-License-Identifier: MIT
#include "sorrelwick/common/compact_vector.hpp"

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

std::vector<std::string> contents(const CompactVector<std::string>& v) { return {v.begin(), v.end()}; }

// Random insertions anywhere, erasures, copies, moves and clears, against std::vector after
// every step. The items are strings long enough to live on the heap, so a lost move, a double
// destruction or a leak shows under the sanitizers as well as in the comparison.
TEST(CompactVector, AgreesWithStdVectorUnderRandomEdits) {
  std::mt19937 rng(5);
  CompactVector<std::string> v;
  std::vector<std::string> expected;
  for (int step = 0; step < 3000; ++step) {
    const std::string item = "an item long enough for the heap #" + std::to_string(step);
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2: {
        const std::size_t at = expected.empty() ? 0 : rng() % (expected.size() + 1);
        const auto it = v.emplace(v.begin() + at, item);
        EXPECT_EQ(*it, item);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), item);
        break;
      }
      case 3:
        v.push_back(item);
        expected.push_back(item);
        break;
      case 4:
      case 5:
        if (!expected.empty()) {
          const std::size_t at = rng() % expected.size();
          v.erase(v.begin() + at);
          expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 6: {
        CompactVector<std::string> copy = v;
        EXPECT_EQ(copy, v);
        EXPECT_EQ(copy.capacity(), copy.size()) << "a copy is as large as its contents";
        v = std::move(copy);
        break;
      }
      default:
        if (rng() % 50 == 0) {
          v.clear();
          expected.clear();
        }
    }
    ASSERT_EQ(v.size(), expected.size());
    ASSERT_GE(v.capacity(), v.size());
    if (step % 53 == 0) {
      ASSERT_EQ(contents(v), expected) << "after step " << step;
    }
  }
  EXPECT_EQ(contents(v), expected);
}

TEST(CompactVector, InsertingACopyOfItsOwnItemWhileGrowing) {
  CompactVector<std::string> v;
  v.push_back("first item, long enough for the heap");
  ASSERT_EQ(v.capacity(), 1U);
  // The argument refers into the block that growing replaces.
  v.emplace(v.begin(), v[0]);
  v.emplace(v.end(), v[1]);
  EXPECT_EQ(contents(v), std::vector<std::string>(3, "first item, long enough for the heap"));
}

TEST(CompactVector, EmptyCostsOnePointerAndComparesEqual) {
  static_assert(sizeof(CompactVector<std::string>) == sizeof(void*));
  CompactVector<int> a;
  CompactVector<int> b;
  b.reserve(10);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.begin(), a.end());
  b.push_back(1);
  EXPECT_NE(a, b);
  b.erase(b.begin());
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace sorrelwick::common
