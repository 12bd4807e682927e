// SPDX-License-Identifier: MIT
#include "sorrelwick/world/entity/entity.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace sorrelwick::world::entity {
namespace {

using common::Guid;
using common::Vector3;

Entity fresh() { return Entity::new_(Guid{0x80000001}, "Rock", {}); }

// The values that may be absent share one presence mask: each reads back as set, a value equal
// to zero is present (not taken for absent), and one made absent again compares as if it had
// never been set, whatever it held, while the others keep theirs.
TEST(Entity, AbsentValuesAreKeptApartFromZeroAndFromEachOther) {
  struct Case {
    std::string name;
    std::function<void(Entity&)> set_zero;
    std::function<void(Entity&)> set_other;
    std::function<void(Entity&)> clear;
    std::function<bool(const Entity&)> present;
    std::function<bool(const Entity&)> holds_other;
  };
  const Case cases[] = {
      {"physics parent", [](Entity& e) { e.set_physics_parent(Guid::null()); },
       [](Entity& e) { e.set_physics_parent(Guid{0x50000001}); }, [](Entity& e) { e.set_physics_parent(std::nullopt); },
       [](const Entity& e) { return e.physics_parent().has_value(); },
       [](const Entity& e) { return e.physics_parent() == Guid{0x50000001}; }},
      {"health fraction", [](Entity& e) { e.set_health_fraction(0.0F); }, [](Entity& e) { e.set_health_fraction(0.5F); },
       [](Entity& e) { e.set_health_fraction(std::nullopt); },
       [](const Entity& e) { return e.health_fraction().has_value(); },
       [](const Entity& e) { return e.health_fraction() == 0.5F; }},
      {"header c", [](Entity& e) { e.set_header_c(0U); }, [](Entity& e) { e.set_header_c(7U); },
       [](Entity& e) { e.set_header_c(std::nullopt); }, [](const Entity& e) { return e.header_c().has_value(); },
       [](const Entity& e) { return e.header_c() == 7U; }},
      {"header d", [](Entity& e) { e.set_header_d(0U); }, [](Entity& e) { e.set_header_d(9U); },
       [](Entity& e) { e.set_header_d(std::nullopt); }, [](const Entity& e) { return e.header_d().has_value(); },
       [](const Entity& e) { return e.header_d() == 9U; }},
      {"header flag", [](Entity& e) { e.set_header_flag(false); }, [](Entity& e) { e.set_header_flag(true); },
       [](Entity& e) { e.set_header_flag(std::nullopt); }, [](const Entity& e) { return e.header_flag().has_value(); },
       [](const Entity& e) { return e.header_flag() == true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entity e = fresh();
    EXPECT_FALSE(c.present(e));
    c.set_zero(e);
    EXPECT_TRUE(c.present(e)) << "zero is a value";
    EXPECT_NE(e, fresh());
    c.set_other(e);
    EXPECT_TRUE(c.holds_other(e));
    // Every other value set too: clearing this one leaves them.
    for (const Case& other : cases) {
      if (&other != &c) {
        other.set_other(e);
      }
    }
    c.clear(e);
    EXPECT_FALSE(c.present(e));
    for (const Case& other : cases) {
      if (&other != &c) {
        EXPECT_TRUE(other.holds_other(e)) << other.name << " kept";
      }
    }
    for (const Case& other : cases) {
      if (&other != &c) {
        other.clear(e);
      }
    }
    EXPECT_EQ(e, fresh()) << "all absent again: equal to an entity that never had them";
  }
}

// The vectors read as zero until written; they compare by value (zero written back equals never
// written), and copies do not share them.
TEST(Entity, VectorsReadZeroUntilWrittenAndCopyByValue) {
  Entity e = fresh();
  EXPECT_EQ(e.velocity(), Vector3{});
  EXPECT_EQ(e.acceleration(), Vector3{});
  EXPECT_EQ(e.omega(), Vector3{});
  e.set_velocity({1, 2, 3});
  e.set_omega({0, 0, 1});
  EXPECT_EQ(e.velocity(), (Vector3{1, 2, 3}));
  EXPECT_EQ(e.acceleration(), Vector3{}) << "the others stay zero";
  EXPECT_EQ(e.omega(), (Vector3{0, 0, 1}));
  EXPECT_NE(e, fresh());

  Entity copy = e;
  copy.set_velocity({4, 5, 6});
  EXPECT_EQ(e.velocity(), (Vector3{1, 2, 3})) << "the copy has its own";
  EXPECT_EQ(copy.omega(), (Vector3{0, 0, 1}));

  e.set_velocity({});
  e.set_omega({});
  EXPECT_EQ(e, fresh()) << "zero again: equal to never moved";
}

}  // namespace
}  // namespace sorrelwick::world::entity
