// SPDX-License-Identifier: MIT
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::state {
namespace {

using common::Guid;

constexpr Guid kPlayer{0x50000001};
constexpr Guid kPartner{0x50000002};
constexpr Guid kLoose{0x80000001};  // stored, off-world, held by nothing
constexpr Guid kPacked{0x80000002};  // in the player's pack

// Each test starts at clock 100.0 with the local player seeded and two stored items. kLoose has
// neither position nor container, so nothing but a trade mark retains it, while kPacked is held
// through its Container property and the inventory. Tests drive the trade operations and read the
// result from lifecycle marks and appended events.
class Trade : public ::testing::Test {
 protected:
  Trade() {
    host.set_clock(100.0);
    world.seed_local_player_entity(kPlayer, "Self", common::WorldPosition{0xA9B40019, {1, 1, 0}, {}});
    world.add_entity(entity::Entity::new_(kLoose, "Loose", {}));
    auto packed = entity::Entity::new_(kPacked, "Packed", {});
    packed.properties.instance_ids().insert_or_assign(common::PropertyInstanceId::Container, kPlayer);
    world.add_entity(std::move(packed));
    world.add_to_player_inventory(kPacked);
  }

  // False both when the guid has no lifecycle record and when its record lacks the mark; a test
  // that must tell these apart queries the record itself.
  [[nodiscard]] bool marked(Guid guid) const {
    const auto state = world.entity_lifecycle_state(guid);
    return state && state->trade_preview;
  }

  // Null means the event reported that no trade is open. A bad index or another kind of event
  // throws. The pointer is borrowed from the event's payload, so use it before clearing `events`.
  [[nodiscard]] const TradeState* reported(std::size_t index) const {
    return std::get<events::TradeStateUpdated>(events.at(index)).trade.get();
  }

  // The trade operations are the state's own; the clock is the host's.
  World host = World::synthetic();
  // Bound to `host`, so it must be declared after it: members are initialized in declaration
  // order.
  WorldState& world = host.state();
  events::WorldEvents events;
};

TEST_F(Trade, ItemGuidsAreSortedAndUnique) {
  EXPECT_TRUE(world.current_trade_item_guids().empty());
  // Writes both sides directly so that guid 1 can sit on each: {3, 1} and {1, 2} must merge to {1,
  // 2, 3}.
  world.edit_unchecked([](auto& parts) {
    parts.trade = TradeState{{{Guid{3}, Guid{1}}, kPlayer, false}, {{Guid{1}, Guid{2}}, kPartner, false}, kPartner,
                             kPartner};
  });
  EXPECT_EQ(world.current_trade_item_guids(), (std::vector<Guid>{Guid{1}, Guid{2}, Guid{3}}));
}

TEST_F(Trade, AddMarksOnlyWhatNothingElseRetains) {
  world.register_trade(kPartner, kPlayer, events);
  // Side 2 is the partner's list, side 1 the player's own.
  world.add_trade_item(2, kLoose, events);
  world.add_trade_item(1, kPacked, events);
  world.add_trade_item(2, Guid{0x80000099}, events);  // not described yet

  EXPECT_TRUE(marked(kLoose));
  EXPECT_FALSE(marked(kPacked));
  EXPECT_TRUE(marked(Guid{0x80000099}));
  // Listed twice: still marked (the mark itself does not count as other retention).
  world.add_trade_item(2, kLoose, events);
  EXPECT_TRUE(marked(kLoose));
  // A side's list keeps arrival order and repeats, unlike current_trade_item_guids.
  EXPECT_EQ(world.trade()->partner_side.items, (std::vector<Guid>{kLoose, Guid{0x80000099}, kLoose}));
}

TEST_F(Trade, AddWithoutATradeMarksButReportsNothing) {
  world.add_trade_item(2, kLoose, events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(marked(kLoose));
  EXPECT_FALSE(world.trade().has_value());
}

TEST_F(Trade, ReplacingAnOpenTradeReleasesItsPreviews) {
  world.register_trade(kPartner, kPlayer, events);
  world.add_trade_item(2, kLoose, events);
  events.clear();

  // The first guid is the initiator. Here that is the local player, so the partner is the second
  // guid.
  world.register_trade(kPlayer, Guid{0x50000003}, events);

  ASSERT_EQ(events.size(), 1U);
  ASSERT_NE(reported(0), nullptr);
  EXPECT_EQ(reported(0)->partner_guid, Guid{0x50000003});
  EXPECT_EQ(reported(0)->initiator_guid, kPlayer);
  EXPECT_FALSE(marked(kLoose));
  // The clock still reads 100.0: once its mark is released, the item is due on the very next tick.
  const auto swept = world.tick();
  EXPECT_FALSE(world.entities().contains(kLoose));
  EXPECT_EQ(swept.back(), (events::WorldEvent{events::EntityDespawned{kLoose}}));
}

TEST_F(Trade, AcceptanceFollowsTheGuid) {
  world.register_trade(kPartner, kPlayer, events);
  world.accept_trade(kPartner, events);
  EXPECT_FALSE(world.trade()->self_side.accepted);
  EXPECT_TRUE(world.trade()->partner_side.accepted);
  world.accept_trade(kPlayer, events);
  EXPECT_TRUE(world.trade()->self_side.accepted);
  world.clear_trade_acceptance(events);
  EXPECT_FALSE(world.trade()->self_side.accepted || world.trade()->partner_side.accepted);
  // One event each for registering, the two acceptances and the clearing.
  EXPECT_EQ(events.size(), 4U);
}

TEST_F(Trade, ResetAndCloseReleaseEveryItem) {
  world.register_trade(kPartner, kPlayer, events);
  world.add_trade_item(2, kLoose, events);
  world.add_trade_item(1, kPacked, events);
  world.add_trade_item(2, Guid{0x80000099}, events);
  events.clear();

  // Completion empties both sides but leaves the trade open, hence the non-null report below.
  world.handle_trade_complete(events);
  ASSERT_EQ(events.size(), 1U);
  ASSERT_NE(reported(0), nullptr);
  EXPECT_TRUE(reported(0)->self_side.items.empty() && reported(0)->partner_side.items.empty());
  EXPECT_FALSE(marked(kLoose));
  // The undescribed item's record carried only the mark: it is gone, not left behind empty.
  EXPECT_FALSE(world.entity_lifecycle_state(Guid{0x80000099}).has_value());
  // Losing the mark gives a stored, unheld item a prune deadline; its record stays to carry it.
  EXPECT_TRUE(world.entity_lifecycle_state(kLoose)->prune_deadline.has_value());
  EXPECT_FALSE(world.entity_lifecycle_state(kPacked).has_value());

  world.close_trade(events);
  world.close_trade(events);  // again, without a trade
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(reported(1), nullptr);
  EXPECT_EQ(reported(2), nullptr);
}

}  // namespace
}  // namespace sorrelwick::world::state
