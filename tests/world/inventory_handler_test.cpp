// SPDX-License-Identifier: MIT
#include "sorrelwick/world/handlers/routing.hpp"

#include <string>

#include <gtest/gtest.h>

#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::handlers::inventory {
namespace {

namespace ge = protocol::game_events;
using common::Guid;

// Sends inventory game events through handle_message into a small synthetic world and checks
// whether each one reports Applied. Every row of the table gets a fresh world with one stored
// item, so an event for an unknown guid can be shown to leave no trace: no world events, no change
// to the item and no new entity. The last test gives a vendor an item with the stored item's guid
// and checks which of the two receives an identify response.
const Guid kPlayer{0x50000001};
const Guid kItem{0x80000001};
// Never added to a world, so a lookup of this guid misses.
const Guid kGhost{0x80000002};

state::WorldState world_with_item() {
  auto world = state::WorldState::synthetic();
  world.seed_local_player_entity(kPlayer, "Self", common::WorldPosition{0x01020001, {10, 20, 0}, {}});
  world.add_entity(entity::Entity::new_(kItem, "Item", common::WorldPosition{}));
  return world;
}

// Routed as the player's game event; true when applied.
bool handle(state::WorldState& world, protocol::GameEventMessage::Kind kind, events::WorldEvents& events) {
  const protocol::GameEventMessage event{protocol::GameEventHeader{kPlayer}, std::move(kind)};
  return handle_message(world, protocol::game_messages::GameEvent{event}, events) == MessageOutcome::Applied;
}

// Sets only the guid and the success flag. A test that needs appraisal content fills in the flags
// and fields on the returned event.
ge::IdentifyObjectResponse identify(Guid guid, bool success) {
  protocol::IdentifyObjectResponseEventData data;
  data.guid = guid;
  data.success = success;
  return ge::IdentifyObjectResponse{data};
}

struct ResultCase {
  const char* name;
  protocol::GameEventMessage::Kind event;
  bool consumed;
};

// Whether each kind is consumed: always for container contents and closing, otherwise only when
// the object is stored (and, for identify, when the response succeeded).
TEST(InventoryHandler, ConsumesWhatItCanApply) {
  const ResultCase cases[] = {
      {"contents of an unknown container", ge::ViewContents{kGhost, {{kGhost, 0}}}, true},
      {"closing an unknown container", ge::CloseGroundContainer{kGhost}, true},
      {"put a stored item in a container", ge::InventoryPutObjInContainer{kItem, kPlayer, 0, 0}, true},
      {"put an unknown item in a container", ge::InventoryPutObjInContainer{kGhost, kPlayer, 0, 0}, false},
      {"drop a stored item", ge::InventoryPutObjectIn3D{kItem}, true},
      {"drop an unknown item", ge::InventoryPutObjectIn3D{kGhost}, false},
      {"wield a stored item", ge::WieldObject{kItem, 1}, true},
      {"wield an unknown item", ge::WieldObject{kGhost, 1}, false},
      {"identify a stored item", identify(kItem, true), true},
      {"failed identify of a stored item", identify(kItem, false), false},
      {"identify an unknown item without a vendor", identify(kGhost, true), false},
      {"book of a stored item", ge::BookDataResponse{{kItem, {}, {}, {}, {}, {}, {}, {}}}, true},
      {"book of an unknown item", ge::BookDataResponse{{kGhost, {}, {}, {}, {}, {}, {}, {}}}, false},
      {"page of a stored item", ge::BookPageDataResponse{{kItem, 0, {}}}, true},
      {"page of an unknown item", ge::BookPageDataResponse{{kGhost, 0, {}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row because a consumed event may change the item, and that change would
    // leak into the next row's comparison.
    auto world = world_with_item();
    // A copy, not a reference: otherwise the check after a declined event would compare the entity
    // with itself.
    const entity::Entity before = *world.entities().get(kItem);
    events::WorldEvents events;

    EXPECT_EQ(handle(world, c.event, events), c.consumed);

    if (!c.consumed) {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(*world.entities().get(kItem), before);
      EXPECT_FALSE(world.entities().contains(kGhost));
    } else {
      EXPECT_FALSE(events.empty());
    }
  }
}

// A vendor item only answers for guids the world does not store: a stored object takes the
// response even when the vendor sells an item of the same guid.
TEST(InventoryHandler, StoredObjectsTakeIdentifyBeforeVendorItems) {
  auto world = world_with_item();
  events::WorldEvents events;
  protocol::ApproachVendorEventData approach;
  approach.items.push_back(protocol::VendorItemRecord{kItem, 0, {}, 1});
  world.set_vendor_state(approach, events);
  // Setting the vendor state writes to the same event list, so it is emptied to let the size check
  // below count only what the identify response emits.
  events.clear();

  auto response = identify(kItem, true);
  response.data.flags = protocol::identify_flags::SPELL_IDS;
  // The value 9 marks where the response went: it must turn up in the stored entity's appraisal
  // and be missing from the vendor item's.
  response.data.spell_ids = {9};
  ASSERT_TRUE(handle(world, response, events));

  ASSERT_EQ(events.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<events::EntityIdentified>(events[0]));
  EXPECT_EQ(world.entities().get(kItem)->appraisal->spell_ids, std::vector<std::uint32_t>{9});
  EXPECT_TRUE(world.vendor()->items[0].appraisal.spell_ids.empty());
}

}  // namespace
}  // namespace sorrelwick::world::handlers::inventory
