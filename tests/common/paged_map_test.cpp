// SPDX-License-Identifier: MIT
#include "sorrelwick/common/paged_map.hpp"

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

using Map = PagedMap<std::uint32_t, std::string, std::hash<std::uint32_t>>;

// Four hash values for every key: the index's probes run through long clusters that wrap around
// the end of the table, and erasing must shift them back without losing a key.
struct FourValuedHash {
  std::size_t operator()(std::uint32_t k) const noexcept { return k & 3U; }
};
using CollidingMap = PagedMap<std::uint32_t, std::string, FourValuedHash>;

template <typename M>
std::map<std::uint32_t, std::string> contents(const M& m) {
  std::map<std::uint32_t, std::string> out;
  for (const auto& [key, value] : m) {
    EXPECT_TRUE(out.emplace(key, value).second) << "key " << key << " visited twice";
    EXPECT_EQ(m.find(key), &value) << "find and iteration reach the same entry";
  }
  return out;
}

// Random insertions, replacements and extractions across several pages, checked against a
// std::map after every step: the hole an extraction leaves is filled without losing or
// duplicating an entry, and every entry stays reachable by key and by iteration.
template <typename M>
void agrees_with_an_ordered_map_under_random_churn() {
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::uint32_t> key(0, 299);
  M m;
  std::map<std::uint32_t, std::string> expected;
  for (int step = 0; step < 4000; ++step) {
    const std::uint32_t k = key(rng);
    const std::string value = "value " + std::to_string(step);
    switch (rng() % 4) {
      case 0:
        m.insert_or_assign(k, value);
        expected[k] = value;
        break;
      case 1: {
        const auto [stored, inserted] = m.try_emplace(k, value);
        EXPECT_EQ(inserted, expected.emplace(k, value).second);
        EXPECT_EQ(*stored, expected[k]) << "try_emplace keeps what was there";
        break;
      }
      case 2: {
        bool built = false;
        const auto [stored, inserted] = m.find_or_emplace_with(k, [&] {
          built = true;
          return value;
        });
        EXPECT_EQ(inserted, expected.emplace(k, value).second);
        EXPECT_EQ(built, inserted) << "the value is built only for a new key";
        EXPECT_EQ(*stored, expected[k]);
        break;
      }
      default: {
        const auto out = m.extract(k);
        const auto it = expected.find(k);
        ASSERT_EQ(out.has_value(), it != expected.end());
        if (out) {
          EXPECT_EQ(*out, it->second);
          expected.erase(it);
        }
      }
    }
    ASSERT_EQ(m.size(), expected.size());
    if (step % 97 == 0) {
      ASSERT_EQ(contents(m), expected) << "after step " << step;
    }
  }
  ASSERT_EQ(contents(m), expected);
  for (std::uint32_t k = 0; k < 300; ++k) {
    EXPECT_EQ(m.contains(k), expected.contains(k));
  }
}

TEST(PagedMap, AgreesWithAnOrderedMapUnderRandomChurn) { agrees_with_an_ordered_map_under_random_churn<Map>(); }

TEST(PagedMap, AgreesWithAnOrderedMapWhenKeysCollide) {
  agrees_with_an_ordered_map_under_random_churn<CollidingMap>();
}

// A moved-from map is empty and usable; the map moved into keeps every entry.
TEST(PagedMap, AMovedFromMapIsEmpty) {
  Map from;
  for (std::uint32_t k = 0; k < 100; ++k) from.insert_or_assign(k, std::to_string(k));
  Map to = std::move(from);
  EXPECT_TRUE(from.empty());  // NOLINT(bugprone-use-after-move): the state after a move is the point
  EXPECT_EQ(from.find(5), nullptr);
  EXPECT_EQ(from.begin(), from.end());
  from.insert_or_assign(5, "five");
  EXPECT_EQ(*from.find(5), "five");
  EXPECT_EQ(to.size(), 100U);
  for (std::uint32_t k = 0; k < 100; ++k) EXPECT_EQ(*to.find(k), std::to_string(k));
}

TEST(PagedMap, EmptiesAndRefillsAcrossPageBoundaries) {
  Map m;
  for (std::uint32_t k = 0; k < 200; ++k) m.insert_or_assign(k, std::to_string(k));
  // Back and forth across the boundary at 128 entries: values stay where they belong.
  for (int round = 0; round < 50; ++round) {
    m.insert_or_assign(1000, "extra");
    ASSERT_TRUE(m.extract(1000).has_value());
    ASSERT_TRUE(m.extract(static_cast<std::uint32_t>(199 - round)).has_value());
  }
  EXPECT_EQ(m.size(), 150U);
  for (std::uint32_t k = 0; k < 200; ++k) m.extract(k);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.begin(), m.end());
  m.insert_or_assign(7, "again");
  EXPECT_EQ(*m.find(7), "again");
}

// A copy's pages are only as large as their contents; inserting into the copy must neither
// disturb the original nor lose the copy's entries.
TEST(PagedMap, CopiesAreIndependentAndKeepGrowing) {
  Map original;
  for (std::uint32_t k = 0; k < 70; ++k) original.insert_or_assign(k, std::to_string(k));
  Map copy = original;
  for (std::uint32_t k = 70; k < 140; ++k) copy.insert_or_assign(k, std::to_string(k));
  copy.insert_or_assign(3, "changed");
  EXPECT_EQ(original.size(), 70U);
  EXPECT_EQ(*original.find(3), "3");
  EXPECT_EQ(copy.size(), 140U);
  for (std::uint32_t k = 0; k < 140; ++k) {
    ASSERT_NE(copy.find(k), nullptr) << k;
    EXPECT_EQ(*copy.find(k), k == 3 ? "changed" : std::to_string(k));
  }
}

// A value that fails to build leaves the map as it was: no index entry without its value.
TEST(PagedMap, AValueThatFailsToBuildLeavesNothingBehind) {
  Map m;
  for (std::uint32_t k = 0; k < 64; ++k) m.insert_or_assign(k, std::to_string(k));  // one full page
  const auto before = contents(m);
  const auto refuse = []() -> std::string { throw std::runtime_error("refused"); };
  EXPECT_THROW(m.find_or_emplace_with(64, refuse), std::runtime_error);
  const auto [found, inserted] = m.find_or_emplace_with(3, refuse);  // stored: nothing to build
  EXPECT_FALSE(inserted);
  EXPECT_EQ(*found, "3");
  EXPECT_EQ(m.size(), 64U);
  EXPECT_FALSE(m.contains(64));
  EXPECT_EQ(m.find(64), nullptr);
  EXPECT_EQ(contents(m), before);
  m.insert_or_assign(64, "64");
  EXPECT_EQ(*m.find(64), "64");
  EXPECT_EQ(m.size(), 65U);
}

}  // namespace
}  // namespace sorrelwick::common
