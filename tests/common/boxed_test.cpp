// SPDX-License-Identifier: MIT
#include "sorrelwick/common/boxed.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

// Exercises Boxed and BoxedOptional with a value type that owns heap data, so a shallow copy would
// show up as a change in the source. The tests follow a box from its unwritten state through
// writes, copies, moves and resets, and compare by value at each stage. The two differ in what
// empty means: an empty Boxed equals a default Record, an empty BoxedOptional does not.
struct Record {
  std::vector<int> values;
  std::string text;
  friend bool operator==(const Record&, const Record&) = default;
};

TEST(Boxed, ReadsAsTheDefaultUntilWrittenAndComparesByValue) {
  Boxed<Record> a;
  // Reading through a const reference selects the const access path, the one that must not
  // allocate.
  const Boxed<Record>& view = a;
  EXPECT_TRUE(view->values.empty());
  EXPECT_FALSE(a.allocated()) << "a read through a const box allocates nothing";
  EXPECT_EQ(a, Record{});

  Boxed<Record> b;
  // Calling mut() allocates even if the value stays the default, so allocated() tells about
  // storage and not about content.
  b.mut() = Record{};  // written, still the default value
  EXPECT_TRUE(b.allocated());
  EXPECT_EQ(a, b) << "an empty box equals one holding the default";

  b->values.push_back(3);
  EXPECT_NE(a, b);
  b.reset();
  EXPECT_EQ(a, b);
}

TEST(Boxed, CopiesAreDeepAndMovesLeaveTheDefault) {
  Boxed<Record> a(Record{{1, 2}, "x"});
  Boxed<Record> copy = a;
  copy->values.push_back(9);
  EXPECT_EQ(a->values, (std::vector<int>{1, 2})) << "the copy has its own value";

  Boxed<Record> moved = std::move(a);
  EXPECT_EQ(moved->text, "x");
  a = Record{{4}, "y"};  // NOLINT(bugprone-use-after-move): a moved-from box is reusable
  EXPECT_EQ(a->values, (std::vector<int>{4}));

  // Assignment replaces the old contents {1, 2, 9} with {1, 2} and "x".
  copy = moved;
  EXPECT_EQ(copy, moved);
}

TEST(BoxedOptional, BehavesAsAnOptional) {
  BoxedOptional<Record> a;
  EXPECT_FALSE(a.has_value());
  EXPECT_TRUE(a == std::nullopt);
  EXPECT_EQ(a, BoxedOptional<Record>{});

  a = Record{{1}, "page"};
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text, "page");
  EXPECT_NE(a, BoxedOptional<Record>{}) << "a value differs from nothing";

  BoxedOptional<Record> copy = a;
  copy->values.push_back(2);
  EXPECT_EQ(a->values, (std::vector<int>{1}));
  EXPECT_NE(a, copy);

  // Without arguments this replaces {1}, "page" with a default Record and stays engaged.
  a.emplace();
  EXPECT_EQ(*a, Record{});
  EXPECT_NE(a, BoxedOptional<Record>{}) << "a default value still differs from nothing";
  a = std::nullopt;
  EXPECT_FALSE(a.has_value());
}

TEST(BoxedOptional, ConvertsToAndFromStdOptional) {
  const std::optional<Record> none;
  const std::optional<Record> some = Record{{7}, "seven"};
  BoxedOptional<Record> a = some;
  EXPECT_TRUE(a == some);
  EXPECT_FALSE(a == none);
  a = none;
  EXPECT_TRUE(a == none);
  a = some;
  const std::optional<Record> back = a;
  EXPECT_EQ(back, some);
}

}  // namespace
}  // namespace sorrelwick::common
