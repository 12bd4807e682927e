// SPDX-License-Identifier: MIT
#include "sorrelwick/world/events/world_event.hpp"

#include <gtest/gtest.h>

namespace sorrelwick::world::events {
namespace {

// Each share call makes its own payload, so equality has to look through the pointers. The payload
// is also a snapshot: changing `e` afterwards leaves `a` as it was, which is why the two then
// differ.
TEST(WorldEvent, SharedPayloadsCompareByValue) {
  auto e = entity::Entity::new_(common::Guid{7}, "Chest", {});
  const WorldEvent a = EntitySpawned{share(e)};
  const WorldEvent b = EntitySpawned{share(e)};
  EXPECT_EQ(a, b);
  e.set_health_fraction(0.5F);
  EXPECT_NE(a, (WorldEvent{EntitySpawned{share(e)}}));
  // The entity matches the one in `a`, so the event type alone makes these unequal.
  EXPECT_NE(a, (WorldEvent{EntityReplaced{share(entity::Entity::new_(common::Guid{7}, "Chest", {}))}}));

  // Optional payloads: null is absent, and two absent payloads are equal.
  EXPECT_EQ((EntityMotionUpdated{common::Guid{7}, nullptr}), (EntityMotionUpdated{common::Guid{7}, nullptr}));
  EXPECT_NE((EntityMotionUpdated{common::Guid{7}, nullptr}),
            (EntityMotionUpdated{common::Guid{7}, share(entity::EntityMotionSnapshot{})}));
}

// Copying an event copies the pointer, not the entity, so both copies see one object and the
// variant itself stays within its size budget.
TEST(WorldEvent, CopiesShareTheirLargePayload) {
  const WorldEvent original = EntitySpawned{share(entity::Entity::new_(common::Guid{7}, "Chest", {}))};
  const WorldEvent copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(std::get<EntitySpawned>(copy).entity.get(), std::get<EntitySpawned>(original).entity.get());
  EXPECT_EQ(kind_name(copy), "EntitySpawned");
  EXPECT_LE(sizeof(WorldEvent), kWorldEventSizeBudget);
}

TEST(WorldEvent, SpellNameIsFilledInPlace) {
  WorldEvents events;
  events.push_back(SpellLearned{share(std::vector<std::uint32_t>{1, 5}), nullptr, 5});
  // Must be a reference for the name to reach the stored event; growing `events` could invalidate
  // it.
  auto& learned = std::get<SpellLearned>(events.front());
  EXPECT_FALSE(learned.spell_name);
  learned.spell_name = share(std::string("Strength Other I"));
  EXPECT_EQ(*std::get<SpellLearned>(events.front()).spell_name, "Strength Other I");
}

}  // namespace
}  // namespace sorrelwick::world::events
