// SPDX-License-Identifier: MIT
// The vocabularies' names as hosts read them: the item-type bit set's text form, the vitals'
// names, and the names of the key kinds the system otherwise refers to by number.

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sorrelwick/common/item_type.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/stats.hpp"

namespace sorrelwick::common {
namespace {

TEST(Vocabulary, ItemTypeTextNamesTheBitsTheWorldTests) {
  const struct {
    std::uint32_t bits;
    const char* text;
  } cases[] = {
      {0x00000010, "CREATURE"},
      {0x01000010, "CREATURE | UNRESOLVED"},
      {0x40000000, "SALVAGE"},
      {0x00008101, "WEAPON"},
      {0x00000100, "0x100"},  // one weapon bit alone: the mask names all three together
      {0x00008111, "CREATURE | WEAPON"},
      {0x00000002, "0x2"},
      {0x00000000, "0x0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::format("{}", ItemType::from_bits_retain(c.bits)), c.text) << c.bits;
  }
  EXPECT_TRUE(ItemType{0x8111}.contains(ItemType::WEAPON));
  EXPECT_TRUE(ItemType{0x100}.intersects(ItemType::WEAPON));
}

TEST(Vocabulary, VitalsHaveTheirNames) {
  EXPECT_EQ(name_of(VitalType::Health), "Health");
  EXPECT_EQ(name_of(VitalType::Stamina), "Stamina");
  EXPECT_EQ(name_of(VitalType::Mana), "Mana");
  EXPECT_EQ(name_of(static_cast<VitalType>(2)), std::nullopt);  // a server id, not a member
}

// The five kinds known mostly by number name just their named members, each a member.
template <typename K>
int named_members() {
  int named = 0;
  for (std::uint32_t id = 0; id <= 10000; ++id) {
    if (const auto name = name_of(static_cast<K>(id))) {
      EXPECT_TRUE(is_member<K>(id)) << *name;
      ++named;
    }
  }
  return named;
}

TEST(Vocabulary, KeysKnownByNumberNameOnlyTheirNamedMembers) {
  EXPECT_EQ(named_members<PropertyInt64>(), 0);
  EXPECT_EQ(named_members<PropertyBool>(), 1);
  EXPECT_EQ(named_members<PropertyString>(), 1);
  EXPECT_EQ(named_members<PropertyDataId>(), 0);
  EXPECT_EQ(named_members<PropertyInstanceId>(), 2);
  EXPECT_EQ(name_of(PropertyInstanceId::Container), "Container");
  EXPECT_EQ(name_of(PropertyBool::IgnoreCollisions), "IgnoreCollisions");
  EXPECT_EQ(name_of(PropertyString::Name), "Name");
}

}  // namespace
}  // namespace sorrelwick::common
