// SPDX-License-Identifier: MIT
#include "sorrelwick/common/boxed.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

// Checks the value semantics of Boxed and BoxedOptional, mostly by watching two things separately:
// the value a box reads as, and whether it owns a block, which allocated() reports. A Boxed
// without a block equals one holding the default, while a BoxedOptional keeps "nothing" distinct
// from a default value. The later tests follow a block through clear, reset and take_spare_block,
// where it may be kept or change owner but must never bring its old value along. Record's
// defaulted equality compares both fields, so a leftover in either one fails a check.
struct Record {
  std::vector<int> values;
  std::string text;
  friend bool operator==(const Record&, const Record&) = default;
};

TEST(Boxed, ReadsAsTheDefaultUntilWrittenAndComparesByValue) {
  Boxed<Record> a;
  // The const reference selects const access, so the read below cannot go through a mutating
  // overload that might allocate.
  const Boxed<Record>& view = a;
  EXPECT_TRUE(view->values.empty());
  EXPECT_FALSE(a.allocated()) << "a read through a const box allocates nothing";
  EXPECT_EQ(a, Record{});

  Boxed<Record> b;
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

  // Assigns over a box already holding {1, 2, 9}; the 9 must go, leaving {1, 2} and "x" as in
  // moved.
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

  // Replaces {1}, "page" with a default Record, so the box stays engaged, unlike after the nullopt
  // below.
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
  // Copy-initialization compiles only while the conversion to std::optional is implicit.
  const std::optional<Record> back = a;
  EXPECT_EQ(back, some);
}

TEST(BoxedOptional, AKeptBlockHoldsNothingAndServesTheNextValue) {
  BoxedOptional<Record> a = Record{{1, 2}, "first"};
  // Kept only to compare addresses: an equal address later shows that no new block replaced this
  // one.
  const Record* block = &*a;
  a.clear();
  EXPECT_FALSE(a.has_value());
  EXPECT_TRUE(a.allocated()) << "the block stays";
  EXPECT_EQ(a, BoxedOptional<Record>{});
  EXPECT_TRUE(a == std::nullopt);
  EXPECT_EQ(std::optional<Record>(a), std::nullopt);
  const BoxedOptional<Record> copy = a;
  EXPECT_FALSE(copy.allocated()) << "a copy of nothing has no block";

  a = Record{{3}, "second"};
  EXPECT_EQ(&*a, block) << "the kept block is reused";
  EXPECT_EQ(*a, (Record{{3}, "second"}));
  // Repeats the reuse through emplace, which must give a default Record and not the cleared {3},
  // "second".
  a.clear();
  a.emplace();
  EXPECT_EQ(&*a, block);
  EXPECT_EQ(*a, Record{});
  a.reset();
  EXPECT_FALSE(a.allocated()) << "reset releases the block";
}

TEST(BoxedOptional, ASpareBlockPassesWithoutItsValue) {
  BoxedOptional<Record> old = Record{{7}, "old"};
  BoxedOptional<Record> fresh;
  fresh.take_spare_block(old);
  EXPECT_FALSE(fresh.has_value());
  EXPECT_TRUE(fresh.allocated());
  EXPECT_FALSE(old.has_value());
  EXPECT_FALSE(old.allocated());
  fresh = std::optional<Record>(Record{{8}, "new"});
  EXPECT_EQ(*fresh, (Record{{8}, "new"}));

  // A box that has a block (with a value or kept empty) takes nothing.
  BoxedOptional<Record> holder = Record{{9}, "kept"};
  BoxedOptional<Record> donor = Record{{10}, "donor"};
  holder.take_spare_block(donor);
  EXPECT_EQ(*holder, (Record{{9}, "kept"}));
  EXPECT_EQ(*donor, (Record{{10}, "donor"}));
  // clear leaves holder its block, so the next call meets the kept-empty case; after a reset,
  // holder would take donor's block and donor would lose its value.
  holder.clear();
  holder.take_spare_block(donor);
  EXPECT_FALSE(holder.has_value());
  EXPECT_TRUE(donor.has_value());
}

TEST(Boxed, ASpareBlockPassesAsTheDefault) {
  Boxed<Record> old(Record{{1}, "moved"});
  Boxed<Record> fresh;
  // Boxed has no state for "nothing", so both sides must read as Record{} afterwards: fresh with
  // the block, old without one.
  fresh.take_spare_block(old);
  EXPECT_TRUE(fresh.allocated());
  EXPECT_EQ(fresh, Record{}) << "the block reads as the default, not as the old value";
  EXPECT_FALSE(old.allocated());
  EXPECT_EQ(old, Record{});

  Boxed<Record> written(Record{{2}, "mine"});
  Boxed<Record> donor(Record{{3}, "theirs"});
  written.take_spare_block(donor);
  EXPECT_EQ(written->text, "mine") << "a box with a block takes nothing";
  EXPECT_EQ(donor->text, "theirs");
}

}  // namespace
}  // namespace sorrelwick::common
