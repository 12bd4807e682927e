// SPDX-License-Identifier: MIT
// Scenarios of where objects are: the moves between the world, containers and wielders with the
// events they report in order, and the player's ownership derived from them (nested containers,
// equipment, a containment cycle).

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "world_support.hpp"

namespace sorrelwick::scenarios {

namespace {

using namespace world_support;  // NOLINT(google-build-using-namespace): scenario-local helpers
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyUpdate;
using world::spatial::SpatialBodyId;
namespace events = world::events;

using Move = std::function<bool(WorldState&, Guid, WorldEvents&)>;

// Moves objects between the world, containers and wielders, and checks the reported events, the
// stored position and the player's inventory after each move. This first scenario runs one table
// through three kinds of move; the later ones follow what the moves mean for ownership. Each move
// sets one holder link and clears the other, so an object is never left both contained and
// wielded. The move functions append to the caller's `WorldEvents`, so scenarios that read events
// by index start from an empty list.
void containment_moves_report_in_order() {
  const PropertyUpdate in_chest = PropertyUpdate::InstanceId{PropertyInstanceId::Container, kChest};
  const PropertyUpdate no_container = PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()};
  const PropertyUpdate no_wielder = PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, Guid::null()};
  const PropertyUpdate wielder = PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, kCreature};
  const PropertyUpdate no_slot = PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, 0};
  const PropertyUpdate slot = PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, 0x100000};

  const Move into_chest = [](WorldState& w, Guid g, WorldEvents& ev) {
    return w.move_entity_into_container(g, kChest, ev);
  };
  const Move into_world = [](WorldState& w, Guid g, WorldEvents& ev) { return w.move_entity_into_world(g, ev); };
  const Move wielded = [](WorldState& w, Guid g, WorldEvents& ev) {
    return w.wield_entity_for(g, kCreature, 0x100000, ev);
  };

  struct Case {
    std::string_view name;
    bool starts_in_world;
    Move move;
    std::vector<std::string_view> kinds;
    std::vector<PropertyUpdate> updates;
    bool in_world_after;
  };
  // An object with a place in the world first loses its body, then its position, and then gets the
  // new properties. One without a place has only the properties to report.
  const std::vector<std::string_view> leaves{"RuntimeBodyRemoved", "EntityMoved", "PropertiesUpdated"};
  const std::vector<std::string_view> stays{"PropertiesUpdated"};
  // The updates are listed in the order they must be reported: the new holder first, then the
  // cleared link, then the slot. A move into the world clears both links, the container before the
  // wielder.
  const Case cases[] = {
      {"in-world item into a chest", true, into_chest, leaves, {in_chest, no_wielder, no_slot}, false},
      {"contained item into another chest", false, into_chest, stays, {in_chest, no_wielder, no_slot}, false},
      {"in-world item wielded", true, wielded, leaves, {wielder, no_container, slot}, false},
      {"contained item into the world", false, into_world, stays, {no_container, no_wielder, no_slot}, false},
      // Into the world gives no position: a placed item stays placed, an unplaced one unplaced.
      {"in-world item into the world", true, into_world, stays, {no_container, no_wielder, no_slot}, true},
  };
  const auto rock_at = at(kHomeCell, 90.0F, 10.0F, 0.0F);
  for (const Case& c : cases) {
    WorldState w = world_with_player();
    add_object(w, kChest, at(kHomeCell, 92.0F, 10.0F, 0.0F));
    add_object(w, kCreature, at(kHomeCell, 94.0F, 10.0F, 0.0F));
    if (c.starts_in_world) {
      add_object(w, kRock, rock_at);
    } else {
      // This container is never added to the world; the link alone is enough for the rock to count
      // as contained.
      add_contained(w, kRock, Guid{0x70000099});
    }
    WorldEvents ev;
    Check::that(c.move(w, kRock, ev), fmt::format("{}: moved", c.name));
    expect_kinds(ev, c.kinds, c.name);
    // Only the list for leaving the world has three kinds, so the body and position events are
    // looked for just there.
    if (c.kinds.size() == 3) {
      Check::equal(event_at<events::RuntimeBodyRemoved>(ev, 0, c.name).body_id, SpatialBodyId::entity(kRock),
                   fmt::format("{}: body", c.name));
      // The coordinates 90, 10, 0 are kept, and only the landblock becomes 0, which is how a
      // position says that the object is not in the world.
      Check::that(event_at<events::EntityMoved>(ev, 1, c.name) == events::EntityMoved{kRock, at(0, 90.0F, 10.0F, 0.0F)},
                  fmt::format("{}: moved to landblock 0", c.name));
    }
    // The properties come last in both lists, so this index fits one event as well as three.
    const auto& props = event_at<events::PropertiesUpdated>(ev, ev.size() - 1, c.name);
    Check::that(props.guid == kRock && props.updates == c.updates,
                fmt::format("{}: the three updates in order", c.name));
    const auto* rock = w.entities().get(kRock);
    // The landblock and the scene body must agree: an object in the world has both, and one
    // outside it has neither.
    Check::equal(rock->position.landblock_id != 0, c.in_world_after, fmt::format("{}: in the world", c.name));
    Check::equal(w.scene().body(SpatialBodyId::entity(kRock)) != nullptr, c.in_world_after,
                 fmt::format("{}: body", c.name));
  }

  // Moves of an object that is not stored change nothing.
  WorldState w = world_with_player();
  for (const Move& move : {into_chest, into_world, wielded}) {
    WorldEvents ev;
    Check::that(!move(w, kRock, ev) && ev.empty(), "unknown item: false, no events");
  }
}

// The bag holds the gem and the pouch, and the pouch holds the coin, so the coin is two levels
// down. Only the bag is moved; everything inside must become carried, and stop being carried,
// through it.
void ownership_follows_nested_containers() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  const Guid bag{0x70000010};
  const Guid gem{0x70000011};
  const Guid pouch{0x70000012};
  const Guid coin{0x70000013};
  add_object(w, bag, far_away());
  add_contained(w, gem, bag);
  add_contained(w, pouch, bag);
  add_contained(w, coin, pouch);
  // Out of sight, the bag starts its clock; its contents are held by it.
  (void)sweep(host);
  Check::that(w.entity_lifecycle_state(bag) && w.entity_lifecycle_state(bag)->prune_deadline, "bag pending");
  // Contents have no clock of their own, so they cannot expire before the bag that holds them.
  Check::that(!w.entity_lifecycle_state(gem) && !w.entity_lifecycle_state(coin), "contents not pending");

  WorldEvents ev;
  Check::that(w.move_entity_into_container(bag, kPlayer, ev), "picked up");
  // One set of events, for the bag alone: four objects become carried, but the contents keep their
  // links and so have nothing to report.
  expect_kinds(ev, {"RuntimeBodyRemoved", "EntityMoved", "PropertiesUpdated"}, "pick up");
  const absl::flat_hash_set<Guid> everything{bag, gem, pouch, coin};
  Check::that(w.player().inventory == everything, "the bag and everything inside it are carried");
  // Had the deadline stayed, a later sweep could take the bag out of the player's hands.
  Check::that(!w.entity_lifecycle_state(bag), "pending deadline dropped");

  // Something put into a carried container is carried too.
  add_object(w, kRock, at(kHomeCell, 90.0F, 10.0F, 0.0F));
  ev.clear();
  Check::that(w.move_entity_into_container(kRock, pouch, ev), "into the pouch");
  Check::that(w.player().inventory.contains(kRock), "rock carried");

  ev.clear();
  Check::that(w.move_entity_into_world(bag, ev), "dropped");
  // The carried bag had no body left, so there is no body or position event. The rock, which went
  // into the pouch later, leaves the inventory with the rest.
  expect_kinds(ev, {"PropertiesUpdated"}, "drop");
  Check::that(w.player().inventory.empty(), "nothing carried after the drop");
  Check::equal(w.entities().get(bag)->position.landblock_id, 0U, "no position until the server places it");
}

void wielding_sets_the_equipment() {
  WorldState w = world_with_player();
  add_object(w, kCreature, at(kHomeCell, 94.0F, 10.0F, 0.0F));
  add_contained(w, kRock, kPlayer);
  // Brings the player's inventory in line with the container link that was just set up.
  w.sync_player_ownership_for_entity(kRock);
  Check::that(w.player().inventory.contains(kRock) && !w.player().equipped.contains(kRock), "carried, not worn");

  WorldEvents ev;
  // The slot travels with its top bit set; the equipment map keeps it without.
  Check::that(w.wield_entity_for(kRock, kPlayer, 0x80000010U, ev), "wielded by the player");
  Check::that(event_at<events::PropertiesUpdated>(ev, 0, "wield").updates.front() ==
                  PropertyUpdate{PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, kPlayer}},
              "wielder listed first");
  Check::that(w.player().inventory.contains(kRock), "in inventory");
  // 0x80000010 without its top bit is 0x10. The -1 stands for a missing entry, so that case fails
  // the comparison without calling `at` on an absent key.
  Check::equal(w.player().equipped.contains(kRock) ? w.player().equipped.at(kRock) : -1, 0x10, "equipped location");

  // Wielding by the player also counts as carrying, so a change of wielder has to clear both the
  // inventory and the equipment.
  Check::that(w.wield_entity_for(kRock, kCreature, 1, ev), "wielded by someone else");
  Check::that(!w.player().inventory.contains(kRock) && !w.player().equipped.contains(kRock), "neither carried nor worn");
}

// Here `a` lies in `b` and `b` in `a`. A walk that did not remember where it had been would never
// end, whether it goes down through contents or up through holders.
void containment_cycle_walks_each_object_once() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  const Guid a{0x70000021};
  const Guid b{0x70000022};
  add_contained(w, a, b);
  add_contained(w, b, a);
  // Starts at `a`, reaches `b` as its content, and must stop when `b` leads back to `a`.
  w.update_player_inventory_recursive(a, true);
  Check::that(w.player().inventory == absl::flat_hash_set<Guid>{a, b}, "both added once");
  w.update_player_inventory_recursive(b, false);
  Check::that(w.player().inventory.empty(), "both removed");

  // With one of them carried, the other is owned through it, and the walk still ends.
  w.add_to_player_inventory(b);
  // Walks the other way: `a` becomes owned because its container `b` is carried.
  w.sync_player_ownership_for_entity(a);
  Check::that(w.player().inventory == absl::flat_hash_set<Guid>{a, b}, "owned through the cycle");

  // Removing one detaches the other: no longer carried, and nothing keeps it.
  Check::that(w.remove_entity(a).has_value(), "a removed");
  Check::equal(container_of(w, b), Guid::null(), "b detached");
  Check::that(!w.player().inventory.contains(b), "b no longer carried");
  // The deadline is already due and not set some time ahead, so `b` gets no waiting period.
  const auto state = w.entity_lifecycle_state(b);
  Check::that(state && state->prune_deadline && *state->prune_deadline <= w.world_now_secs(),
              "b eligible for pruning now");
}

}  // namespace

// Where a function's name begins with "containment", the listed name drops that word, as the group
// before the slash already says it.
void register_world_containment_scenarios(std::vector<Scenario>& out) {
  out.push_back({"containment/moves_report_in_order", containment_moves_report_in_order});
  out.push_back({"containment/ownership_follows_nested_containers", ownership_follows_nested_containers});
  out.push_back({"containment/wielding_sets_the_equipment", wielding_sets_the_equipment});
  out.push_back({"containment/cycle_walks_each_object_once", containment_cycle_walks_each_object_once});
}

}  // namespace sorrelwick::scenarios
