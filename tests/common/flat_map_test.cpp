// SPDX-License-Identifier: MIT
#include "sorrelwick/common/flat_map.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Checks that FlatMap stays sorted by key and holds one value per key, however entries arrive: one
// at a time, from an initializer list or by merging another map. In each case the later value
// wins.
TEST(FlatMap, IteratesInKeyOrderWhateverTheInsertionOrder) {
  FlatMap<int, int> m;
  // The result tells whether the key was new: true for these five, false for the second write to
  // 3, which still replaces 30 with 33.
  for (int k : {5, 1, 9, 3, 7}) EXPECT_TRUE(m.insert_or_assign(k, k * 10));
  EXPECT_FALSE(m.insert_or_assign(3, 33));
  EXPECT_THAT(m, ElementsAre(Pair(1, 10), Pair(3, 33), Pair(5, 50), Pair(7, 70), Pair(9, 90)));
  EXPECT_EQ(m.erase(5), 1u);
  EXPECT_EQ(m.erase(5), 0u);
  EXPECT_EQ(m.get(5), nullptr);
  ASSERT_NE(m.get(9), nullptr);
  EXPECT_EQ(*m.get(9), 90);
}

TEST(FlatMap, InitializerListKeepsTheLastValueOfARepeatedKey) {
  const FlatMap<int, int> m{{2, 1}, {1, 1}, {2, 5}};
  EXPECT_THAT(m, ElementsAre(Pair(1, 1), Pair(2, 5)));
}

TEST(FlatMap, MergeOverlaysInOneSortedPass) {
  struct Case {
    std::vector<std::pair<int, std::string>> self, other, expected;
  };
  // On a shared key the argument's value wins: {1, 3, 5} merged with {2, 3, 6} takes "C" for 3 and
  // keeps the other five entries.
  const Case cases[] = {
      {{}, {{1, "a"}}, {{1, "a"}}},
      {{{1, "a"}}, {}, {{1, "a"}}},
      {{{1, "a"}, {3, "c"}, {5, "e"}}, {{2, "B"}, {3, "C"}, {6, "F"}},
       {{1, "a"}, {2, "B"}, {3, "C"}, {5, "e"}, {6, "F"}}},
      {{{4, "d"}}, {{1, "A"}, {2, "B"}}, {{1, "A"}, {2, "B"}, {4, "d"}}},
      {{{1, "a"}, {2, "b"}}, {{1, ""}, {2, "B"}}, {{1, ""}, {2, "B"}}},
  };
  for (const auto& c : cases) {
    FlatMap<int, std::string> self;
    FlatMap<int, std::string> other;
    for (const auto& [k, v] : c.self) self.insert_or_assign(k, v);
    for (const auto& [k, v] : c.other) other.insert_or_assign(k, v);
    // The copy has to be taken before self is merged, so that both merges start from the same
    // contents.
    FlatMap<int, std::string> copied = self;
    copied.merge_from(other);  // from an lvalue: `other` is left as it was
    self.merge_from(std::move(other));
    std::vector<std::pair<int, std::string>> got(self.begin(), self.end());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(copied, self);
  }
}

}  // namespace
}  // namespace sorrelwick::common
