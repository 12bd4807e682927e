// SPDX-License-Identifier: MIT
// The world's own operations keep its parts in step: an object changed through `modify_entity`
// takes its scene entry, body and holder links along; `edit_unchecked` rebuilds them from
// whatever the caller wrote; the liveness and belongings operations leave no stale record.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world {
namespace {

using common::Guid;
using common::PropertyInstanceId;
using common::PropertyUpdate;
using common::WorldPosition;
using spatial::SpatialBodyId;
using state::WorldState;

// Each test starts from world_with, which holds a player and one object, changes the world through
// one of its operations, and then reads the derived records: the scene's cell index, the bodies,
// the holder index and the lifecycle records. Those records are what can fall out of step, so the
// checks look at them and not just at the entity that was written. The preconditions asserted
// beforehand show that a record was really absent or present before the change.
constexpr Guid kPlayer{0x50000001};
constexpr Guid kChest{0x80000001};
constexpr Guid kRock{0x80000002};
constexpr std::uint32_t kCell = 0xA9B40019;
// This differs from kCell in the top byte alone, 0xAA against 0xA9, which makes it the adjoining
// landblock.
constexpr std::uint32_t kNextLandblockCell = 0xAAB40019;

WorldPosition at(std::uint32_t cell, float x = 10.0F) { return {cell, {x, 20.0F, 94.0F}, {}}; }
// A default position counts as outside the world: an object there has no cell in the index and no
// body.
WorldPosition nowhere() { return WorldPosition{}; }

// The player stands in kCell even when the object is nowhere. guid must not be kPlayer, which is
// already taken.
WorldState world_with(Guid guid, const WorldPosition& where) {
  WorldState w = WorldState::synthetic();
  w.set_host_clock_secs(100.0);
  w.seed_local_player_entity(kPlayer, "Ann", at(kCell));
  w.add_entity(entity::Entity::new_(guid, "Rock", where));
  return w;
}

// The scene answers with a null pointer when the object has no body.
bool has_body(const WorldState& w, Guid guid) { return w.scene().body(SpatialBodyId::entity(guid)) != nullptr; }

TEST(ModifyEntity, APositionChangeTakesTheSceneEntryAndBodyAlong) {
  struct Case {
    std::string name;
    WorldPosition from;
    WorldPosition to;
    // Empty means that the index must have no entry for the rock, not even the cell it left.
    std::optional<std::uint32_t> indexed_cell;  // afterwards
    bool body;                                  // afterwards
  };
  const std::vector<Case> cases{
      {"into the world", nowhere(), at(kCell), kCell, true},
      {"to the next landblock", at(kCell), at(kNextLandblockCell), kNextLandblockCell, true},
      {"out of the world", at(kCell), nowhere(), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorldState w = world_with(kRock, c.from);
    EXPECT_TRUE(w.modify_entity(kRock, [&](entity::Entity& e) { e.position = c.to; }));
    EXPECT_EQ(w.entities().get(kRock)->position, c.to);
    EXPECT_EQ(w.scene().indexed_entity_cell(kRock), c.indexed_cell);
    EXPECT_EQ(has_body(w, kRock), c.body);
    // The neighbourhood asked for is that of the destination. In the last case this is the default
    // position's own landblock_id, and the rock must not be listed there either.
    const bool listed = w.scene().get_nearby_entities(c.to.landblock_id).contains(kRock);
    EXPECT_EQ(listed, c.body) << "the landblock's neighbourhood lists exactly the in-world object";
  }
}

TEST(ModifyEntity, AHolderLinkWrittenInsideIsSeenByTheHolderIndex) {
  WorldState w = world_with(kRock, at(kCell));
  w.add_entity(entity::Entity::new_(kChest, "Chest", at(kCell, 12.0F)));
  // The index must start out empty, or the check after the change could pass on an older link.
  ASSERT_TRUE(w.entities().dependents_of(kChest).empty());

  EXPECT_TRUE(w.modify_entity(kRock, [](entity::Entity& e) {
    // The callback writes only the property and never touches the index, so modify_entity has to
    // refresh it once the callback returns.
    e.properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, kChest});
  }));
  EXPECT_EQ(w.entities().dependents_of(kChest), std::vector<Guid>{kRock});
  // Removing the chest detaches the rock through that index.
  (void)w.remove_entity(kChest);
  EXPECT_EQ(common::get_instance_prop(*w.entities().get(kRock), PropertyInstanceId::Container), std::nullopt);
}

TEST(ModifyEntity, NothingStoredMeansNothingRuns) {
  WorldState w = world_with(kRock, at(kCell));
  bool ran = false;
  // world_with stored the player and the rock but no chest, so there is no entity to hand to the
  // callback.
  EXPECT_FALSE(w.modify_entity(kChest, [&](entity::Entity&) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(w.apply_entity_property_update(kChest, PropertyUpdate::InstanceId{PropertyInstanceId::Container, kRock}));
  EXPECT_FALSE(w.set_entity_physics_parent(kChest, kRock));
  // The three refused calls must not have created the chest as a side effect either.
  EXPECT_FALSE(w.entities().contains(kChest));
}

TEST(EditUnchecked, OnReturnTheStoreFollowsWhatWasWritten) {
  WorldState w = world_with(kRock, at(kCell));
  w.add_entity(entity::Entity::new_(kChest, "Chest", at(kCell, 12.0F)));
  ASSERT_TRUE(has_body(w, kRock));

  const int answer = w.edit_unchecked([](WorldState::Parts& parts) {
    // Behind the index's back: a container link, and a move out of the world, of the rock; a
    // move of the chest to the next landblock.
    entity::Entity* rock = parts.entities.get_mut_motion(kRock);
    // The pointers from get_mut_motion are used only inside the callback, before the derived
    // records are rebuilt.
    rock->properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, kChest});
    rock->position = nowhere();
    parts.entities.get_mut_motion(kChest)->position = at(kNextLandblockCell);
    return 42;
  });
  EXPECT_EQ(answer, 42) << "the callback's result is handed back";
  EXPECT_EQ(w.entities().dependents_of(kChest), std::vector<Guid>{kRock});
  EXPECT_FALSE(has_body(w, kRock)) << "an off-world object keeps no body";
  EXPECT_EQ(w.scene().indexed_entity_cell(kChest), kNextLandblockCell);
  EXPECT_TRUE(w.scene().get_nearby_entities(kNextLandblockCell).contains(kChest));
  // 0xA8 is two away from the chest's new 0xAA but next to its old 0xA9, so an entry left behind
  // at the old place would show up here.
  EXPECT_FALSE(w.scene().get_nearby_entities(0xA8B40019).contains(kChest)) << "nor two landblocks away";
}

TEST(LivenessMarks, AContainerPreviewComesAndGoesWithoutLeavingARecord) {
  WorldState w = world_with(kRock, nowhere());
  ASSERT_FALSE(w.entity_lifecycle_state(kRock));

  w.set_container_preview(kRock, true);
  ASSERT_TRUE(w.entity_lifecycle_state(kRock));
  EXPECT_TRUE(w.entity_lifecycle_state(kRock)->container_preview);

  w.set_container_preview(kRock, false);
  // Clearing the mark must drop the whole record, since an empty one would still be found by the
  // lookup.
  EXPECT_FALSE(w.entity_lifecycle_state(kRock)) << "nothing else on record: the record goes";

  // With something else on record the record stays, the mark alone goes.
  w.request_explicit_delete(kRock);
  // The delete request is already on record, so this mark joins that record and clearing it must
  // leave the request untouched.
  w.set_container_preview(kRock, true);
  w.set_container_preview(kRock, false);
  ASSERT_TRUE(w.entity_lifecycle_state(kRock));
  EXPECT_FALSE(w.entity_lifecycle_state(kRock)->container_preview);
  EXPECT_TRUE(w.entity_lifecycle_state(kRock)->explicit_delete_requested);
  EXPECT_FALSE(w.is_entity_client_visible(kRock));
}

TEST(PlayerBelongings, RemovingAnItemStrikesItFromInventoryAndEquipment) {
  WorldState w = world_with(kRock, nowhere());
  // Equipping also puts the rock into the inventory, so a single call sets up both entries that
  // the removal has to strike.
  w.equip_for_player(kRock, 0x100000);
  EXPECT_TRUE(w.player().inventory.contains(kRock));
  EXPECT_EQ(w.player().equipped.at(kRock), 0x100000);

  w.remove_from_player_inventory(kRock);
  EXPECT_FALSE(w.player().inventory.contains(kRock));
  EXPECT_FALSE(w.player().equipped.contains(kRock));
}

}  // namespace
}  // namespace sorrelwick::world
