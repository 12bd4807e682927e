// SPDX-License-Identifier: MIT
#include "handlers/properties.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::properties {
namespace {

using common::Guid;
namespace msg = protocol::game_messages;

TEST(PropertyHandler, CombatModeNormalisation) {
  // Only 0, 1, 2, 4 and 8 come back unchanged. The other inputs here fall back to 1, including
  // two-bit mixes such as 3 and 12, and -1, which must not wrap to 0xFFFFFFFF.
  const std::pair<std::int32_t, std::uint32_t> cases[] = {
      {0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 4}, {5, 1}, {6, 1}, {7, 1}, {8, 8}, {9, 1}, {12, 1}, {16, 1}, {-1, 1},
      {std::numeric_limits<std::int32_t>::min(), 1},
  };
  for (const auto& [raw, mode] : cases) {
    EXPECT_EQ(normalize_combat_mode(raw), mode) << raw;
  }
}

TEST(PropertyHandler, StackSizeOfAnObjectNobodyHoldsIsDeclined) {
  auto world = state::WorldState::synthetic();
  events::WorldEvents events;
  // The test seeds no object 5, so the handler must return false and leave the event list empty.
  EXPECT_FALSE(on_set_stack_size(world, msg::SetStackSize{Guid{5}, 1, 1}, events));
  EXPECT_TRUE(events.empty());
}

TEST(PropertyHandler, UnknownTargetResolvesWithoutStoring) {
  auto world = state::WorldState::synthetic();
  // Seeded first because the null guid below resolves to the local player, whose Level then reads
  // 3.
  world.seed_local_player_entity(Guid{0x50000001}, "Self", {});
  EXPECT_EQ(apply_property_update_to_target(world, Guid::null(),
                                            common::PropertyUpdate::Int{common::PropertyInt::Level, 3}),
            Guid{0x50000001});
  EXPECT_EQ(world.player_int_property(common::PropertyInt::Level), std::optional<std::int32_t>(3));
  // An unknown guid is returned as given, so the result alone does not show that anything was
  // stored; the next check confirms no entity was created.
  EXPECT_EQ(apply_property_update_to_target(world, Guid{9}, common::PropertyUpdate::Int{common::PropertyInt::Level, 3}),
            Guid{9});
  EXPECT_FALSE(world.entities().contains(Guid{9}));
}

}  // namespace
}  // namespace sorrelwick::world::handlers::properties
