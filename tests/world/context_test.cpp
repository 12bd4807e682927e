// SPDX-License-Identifier: MIT
// The context queries over a world representation other than the world state: a small test
// double that models `WorldContext` with plain vectors. The behaviours themselves are shown over
// the world state by the context scenarios; these tests show that the queries need nothing but
// the accessors, and cover the helpers the scenarios do not reach.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/world/context/world_context.hpp"
#include "sorrelwick/world/entity/entity.hpp"

namespace {

using sorrelwick::common::AttributeType;
using sorrelwick::common::Guid;
using sorrelwick::common::PropertyInstanceId;
using sorrelwick::common::PropertyInt;
using sorrelwick::common::PropertyString;
using sorrelwick::common::SkillType;
using sorrelwick::common::WorldPosition;
using sorrelwick::world::entity::Entity;
namespace context = sorrelwick::world::context;

/// A world reduced to lists: no hash maps, no scene, no player state.
struct ListContext {
  // Empty stands for a world with no player; the queries must then answer without one, as
  // WithoutAPlayerTheBurdenIsUnknown checks.
  std::optional<Guid> player;
  // Held by value in insertion order, so growth of this vector moves the entities and makes
  // earlier pointers and references into it stale.
  std::vector<Entity> objects;
  // Flat list of what is carried at any depth: an item inside a pack is listed here beside the
  // pack, and only its Container property tells where it lies.
  std::vector<Guid> carried;
  std::vector<Guid> worn;
  std::vector<Guid> open;
  std::map<AttributeType, std::uint32_t> attributes;
  std::map<SkillType, std::uint32_t> skills;
  std::map<PropertyInt, std::int32_t> player_ints;

  [[nodiscard]] std::optional<Guid> player_guid() const { return player; }
  // Linear search that gives the first match, or null for an unknown guid. The pointer lasts only
  // until the next add().
  [[nodiscard]] const Entity* entity(Guid guid) const {
    const auto it = std::find_if(objects.begin(), objects.end(), [&](const Entity& e) { return e.guid == guid; });
    return it == objects.end() ? nullptr : &*it;
  }
  [[nodiscard]] const std::vector<Entity>& entities() const { return objects; }
  [[nodiscard]] const std::vector<Guid>& inventory() const { return carried; }
  [[nodiscard]] bool in_inventory(Guid guid) const { return std::find(carried.begin(), carried.end(), guid) != carried.end(); }
  [[nodiscard]] const std::vector<Guid>& equipped() const { return worn; }
  [[nodiscard]] bool is_equipped(Guid guid) const { return std::find(worn.begin(), worn.end(), guid) != worn.end(); }
  [[nodiscard]] bool is_open_container(Guid guid) const { return std::find(open.begin(), open.end(), guid) != open.end(); }
  [[nodiscard]] std::optional<std::uint32_t> player_attribute(AttributeType a) const { return lookup(attributes, a); }
  [[nodiscard]] std::optional<std::uint32_t> player_skill(SkillType s) const { return lookup(skills, s); }
  [[nodiscard]] std::optional<std::int32_t> player_int_property(PropertyInt key) const { return lookup(player_ints, key); }

  // Turns a missing key into nullopt instead of a default value, so a query can tell an unknown
  // attribute from one that is zero. The return type follows the map's mapped type, which lets one
  // helper serve all three maps.
  template <typename M, typename K>
  static std::optional<typename M::mapped_type> lookup(const M& map, K key) {
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional<typename M::mapped_type>(it->second);
  }

  // The returned reference dies when a later add() makes the vector grow, so finish with one
  // entity before adding the next. Guids are not checked for duplicates; entity() would find the
  // earlier one.
  Entity& add(std::uint32_t guid, std::string name, std::uint32_t cell = 0) {
    objects.push_back(Entity::new_(Guid{guid}, std::move(name), WorldPosition{cell, {}, {}}));
    return objects.back();
  }
};

// Fails the build, not a test, when the list world stops meeting the concept the queries ask for.
static_assert(context::WorldContext<ListContext>);

constexpr Guid kPlayer{0x50000001};

// The player is itself an entity in the list, with room for 2 items, Strength 100 and Run 200; the
// expected numbers in the tests below are worked out from these.
ListContext carrying_player() {
  ListContext ctx;
  ctx.player = kPlayer;
  Entity& me = ctx.add(kPlayer.value(), "Me", 0x01010001);
  me.properties.ints().insert_or_assign(PropertyInt::ItemsCapacity, 2);
  ctx.attributes[AttributeType::Strength] = 100;
  ctx.skills[SkillType::Run] = 200;
  return ctx;
}

// Keeps the item's Container link and the carried list in step. The item must already be in
// ctx.objects, and a second call for it would list its guid twice.
void put(ListContext& ctx, Entity& item, Guid container) {
  item.properties.instance_ids().insert_or_assign(PropertyInstanceId::Container, container);
  ctx.carried.push_back(item.guid);
}

TEST(ContextQueries, CarryingAndRunningOverAListWorld) {
  ListContext ctx = carrying_player();
  Entity& pack = ctx.add(0x70000001, "Pack");
  pack.properties.ints().insert_or_assign(PropertyInt::ItemsCapacity, 24);
  pack.properties.ints().insert_or_assign(PropertyInt::EncumbranceVal, 65);
  put(ctx, pack, kPlayer);
  Entity& gem = ctx.add(0x70000002, "Gem");
  gem.properties.ints().insert_or_assign(PropertyInt::EncumbranceVal, 5);
  put(ctx, gem, Guid{0x70000001});

  // Strength 100 gives 15000, which is 150 for each point.
  EXPECT_EQ(context::player_capacity(ctx), 15000.0F);
  // The gem's weight is in the pack's value already.
  EXPECT_EQ(context::player_encumbrance(ctx), 65.0F);
  // In the (bonus + 4) × 0.25 form, 2.375 needs a bonus of 5.5. The load of 65 / 15000 is far
  // below 1, so the load modifier stays at 1 and takes nothing off.
  EXPECT_EQ(context::player_run_rate(ctx), 2.375F);
  EXPECT_TRUE(context::is_owned_by_player(ctx, Guid{0x70000002}));
  // The 2 is the player's ItemsCapacity. Only the pack names the player as its container; the gem
  // names the pack.
  EXPECT_EQ(context::storage_usage(ctx, kPlayer), (context::StorageUsage{0, 2, 1, 0}));
  // The main pack still has room, so the player's own guid is the answer even though the side pack
  // has free places too.
  EXPECT_EQ(context::find_non_full_pack(ctx, Guid{0x70000002}), kPlayer);
  EXPECT_EQ(context::resolve_player_guid_by_name(ctx, "GEM"), Guid{0x70000002});
}

TEST(ContextQueries, AFullPackIsNeverOfferedItselfAsThePlace) {
  ListContext ctx = carrying_player();
  // The player's main pack is full.
  for (std::uint32_t i = 0; i < 2; ++i) {
    // Two stones use up the player's ItemsCapacity of 2, which rules out the main pack for the
    // rest of the test.
    put(ctx, ctx.add(0x70000010 + i, "Stone"), kPlayer);
  }
  Entity& pack = ctx.add(0x70000001, "Pack");
  pack.properties.ints().insert_or_assign(PropertyInt::ItemsCapacity, 24);
  put(ctx, pack, kPlayer);
  // The pack has room, but it is the item being placed; a second pack is the answer.
  EXPECT_EQ(context::find_non_full_pack(ctx, Guid{0x70000001}), std::nullopt);
  Entity& other = ctx.add(0x70000002, "Other pack");
  other.properties.ints().insert_or_assign(PropertyInt::ItemsCapacity, 24);
  put(ctx, other, kPlayer);
  EXPECT_EQ(context::find_non_full_pack(ctx, Guid{0x70000001}), Guid{0x70000002});
}

TEST(ContextQueries, NegativeCapacityHoldsNothing) {
  ListContext ctx = carrying_player();
  Entity& pack = ctx.add(0x70000001, "Broken pack");
  pack.properties.ints().insert_or_assign(PropertyInt::ItemsCapacity, -1);
  ctx.add(0x70000002, "Gem");
  // The capacity is clamped to 0. Converted straight to unsigned, -1 would become 4294967295 and
  // the pack would seem to have endless room.
  EXPECT_EQ(context::storage_usage(ctx, Guid{0x70000001})->main_pack_capacity, 0U);
  EXPECT_FALSE(context::container_can_accept_item(ctx, Guid{0x70000001}, Guid{0x70000002}));
}

TEST(ContextQueries, WithoutAPlayerTheBurdenIsUnknown) {
  ListContext ctx;
  ctx.skills[SkillType::Run] = 100;
  ctx.attributes[AttributeType::Strength] = 100;
  // Strength is set, yet the capacity is unknown: the attribute alone is not enough without a
  // player guid.
  EXPECT_EQ(context::player_capacity(ctx), std::nullopt);
  EXPECT_EQ(context::player_encumbrance(ctx), std::nullopt);
  EXPECT_EQ(context::find_non_full_pack(ctx, Guid{1}), std::nullopt);
  EXPECT_EQ(context::get_player_monarch_guid(ctx), std::nullopt);
  // No burden bonus at all: (0 + 4) × 0.25.
  EXPECT_EQ(context::player_run_rate(ctx), 1.0F);
}

TEST(ContextQueries, LoadModifierAroundItsCorners) {
  EXPECT_EQ(context::burden_load_modifier(0.0F), 1.0F);
  EXPECT_EQ(context::burden_load_modifier(0.999F), 1.0F);
  EXPECT_EQ(context::burden_load_modifier(1.0F), 1.0F);
  // Between 1 and 2 the modifier falls in a straight line, 2 - 1.5 = 0.5. Below that span it is
  // held at 1 and above it at 0, so a load of 7 does not give -5.
  EXPECT_EQ(context::burden_load_modifier(1.5F), 0.5F);
  EXPECT_EQ(context::burden_load_modifier(2.0F), 0.0F);
  EXPECT_EQ(context::burden_load_modifier(7.0F), 0.0F);
}

TEST(ContextQueries, NameNormalisation) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // without the split, the "e" after \x9F or the "b" after \xFF would become part of the escape.
  const Case cases[] = {
      {"Sir   Loin", "sirloin"},
      {"S I R L O I N", "sirloin"},
      {" \t ", ""},
      {"Olthoi-Queen #2", "olthoiqueen2"},
      // Non-ASCII letters are kept with their case; only A-Z is lower-cased.
      {"\xC3\x89lodie", "\xC3\x89lodie"},
      {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\x96\xD1\x83\xD0\xBA"},
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},
      // Arabic-Indic digit one is a digit.
      {"a\xD9\xA1", "a\xD9\xA1"},
      // A no-break space and an emoji are neither letters nor digits.
      {"a\xC2\xA0" "b\xF0\x9F\x98\x80", "ab"},
      // Ill-formed bytes are dropped, the letters around them kept.
      {"a\xFF" "b\xC3", "ab"},
      {"\xC0\xAF" "x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(context::normalize_lookup_name(c.input), c.expected) << c.input;
  }
}

TEST(ContextQueries, VocabularyTexts) {
  EXPECT_EQ(fmt::format("{}", context::CombatTargetStatus::DeathMotionObserved), "DeathMotionObserved");
  EXPECT_EQ(fmt::format("{}", context::CombatMode::Missile), "Missile");
  // The number is checked as well as the text, so reordering the enumerators without explicit
  // values would show here.
  EXPECT_EQ(static_cast<std::uint32_t>(context::CombatMode::Magic), 8U);
  EXPECT_TRUE(context::is_available(context::CombatTargetStatus::Available));
  EXPECT_FALSE(context::is_available(context::CombatTargetStatus::DeathMotionObserved));
}

}  // namespace
