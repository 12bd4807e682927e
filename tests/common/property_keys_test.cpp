// SPDX-License-Identifier: MIT
#include "sorrelwick/common/property_keys.hpp"

#include <cstdint>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

// The generated name tables and the hand-written id sets must describe the same members.
template <typename K>
std::size_t check_names_match_members() {
  std::size_t members = 0;
  // The scan has to reach past the highest id in use, since a member above 10000 would be missing
  // from the returned count.
  for (std::uint32_t id = 0; id <= 10000; ++id) {
    const bool named = name_of(static_cast<K>(id)).has_value();
    // A non-fatal check lists every mismatching id in one run. The fatal ASSERT form would not
    // compile here, as it needs a function returning void.
    EXPECT_EQ(named, is_member<K>(id)) << "id " << id;
    members += named ? 1 : 0;
  }
  return members;
}

TEST(PropertyKeys, EveryNamedIntAndFloatIsAMemberAndViceVersa) {
  // The loop proves that names and membership agree, and the returned count ties both to the
  // constant. The literal on the next line then pins the constant itself, so adding or removing a
  // member means updating 403 as well.
  EXPECT_EQ(check_names_match_members<PropertyInt>(), kPropertyIntCount);
  EXPECT_EQ(kPropertyIntCount, 403u);
  EXPECT_EQ(check_names_match_members<PropertyFloat>(), kPropertyFloatCount);
  EXPECT_EQ(kPropertyFloatCount, 182u);
}

TEST(PropertyKeys, IdSetsHaveExactlyTheListedBounds) {
  struct Case {
    const char* kind;
    // Each is_member instantiation takes the raw number, so they share one pointer type and a
    // single table can cover all the key kinds.
    bool (*member)(std::uint32_t);
    std::uint32_t id;
    bool expected;
  };
  // Many rows sit on either side of an edge: Int64 accepts 8 but not 9, and Float accepts 8004 but
  // neither 8003 nor 8005. The sets have gaps, so a simple upper limit would not do: DataId
  // refuses 62 and 8018 yet accepts 8030.
  const Case cases[] = {
      {"Int", is_member<PropertyInt>, 0, false},          {"Int", is_member<PropertyInt>, 1, true},
      {"Int", is_member<PropertyInt>, 8006, false},       {"Int", is_member<PropertyInt>, 8043, true},
      {"Int", is_member<PropertyInt>, 8044, false},       {"Int", is_member<PropertyInt>, 9007, false},
      {"Int", is_member<PropertyInt>, 9016, false},       {"Int64", is_member<PropertyInt64>, 0, false},
      {"Int64", is_member<PropertyInt64>, 8, true},       {"Int64", is_member<PropertyInt64>, 9, false},
      {"Bool", is_member<PropertyBool>, 130, true},       {"Bool", is_member<PropertyBool>, 9000, false},
      {"Bool", is_member<PropertyBool>, 9011, false},     {"Float", is_member<PropertyFloat>, 8003, false},
      {"Float", is_member<PropertyFloat>, 8004, true},    {"Float", is_member<PropertyFloat>, 8005, false},
      {"Float", is_member<PropertyFloat>, 8019, false},   {"String", is_member<PropertyString>, 52, true},
      {"String", is_member<PropertyString>, 53, false},   {"String", is_member<PropertyString>, 8031, true},
      {"String", is_member<PropertyString>, 8033, false}, {"String", is_member<PropertyString>, 9008, false},
      {"DataId", is_member<PropertyDataId>, 61, true},    {"DataId", is_member<PropertyDataId>, 62, false},
      {"DataId", is_member<PropertyDataId>, 8004, false}, {"DataId", is_member<PropertyDataId>, 8018, false},
      {"DataId", is_member<PropertyDataId>, 8030, true},  {"DataId", is_member<PropertyDataId>, 8044, true},
      {"DataId", is_member<PropertyDataId>, 8045, false}, {"InstanceId", is_member<PropertyInstanceId>, 45, true},
      {"InstanceId", is_member<PropertyInstanceId>, 46, false},
      {"InstanceId", is_member<PropertyInstanceId>, 8000, true},
      {"InstanceId", is_member<PropertyInstanceId>, 8008, true},
      {"InstanceId", is_member<PropertyInstanceId>, 8009, false},
  };
  for (const auto& c : cases) {
    // The kind is printed because a function pointer in the failure output would not tell which
    // key type was tested.
    EXPECT_EQ(c.member(c.id), c.expected) << c.kind << " " << c.id;
  }
  // from_repr is the checked way from number to key: it returns an optional, which is empty for an
  // id outside the set, such as 0 for strings.
  EXPECT_EQ(from_repr<PropertyInstanceId>(2), PropertyInstanceId::Container);
  EXPECT_FALSE(from_repr<PropertyString>(0).has_value());
}

TEST(PropertyKeys, NonMemberValuesPrintTheirNumber) {
  // The cast makes a key that has no name, so formatting falls back to the type name with the
  // number in brackets.
  EXPECT_EQ(fmt::format("{}", static_cast<PropertyInt>(391)), "PropertyInt(391)");
  EXPECT_EQ(fmt::format("{}", PropertyInt::PhysicsState), "PhysicsState");
  EXPECT_EQ(to_repr(PropertyInt::ItemUseable), 16u);
}

}  // namespace
}  // namespace sorrelwick::common
