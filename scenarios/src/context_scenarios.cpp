// SPDX-License-Identifier: MIT
// Scenarios of the context queries over a world state: where an item may be used and on what,
// which creatures can be attacked, how full the packs are and where an item fits, what the
// player carries and how fast it runs, which combat mode suits the gear, and name lookups.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/common/usable_flags.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/context/world_state_context.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::UsableFlags;
using common::WorldPosition;
using world::entity::Entity;
using world::state::WorldState;
using namespace world::context;

// Checks the context queries against small worlds that each scenario builds by hand, so no
// scenario depends on the state or order of another. A world starts from world_with_player, takes
// entities made by object, and gets them placed in the world directly or through carry and equip,
// which also update the player's inventory and worn gear. The queries then read that state, and
// the answers are compared with fixed expectations, often from a table of cases. Expectations
// within one scenario can build on earlier steps, so moving an insertion or a check there can
// change the result.
const Guid kPlayer{0x50000001};
// Non-zero on purpose: these scenarios use cell 0 for an object that is not in the world, such as
// a carried item.
constexpr std::uint32_t kCell = 0x01020001;
// Unsigned, but the brace initialisers below may still use it as a signed property value, because
// it is a constant that fits and so does not count as narrowing.
constexpr std::uint32_t kCreatureType = 0x10;

// The player stands in kCell and so counts as an object in the world too. No Strength, Run skill
// or pack capacity is set here; a scenario that needs one adds it.
WorldState world_with_player() {
  WorldState world = WorldState::synthetic();
  world.seed_local_player_entity(kPlayer, "Me", WorldPosition{kCell, {10, 20, 0}, {}});
  return world;
}

// An object with the given int properties, placed in the world when `cell` is non-zero.
Entity object(std::uint32_t guid, std::string name, std::uint32_t cell,
              std::initializer_list<std::pair<PropertyInt, std::int32_t>> ints) {
  // The position is fixed two units from the player's, so only `cell` separates an object in the
  // world from one that is not.
  Entity e = Entity::new_(Guid{guid}, std::move(name), WorldPosition{cell, {12, 20, 0}, {}});
  for (const auto& [key, value] : ints) {
    // A key given twice keeps its last value.
    e.properties.ints().insert_or_assign(key, value);
  }
  return e;
}

// Both arguments must yield the same T, so a float query needs a literal such as 300.0F and a
// plain 300.0 would not compile. T must also be printable by fmt, since the failure text is built
// even when the check passes.
template <typename T>
void expect_some(const std::optional<T>& actual, const T& expected, std::string_view what) {
  // Must come before the dereference below, which is undefined for an empty optional.
  Check::that(actual.has_value(), fmt::format("{}: expected {}, got nothing", what, expected));
  Check::equal(*actual, expected, what);
}

// Int properties are signed while the flags are an unsigned mask; the cast lets a mask be stored
// as a property value.
std::int32_t bits(UsableFlags flags) { return static_cast<std::int32_t>(flags.bits()); }

// Adds `e` to the player's main pack (or to `container`), as carried.
void carry(WorldState& world, Entity e, Guid container = kPlayer) {
  // The container decides whose capacity the item counts against. An item in a side pack is still
  // added to the player's inventory below, so the inventory lists nested items as well.
  e.properties.instance_ids().insert_or_assign(PropertyInstanceId::Container, container);
  // Taken before the move, since `e` must not be relied on afterwards.
  const Guid guid = e.guid;
  world.add_entity(std::move(e));
  world.add_to_player_inventory(guid);
}

// The wield location is written twice, as a property of the item and in the player's table of
// equipped items, and the two must agree. The item is also listed in the inventory, but gets no
// Container property here.
void equip(WorldState& world, Entity e, std::int32_t location) {
  e.properties.ints().insert_or_assign(PropertyInt::CurrentWieldedLocation, location);
  const Guid guid = e.guid;
  world.add_entity(std::move(e));
  world.add_to_player_inventory(guid);
  world.edit_unchecked([&](auto& parts) { parts.player.equipped.insert_or_assign(guid, location); });
}

// An absent argument leaves that stat as it was, so a scenario can change Run from 300 to 800 and
// keep Strength at 100. A given value replaces the whole record, with just the kind and the
// current value filled in.
void set_player_stats(WorldState& world, std::optional<std::uint32_t> strength, std::optional<std::uint32_t> run) {
  if (strength) {
    world::player::AttributeRecord record;
    record.attribute = common::AttributeType::Strength;
    record.current = *strength;
    world.edit_unchecked([&](auto& parts) {
      parts.player.attributes.insert_or_assign(common::AttributeType::Strength, record);
    });
  }
  if (run) {
    world::player::SkillRecord record;
    record.skill = common::SkillType::Run;
    record.current = *run;
    world.edit_unchecked([&](auto& parts) { parts.player.skills.insert_or_assign(common::SkillType::Run, record); });
  }
}

// Covers one object per place, compared by the full mask, so a surplus flag fails as surely as a
// missing one.
void location_flags_of_each_place() {
  WorldState world = world_with_player();
  equip(world, object(0x70000001, "Sword", 0, {}), 0x00100000);
  carry(world, object(0x70000002, "Gem", 0, {}));
  world.add_entity(object(0x70000003, "Chest", kCell, {{PropertyInt::ItemsCapacity, 10}}));
  Entity coin = object(0x70000004, "Coin", 0, {});
  // The coin has cell 0 and is not carried, so the open chest is the one way to reach it.
  coin.properties.instance_ids().insert_or_assign(PropertyInstanceId::Container, Guid{0x70000003});
  world.add_entity(std::move(coin));
  // Without this step the chest's contents are not in view and the coin could not answer VIEWED.
  world.open_container(Guid{0x70000003});

  struct Case {
    std::string what;
    std::uint32_t guid;
    std::optional<Guid> source;
    UsableFlags expected;
  };
  // The worn sword answers CONTAINED as well as WIELDED, and the player, standing in a cell,
  // answers REMOTE as well as SELF. Naming an item as its own source adds OBJ_SELF, but not for an
  // unknown guid, which stays UNDEF.
  const std::vector<Case> cases = {
      {"equipped", 0x70000001, std::nullopt, UsableFlags::WIELDED | UsableFlags::CONTAINED},
      {"carried", 0x70000002, std::nullopt, UsableFlags::CONTAINED},
      {"carried, as its own source", 0x70000002, Guid{0x70000002}, UsableFlags::CONTAINED | UsableFlags::OBJ_SELF},
      {"in the world", 0x70000003, std::nullopt, UsableFlags::REMOTE},
      {"inside an open chest", 0x70000004, std::nullopt, UsableFlags::VIEWED},
      {"the player", kPlayer.value(), std::nullopt, UsableFlags::SELF | UsableFlags::REMOTE},
      {"unknown", 0x7000FFFF, Guid{0x7000FFFF}, UsableFlags::UNDEF},
  };
  for (const Case& c : cases) {
    Check::equal(current_usable_location_flags(world, Guid{c.guid}, c.source), c.expected.bits(), c.what);
  }
}

// The torch keeps its parent throughout and only its cell changes from 0 to kCell, so the change
// of answer comes from the cell alone.
void remote_item_needs_a_cell_not_a_parent() {
  WorldState world = world_with_player();
  Entity torch = object(0x70000001, "Torch", 0, {{PropertyInt::ItemUseable, bits(UsableFlags::REMOTE)}});
  torch.set_physics_parent(Guid{0x80000001});
  // Passed as a copy, because the local torch is edited and added again under the same guid below.
  world.add_entity(torch);
  Check::that(!can_use(world, torch.guid), "attached to a parent but not in the world: not usable");
  torch.position.landblock_id = kCell;
  world.add_entity(torch);
  Check::that(can_use(world, torch.guid), "in the world: usable");

  struct Case {
    std::string what;
    std::optional<std::int32_t> useable;
    bool expected;
  };
  // The lever lies in the world, so its place is REMOTE. A missing value and 0 set no limit, and
  // NEVER_WALK alone does not restrict the place either. NO refuses even with target bits set
  // above bit 15. Otherwise one shared place is enough: CONTAINED_VIEWED_REMOTE passes through
  // REMOTE, while WIELDED has nothing in common with it.
  const std::vector<Case> cases = {
      {"no usable value", std::nullopt, true},
      {"usable value 0", 0, true},
      {"NO", bits(UsableFlags::NO), false},
      {"NO in the source half with a target half", bits(UsableFlags::NO) | 0x00200000, false},
      {"only NEVER_WALK", bits(UsableFlags::NEVER_WALK), true},
      {"only when wielded", bits(UsableFlags::WIELDED), false},
      {"contained or remote", bits(UsableFlags::CONTAINED_VIEWED_REMOTE), true},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that "no usable value" really means an absent property and not
    // one left over from the case before.
    Entity e = object(0x70000002, "Lever", kCell, {});
    if (c.useable) {
      e.properties.ints().insert_or_assign(PropertyInt::ItemUseable, *c.useable);
    }
    world.add_entity(std::move(e));
    Check::equal(can_use(world, Guid{0x70000002}), c.expected, c.what);
  }
  Check::that(!can_use(world, Guid{0x7000FFFF}), "unknown item");
}

// Separates the two halves of the usable value: the low half says where the item itself must be,
// the high half where its target must be. An item can pass the first test and still have no valid
// target.
void empty_target_half_never_uses_with() {
  WorldState world = world_with_player();
  // Usable from the pack on something that is never walked to: no target location at all.
  carry(world, object(0x70000001, "Odd kit", 0,
                      {{PropertyInt::ItemUseable, bits(UsableFlags::CONTAINED) | 0x00400000},
                       {PropertyInt::TargetType, 0x80}}));
  // The gem's type 0x80 equals the kit's target type, so the refusal below cannot come from a type
  // mismatch.
  carry(world, object(0x70000002, "Gem", 0, {{PropertyInt::ItemType, 0x80}}));
  Check::that(can_use(world, Guid{0x70000001}), "the kit itself is usable");
  Check::that(!can_begin_use_with(world, Guid{0x70000001}), "but cannot begin a use-with");
  Check::that(!can_use_with(world, Guid{0x70000001}, Guid{0x70000002}), "not even on a matching target");

  // The same kit with a target half of CONTAINED works on the gem, and not on a mismatched or
  // unresolved type.
  carry(world, object(0x70000003, "Kit", 0,
                      {{PropertyInt::ItemUseable, bits(UsableFlags::SOURCE_CONTAINED_TARGET_CONTAINED)},
                       {PropertyInt::TargetType, 0x80}}));
  // 0x2000 and 0x80 share no bit, so the types do not match.
  carry(world, object(0x70000004, "Scroll", 0, {{PropertyInt::ItemType, 0x2000}}));
  // 0x01000080 does contain bit 0x80, so a bare mask test would accept it; the expected refusal
  // shows that an unresolved type is turned down whatever bits it shares.
  carry(world, object(0x70000005, "Mystery", 0, {{PropertyInt::ItemType, 0x01000080}}));
  Check::that(can_begin_use_with(world, Guid{0x70000003}), "the kit can begin a use-with");
  Check::that(can_use_with(world, Guid{0x70000003}, Guid{0x70000002}), "kit on gem");
  Check::that(!can_use_with(world, Guid{0x70000003}, Guid{0x70000004}), "kit on scroll: types differ");
  Check::that(!can_use_with(world, Guid{0x70000003}, Guid{0x70000005}), "kit on an unresolved type");
  Check::that(!can_use_with(world, Guid{0x70000003}, Guid{0x7000FFFF}), "kit on an unknown target");

  // A source whose target type is unresolved cannot begin at all.
  carry(world, object(0x70000006, "Strange kit", 0,
                      {{PropertyInt::ItemUseable, bits(UsableFlags::SOURCE_CONTAINED_TARGET_CONTAINED)},
                       {PropertyInt::TargetType, 0x01000080}}));
  // The target half is valid here, unlike that of the odd kit, so the target type alone stops the
  // use before any target is chosen.
  Check::that(!can_begin_use_with(world, Guid{0x70000006}), "unresolved target type");
}

// The same key and lockbox are asked about twice with matching types, 0x200 on both sides. Only
// the chest's state differs between the two calls, so a lockbox in a closed chest is out of reach.
void viewed_target_needs_an_open_container() {
  WorldState world = world_with_player();
  carry(world, object(0x70000001, "Key", 0,
                      {{PropertyInt::ItemUseable, bits(UsableFlags::SOURCE_CONTAINED_TARGET_VIEWED)},
                       {PropertyInt::TargetType, 0x200}}));
  world.add_entity(object(0x70000002, "Chest", kCell, {{PropertyInt::ItemsCapacity, 10}}));
  Entity box = object(0x70000003, "Lockbox", 0, {{PropertyInt::ItemType, 0x200}});
  // With cell 0 and no place in the inventory, the lockbox can be reached through the chest alone.
  box.properties.instance_ids().insert_or_assign(PropertyInstanceId::Container, Guid{0x70000002});
  world.add_entity(std::move(box));

  world.open_container(Guid{0x70000002});
  Check::that(can_use_with(world, Guid{0x70000001}, Guid{0x70000003}), "inside the open chest");
  world.close_container(Guid{0x70000002});
  Check::that(!can_use_with(world, Guid{0x70000001}, Guid{0x70000003}), "the chest closed");
}

// Each entity other than the first drudge and the runner differs from an attackable creature in
// one respect, so a wrong answer points at the condition that failed.
void combat_target_status_of_creatures() {
  WorldState world = world_with_player();
  // Gives the player the creature type, so that its refusal below rests on being the player and
  // not on a missing type.
  world.modify_entity(kPlayer, [](auto& e) {
    e.properties.ints().insert_or_assign(PropertyInt::ItemType, static_cast<std::int32_t>(kCreatureType));
  });
  world.add_entity(object(0x80000001, "Drudge", kCell, {{PropertyInt::ItemType, kCreatureType}}));
  Entity corpse = object(0x80000002, "Dead drudge", kCell, {{PropertyInt::ItemType, kCreatureType}});
  corpse.motion_snapshot = world::entity::EntityMotionSnapshot{};
  // Cast to 16 bits, the width in which the snapshot's forward command is set here.
  corpse.motion_snapshot->forward_command = static_cast<std::uint16_t>(protocol::InterpretedMotionCommand::DEAD);
  world.add_entity(corpse);
  Entity runner = object(0x80000003, "Running drudge", kCell, {{PropertyInt::ItemType, kCreatureType}});
  // Shows that having a snapshot does not mean death; the forward command in it decides.
  runner.motion_snapshot = world::entity::EntityMotionSnapshot{};
  runner.motion_snapshot->forward_command = 0x0007;
  world.add_entity(runner);
  world.add_entity(object(0x80000004, "Off-world drudge", 0, {{PropertyInt::ItemType, kCreatureType}}));
  world.add_entity(object(0x80000005, "Door", kCell, {{PropertyInt::ItemType, 0x80}}));
  // Contains the creature bit 0x10, yet counts as unresolved and must not be taken for a creature.
  world.add_entity(object(0x80000006, "Half-known", kCell, {{PropertyInt::ItemType, 0x01000010}}));
  world.add_entity(object(0x80000007, "Untyped", kCell, {}));

  struct Case {
    std::string what;
    Guid guid;
    CombatTargetStatus expected;
  };
  // A dead creature gets a status of its own, distinct from Unavailable, so callers can tell an
  // observed death from something that was never a target.
  const std::vector<Case> cases = {
      {"in-world creature, no snapshot", Guid{0x80000001}, CombatTargetStatus::Available},
      {"dead creature", Guid{0x80000002}, CombatTargetStatus::DeathMotionObserved},
      {"running creature", Guid{0x80000003}, CombatTargetStatus::Available},
      {"off-world creature", Guid{0x80000004}, CombatTargetStatus::Unavailable},
      {"not a creature", Guid{0x80000005}, CombatTargetStatus::Unavailable},
      {"unresolved creature type", Guid{0x80000006}, CombatTargetStatus::Unavailable},
      {"no item type", Guid{0x80000007}, CombatTargetStatus::Unavailable},
      {"the player itself", kPlayer, CombatTargetStatus::Unavailable},
      {"unknown", Guid{0x8000FFFF}, CombatTargetStatus::Unavailable},
  };
  for (const Case& c : cases) {
    Check::equal(combat_target_status(world, c.guid), c.expected, c.what);
  }
  Check::that(is_available(combat_target_status(world, Guid{0x80000001})), "available");
}

// Items and packs are counted apart: a pack uses a container slot of the player, not one of the
// places for items. The counts build up through the scenario, so later checks depend on what was
// carried before.
void storage_with_a_side_pack() {
  WorldState world = world_with_player();
  world.modify_entity(kPlayer, [](auto& me) {
    me.properties.ints().insert_or_assign(PropertyInt::ItemsCapacity, 10);
    me.properties.ints().insert_or_assign(PropertyInt::ContainersCapacity, 3);
  });
  carry(world, object(0x70000001, "Sword", 0, {}));
  carry(world, object(0x70000002, "Focus", 0, {}));
  carry(world, object(0x70000003, "Side pack", 0, {{PropertyInt::ItemsCapacity, 24}}));
  // Inside the side pack: counts towards the pack, not the player.
  carry(world, object(0x70000004, "Gem", 0, {}), Guid{0x70000003});

  // Sword and focus make 2 of 10 items and the side pack 1 of 3 slots. The gem is in the player's
  // inventory but counts as 1 of 24 in the side pack.
  expect_some(storage_usage(world, kPlayer), StorageUsage{2, 10, 1, 3}, "player");
  expect_some(storage_usage(world, Guid{0x70000003}), StorageUsage{1, 24, 0, 0}, "side pack");
  Check::that(!storage_usage(world, Guid{0x7000FFFF}), "unknown container");

  // A flagged object takes a slot even without a capacity of its own.
  Entity quiver = object(0x70000005, "Quiver", 0, {});
  // The flag alone moves the quiver from the item count to the slot count, which goes from 1 to 2.
  quiver.properties.bools().insert_or_assign(kRequiresContainerSlot, true);
  carry(world, quiver);
  Check::equal(storage_usage(world, kPlayer)->container_slots_used, 2U, "the quiver takes a slot");

  // Room: a stone fits the main pack; a third pack fills the last slot; a fourth does not fit.
  world.add_entity(object(0x70000010, "Stone", kCell, {}));
  // Left in the world, so asking whether it fits uses up no slot and the same question can be put
  // again later.
  world.add_entity(object(0x70000011, "Pack 3", kCell, {{PropertyInt::ItemsCapacity, 24}}));
  Check::that(container_can_accept_item(world, kPlayer, Guid{0x70000010}), "stone into the main pack");
  Check::that(container_can_accept_item(world, kPlayer, Guid{0x70000011}), "third pack into the last slot");
  // Side pack, quiver and this pack now fill all 3 slots. The third pack is therefore refused
  // although the main pack holds just 2 of 10 items.
  carry(world, object(0x70000012, "Pack 4", 0, {{PropertyInt::ItemsCapacity, 24}}));
  Check::that(!container_can_accept_item(world, kPlayer, Guid{0x70000011}), "no slot left");
  Check::that(!container_can_accept_item(world, kPlayer, Guid{0x7000FFFF}), "unknown item");

  // The main pack filled: the next stone goes into a side pack.
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Eight fillers with the sword and the focus make exactly 10. Each needs its own guid to count
    // as a separate item.
    carry(world, object(0x70000020 + i, "Filler", 0, {}));
  }
  Check::equal(storage_usage(world, kPlayer)->main_pack_items, 10U, "main pack full");
  Check::that(!container_can_accept_item(world, kPlayer, Guid{0x70000010}), "no room for the stone");
  const auto pack = find_non_full_pack(world, Guid{0x70000010});
  // Both packs have room, with 1 and 0 of 24 used, so either answer is accepted and no search
  // order is required. The quiver has no capacity and is not a valid answer.
  Check::that(pack == Guid{0x70000003} || pack == Guid{0x70000012}, "a side pack with room");
  Check::that(find_non_full_pack(world, Guid{0x7000FFFF}) == std::nullopt, "unknown item fits nowhere");
}

// Follows one chain of figures: capacity from Strength, burden as carried weight over capacity, a
// load modifier from the burden, and the run rate from that modifier and the Run skill.
void capacity_burden_and_run_rate() {
  WorldState world = world_with_player();
  Check::that(!player_capacity(world), "no Strength: no capacity");
  Check::that(!player_run_rate(world), "no Run skill: no run rate");

  set_player_stats(world, 100, 300);
  world.modify_entity(kPlayer, [](auto& e) {
    e.properties.ints().insert_or_assign(PropertyInt::AugmentationIncreasedCarryingCapacity, 1);
  });
  // One augmentation with Strength 100 gives 18000, or 180 for each point of Strength.
  expect_some(player_capacity(world), 18000.0F, "capacity");
  expect_some(player_encumbrance(world), 0.0F, "nothing carried");

  // A pack of 250 holding a gem of 50 (already in the pack's value), and a loose coin of 50.
  carry(world, object(0x70000001, "Pack", 0, {{PropertyInt::ItemsCapacity, 24}, {PropertyInt::EncumbranceVal, 250}}));
  carry(world, object(0x70000002, "Gem", 0, {{PropertyInt::EncumbranceVal, 50}}), Guid{0x70000001});
  // The total is 250 + 50 = 300. Adding the gem again would give 350, so an item inside a carried
  // pack must not be counted separately.
  carry(world, object(0x70000003, "Coin", 0, {{PropertyInt::EncumbranceVal, 50}}));
  const auto encumbrance = player_encumbrance(world);
  expect_some(encumbrance, 300.0F, "encumbrance");
  const float burden = *encumbrance / *player_capacity(world);
  // Exact comparison of floats works here: 300 / 18000 and 1 / 60 are the same quotient of exactly
  // represented numbers, so both round to the same float.
  Check::equal(burden, 1.0F / 60.0F, "burden 1/60");
  Check::equal(burden_load_modifier(burden), 1.0F, "load modifier");
  expect_some(player_run_rate(world), 2.65F, "run rate at Run 300");

  // Run 800 runs at 4.5 whatever it carries.
  carry(world, object(0x70000004, "Anvil", 0, {{PropertyInt::EncumbranceVal, 100000}}));
  set_player_stats(world, std::nullopt, 800);
  expect_some(player_run_rate(world), 4.5F, "run rate at Run 800");
  // Back to the earlier skill with the anvil still carried: the rate is now 1.0 instead of 2.65,
  // so the 4.5 above came from the skill and not from a light load.
  set_player_stats(world, std::nullopt, 300);
  expect_some(player_run_rate(world), 1.0F, "Run 300 overloaded");

  // A carried guid without an object makes the burden unknown.
  world.add_to_player_inventory(Guid{0x7000FFFF});
  Check::that(!player_encumbrance(world), "unknown burden");
  expect_some(player_run_rate(world), 1.0F, "unknown burden: no load bonus");
}

void load_modifier_at_one_one_and_a_half_and_two() {
  Check::equal(burden_load_modifier(1.0F), 1.0F, "at 1.0");
  Check::equal(burden_load_modifier(1.5F), 0.5F, "at 1.5");
  Check::equal(burden_load_modifier(2.0F), 0.0F, "at 2.0");
}

void suggested_combat_mode_from_wield_slots() {
  struct Case {
    std::string what;
    std::vector<std::pair<std::int32_t, std::int32_t>> gear;  // wield location, item type
    CombatMode expected;
  };
  constexpr std::int32_t kMeleeSlot = 0x00100000;
  constexpr std::int32_t kMissileSlot = 0x00400000;
  constexpr std::int32_t kCasterSlot = 0x01000000;
  constexpr std::int32_t kMissileWeaponType = 0x100;
  // The slot matters and not just the item type: a missile weapon type in the melee slot still
  // gives Melee. With both a missile weapon and a caster equipped, the caster wins.
  const std::vector<Case> cases = {
      {"nothing equipped", {}, CombatMode::Melee},
      {"a sword", {{kMeleeSlot, 0x1}}, CombatMode::Melee},
      {"a bow", {{kMissileSlot, kMissileWeaponType}}, CombatMode::Missile},
      {"a bow and a wand", {{kMissileSlot, kMissileWeaponType}, {kCasterSlot, 0x8000}}, CombatMode::Magic},
      {"a missile-looking item in a melee slot", {{kMeleeSlot, kMissileWeaponType}}, CombatMode::Melee},
  };
  for (const Case& c : cases) {
    // A new world for each case, as gear from an earlier one would otherwise stay equipped and
    // affect the answer.
    WorldState world = world_with_player();
    std::uint32_t guid = 0x70000001;
    for (const auto& [location, type] : c.gear) {
      // The guid advances so that two pieces in one case remain two objects.
      equip(world, object(guid++, "Gear", 0, {{PropertyInt::ItemType, type}}), location);
    }
    Check::equal(get_suggested_combat_mode(world), c.expected, c.what);
  }
}

// Blanks and case are ignored on both sides: "Sir   Loin" and "S I R L O I N" both reduce to the
// same letters as "sirloin".
void name_lookup_ignores_blanks_and_case() {
  WorldState world = world_with_player();
  world.add_entity(object(0x80000001, "Sir   Loin", kCell, {}));
  Entity nameless = object(0x80000002, "", kCell, {});
  // Removes the name property altogether, so the object has no name instead of an empty one.
  nameless.properties.strings().erase(common::PropertyString::Name);
  world.add_entity(nameless);

  Check::that(resolve_player_guid_by_name(world, "sirloin") == Guid{0x80000001}, "sirloin");
  Check::that(resolve_player_guid_by_name(world, "S I R L O I N") == Guid{0x80000001}, "capitals with blanks");
  // A query with nothing left after its blanks are dropped finds nobody, even with an unnamed
  // object in the world.
  Check::that(!resolve_player_guid_by_name(world, " \t  \t"), "blanks and tabs only");
  Check::that(!resolve_player_guid_by_name(world, ""), "empty");
  Check::that(resolve_player_guid_by_name(world, "unknown") == Guid{0x80000002}, "an unnamed object is Unknown");
  Check::that(resolve_player_guid_by_name(world, "me") == kPlayer, "the player is found too");
  // The stored name is merely the beginning of this query, and that is not enough: the names must
  // match as a whole.
  Check::that(!resolve_player_guid_by_name(world, "sir loin the second"), "no match");
}

// Wearing and carrying are tested apart, since either one makes an item the player's own.
void ownership_and_monarch() {
  WorldState world = world_with_player();
  equip(world, object(0x70000001, "Ring", 0, {}), 0x8000);
  world.edit_unchecked([&](auto& parts) {
    // equip also lists the ring in the inventory; without this removal the check below could pass
    // through the inventory and prove nothing about worn items.
    parts.player.inventory.erase(Guid{0x70000001});  // worn, and not listed as carried
  });
  carry(world, object(0x70000002, "Gem", 0, {}));
  world.add_entity(object(0x70000003, "Rock", kCell, {}));
  Check::that(is_owned_by_player(world, Guid{0x70000001}), "worn");
  Check::that(is_owned_by_player(world, Guid{0x70000002}), "carried");
  Check::that(!is_owned_by_player(world, Guid{0x70000003}), "lying in the world");

  Check::that(!get_player_monarch_guid(world), "no monarch");
  world.modify_entity(kPlayer, [&](auto& e) {
    e.properties.instance_ids().insert_or_assign(kMonarch, Guid{0x50000099});
  });
  Check::that(get_player_monarch_guid(world) == Guid{0x50000099}, "monarch");
  // Stores a null guid instead of erasing the property, so a present but null value must read the
  // same as an absent one.
  world.modify_entity(kPlayer, [&](auto& e) { e.properties.instance_ids().insert_or_assign(kMonarch, Guid::null()); });
  Check::that(!get_player_monarch_guid(world), "a monarch of 0 is none");
}

}  // namespace

// Appends to the list without clearing it, so entries already there are kept. A new scenario
// function has to be added here as well to become part of the list.
void register_context_scenarios(std::vector<Scenario>& out) {
  out.push_back({"context/location_flags_of_each_place", location_flags_of_each_place});
  out.push_back({"context/remote_item_needs_a_cell_not_a_parent", remote_item_needs_a_cell_not_a_parent});
  out.push_back({"context/empty_target_half_never_uses_with", empty_target_half_never_uses_with});
  out.push_back({"context/viewed_target_needs_an_open_container", viewed_target_needs_an_open_container});
  out.push_back({"context/combat_target_status_of_creatures", combat_target_status_of_creatures});
  out.push_back({"context/storage_with_a_side_pack", storage_with_a_side_pack});
  out.push_back({"context/capacity_burden_and_run_rate", capacity_burden_and_run_rate});
  out.push_back({"context/load_modifier_at_one_one_and_a_half_and_two", load_modifier_at_one_one_and_a_half_and_two});
  out.push_back({"context/suggested_combat_mode_from_wield_slots", suggested_combat_mode_from_wield_slots});
  out.push_back({"context/name_lookup_ignores_blanks_and_case", name_lookup_ignores_blanks_and_case});
  out.push_back({"context/ownership_and_monarch", ownership_and_monarch});
}

}  // namespace sorrelwick::scenarios
