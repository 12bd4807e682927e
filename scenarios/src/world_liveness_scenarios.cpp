// SPDX-License-Identifier: MIT
// Scenarios of object liveness in the world state: the 25-second deadline of objects out of the
// player's sight, what holds an object, explicit deletes, the conservative vicinity of an indoor
// player, re-creation of stored objects, the removal of holders, and the preview contents of
// ground containers across opening, closing and reopening. Each world runs on the host-set clock
// (100 s, moved on by the host), so that deadlines read as exact numbers.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "world_support.hpp"

namespace sorrelwick::scenarios {

namespace {

using namespace world_support;  // NOLINT(google-build-using-namespace): scenario-local helpers
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyUpdate;
using world::entity::Entity;
using world::spatial::SpatialBodyId;
using world::state::EntityRetentionSnapshot;
using world::state::EntityUpsertKind;
namespace events = world::events;

/// A creature the world has never heard of.
const Guid kStranger{0x7FFF0001};

/// The prune deadline of `guid` (fails when it has none).
double deadline_of(const WorldState& w, Guid guid, Where where = {}) {
  const auto state = w.entity_lifecycle_state(guid);
  if (!state || !state->prune_deadline) {
    // The return below dereferences the deadline without another test, so it relies on this call
    // not returning. A missing record and a record without a deadline end here alike.
    Check::fail(fmt::format("{} has no deadline", guid), where);
  }
  return *state->prune_deadline;
}

// Unlike `deadline_of`, this treats a missing record and a record without a deadline as the same
// plain "no", so it suits checks that an object is held or in view.
bool has_deadline(const WorldState& w, Guid guid) {
  const auto state = w.entity_lifecycle_state(guid);
  return state && state->prune_deadline;
}

// The range is half-open: for [125, 126) a deadline of 125.0 or 125.4 passes and 126.0 fails.
// Callers give a window of one second rather than an exact sum, so a deadline slightly above base
// plus 25 still counts.
void expect_deadline_between(const WorldState& w, Guid guid, double low, double high, std::string_view what,
                             Where where = {}) {
  const double d = deadline_of(w, guid, where);
  if (!(d >= low && d < high)) {
    Check::fail(fmt::format("{}: deadline {} outside [{}, {})", what, d, low, high), where);
  }
}

/// Fails unless `events` is exactly one `RuntimeBodyRemoved` + `EntityDespawned` pair per guid of
/// `expected` (in any order of guids, each pair adjacent).
void expect_swept(const WorldEvents& events, const std::set<Guid>& expected, std::string_view what,
                  Where where = {}) {
  // Checked before the loop because the loop reads events in twos. Once the size equals twice the
  // expected count it is even, so index i + 1 is in range on each pass.
  if (events.size() != 2 * expected.size()) {
    Check::fail(fmt::format("{}: expected {} sweeps, got events [{}]", what, expected.size(),
                            fmt::join(kinds(events), ", ")),
                where);
  }
  std::set<Guid> swept;
  for (std::size_t i = 0; i < events.size(); i += 2) {
    const auto& body = event_at<events::RuntimeBodyRemoved>(events, i, what, where);
    const auto& gone = event_at<events::EntityDespawned>(events, i + 1, what, where);
    // The body must belong to the guid of the event that follows it. This ties each pair together
    // while leaving the order of the pairs free.
    Check::that(body.body_id == SpatialBodyId::entity(gone.guid),
                fmt::format("{}: body {} removed before {} despawns", what, body.body_id, gone.guid), where);
    swept.insert(gone.guid);
  }
  // A set comparison also catches duplicates that the count lets through: with {A, B} expected and
  // two pairs for A, the size is the right 4, but `swept` is {A} and the check fails.
  Check::that(swept == expected, fmt::format("{}: swept {}, expected {}", what, swept, expected), where);
}

// Writes just the container link, and a null guid serves as "in no container". The position stays
// as it was and the player's ownership is synchronised separately, so callers do those steps
// themselves where a scenario needs them.
void set_container(WorldState& w, Guid item, Guid container) {
  w.modify_entity(item, [&](auto& e) {
    e.properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, container});
  });
}

// Sets the wielder and the slot together, as removal of the wielder is later expected to undo
// both. The item's position is not touched, so a wielded item can be placed in the world or off
// it.
void set_wielder(WorldState& w, Guid item, Guid wielder, std::int32_t slot) {
  w.modify_entity(item, [&](auto& e) {
    e.properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, wielder});
    e.properties.apply(PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, slot});
  });
}

// ---- Deadlines ----------------------------------------------------------------------------

void deadline_25_seconds_at_clock_base_100() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  add_object(w, kRock, far_away());

  // The first sweep only discovers that the rock is out of sight and starts its wait: 100 + 25
  // gives a deadline of 125. Removal needs a later sweep.
  Check::that(sweep(host).empty(), "first tick sweeps nothing");
  expect_deadline_between(w, kRock, 125.0, 126.0, "first tick");
  // Kept as an exact value so the loop can compare for equality. A deadline worked out anew at 110
  // would read about 135, which a loose range might hide less clearly.
  const double deadline = deadline_of(w, kRock);
  // The check is for no lifecycle record at all, which is stronger than having no deadline.
  Check::that(!w.entity_lifecycle_state(kPlayer), "the player never waits");

  // Ticks before the deadline keep the object and never push the deadline back.
  for (const double base : {110.0, 124.0}) {
    host.set_clock(base);
    Check::that(sweep(host).empty(), fmt::format("tick at {}", base));
    Check::that(w.get_visible_entity(kRock) != nullptr, fmt::format("still there at {}", base));
    Check::equal(deadline_of(w, kRock), deadline, fmt::format("deadline unchanged at {}", base));
  }

  host.set_clock(125.0);
  expect_swept(sweep(host), {kRock}, "tick at the deadline");
  // Visibility and storage are checked separately, because an object can be hidden while it is
  // still stored, as the explicit delete scenario shows.
  Check::that(w.get_visible_entity(kRock) == nullptr && !w.entities().contains(kRock), "gone");
  // The lifecycle record, the spatial body and the cell index are looked up one by one; a leftover
  // in any of them would outlive the entity it describes.
  Check::that(!w.entity_lifecycle_state(kRock) && w.scene().body(SpatialBodyId::entity(kRock)) == nullptr &&
                  !w.scene().indexed_entity_cell(kRock).has_value(),
              "no record, no body, not indexed");
}

void deadline_kept_while_away_and_dropped_when_seen() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  add_object(w, kRock, far_away());
  (void)sweep(host);
  const double deadline = deadline_of(w, kRock);

  // Moving about out of sight does not restart the clock.
  WorldEvents ev;
  host.set_clock(110.0);
  // The new spot is still in the far cell, so the position changes while the rock stays out of
  // sight. That separates "moved" from "seen".
  Check::that(w.apply_public_position_update(kRock, 1, at(kFarCell, 50.0F, 50.0F, 0.0F), ev), "moved away");
  Check::that(sweep(host).empty(), "tick at 110");
  // Equality with the saved value shows that the wait runs from the moment the rock went out of
  // sight. Restarted at 110, it would end at about 135.
  Check::equal(deadline_of(w, kRock), deadline, "deadline unchanged after a move");

  // Back in view before the deadline: no deadline at all.
  host.set_clock(120.0);
  // Five seconds of the wait are left at 120, so this is the case where sight must cancel a
  // deadline that has not yet run out.
  Check::that(w.apply_public_position_update(kRock, 1, at(kHomeCell, 90.0F, 10.0F, 0.0F), ev), "moved near");
  Check::that(sweep(host).empty(), "tick at 120");
  // With the deadline gone the record holds nothing else, so the whole record is expected to
  // disappear instead of staying behind empty.
  Check::that(!w.entity_lifecycle_state(kRock), "deadline dropped and the record compacted");

  // Out of sight again: a fresh 25 seconds from then, and nothing goes before it.
  host.set_clock(130.0);
  Check::that(w.apply_public_position_update(kRock, 1, far_away(), ev), "moved away again");
  Check::that(sweep(host).empty(), "tick at 130");
  // The second wait counts from 130, so it ends at 130 + 25 = 155 and takes nothing over from the
  // first one.
  expect_deadline_between(w, kRock, 155.0, 156.0, "second deadline");
  // 150 lies after the first deadline of about 125 and before the second of about 155. A sweep
  // that still went by the old deadline would remove the rock here.
  host.set_clock(150.0);
  Check::that(sweep(host).empty() && w.entities().contains(kRock), "still there at 150");
}

void unchanged_clock_never_removes() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  // Two ways of being out of sight: the rock has a place far from the player, the chest has no
  // place in the world at all.
  add_object(w, kRock, far_away());
  add_object(w, kChest, nowhere());
  (void)sweep(host);
  const double rock = deadline_of(w, kRock);
  // The host clock is not moved between these sweeps. Waiting is therefore measured in time and
  // not in ticks, however often the sweep runs.
  for (int i = 0; i < 5; ++i) {
    Check::that(sweep(host).empty(), fmt::format("tick {}", i));
  }
  Check::that(w.entities().contains(kRock) && w.entities().contains(kChest), "both still stored");
  Check::equal(deadline_of(w, kRock), rock, "deadline unchanged");
}

void explicit_delete_hidden_until_the_sweep() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  add_object(w, kRock, at(kHomeCell, 90.0F, 10.0F, 0.0F));
  add_object(w, kChest, at(kHomeCell, 92.0F, 10.0F, 0.0F));
  // Collected into a set so that the order in which the world lists its neighbours does not
  // matter. The player counts as one of its own neighbours in this listing.
  const auto nearby_guids = [&w] {
    std::set<Guid> out;
    for (const Entity* e : w.get_nearby_world_entities()) {
      out.insert(e->guid);
    }
    return out;
  };
  Check::that(nearby_guids() == std::set<Guid>{kPlayer, kRock, kChest}, "all three nearby");

  // A delete takes effect in two steps: the request hides the object from every visible lookup
  // checked here, and the next sweep removes it from the store and reports it.
  w.request_explicit_delete(kRock);
  Check::that(!w.is_entity_client_visible(kRock) && w.get_visible_entity(kRock) == nullptr, "hidden at once");
  Check::that(nearby_guids() == std::set<Guid>{kPlayer, kChest}, "no longer nearby");
  Check::that(w.entities().contains(kRock), "still stored until the sweep");
  Check::that(w.get_visible_entity(kChest) != nullptr, "the chest is unaffected");

  // Nothing moved and the clock did not advance: the next tick removes it anyway.
  expect_swept(sweep(host), {kRock}, "next tick");

  // A new description of a deleted object cancels the delete.
  w.request_explicit_delete(kChest);
  WorldEvents ev;
  // Taken from the store and not through `get_visible_entity`, which no longer finds an object
  // once its delete is requested. It is a copy, so it does not depend on the entry that the upsert
  // replaces.
  const Entity chest = *w.entities().get(kChest);
  // The result is Replaced and not Inserted because the delete had only been requested; no sweep
  // had yet taken the chest out of the store.
  Check::that(w.upsert_entity_from_create(chest, ev) == EntityUpsertKind::Replaced, "re-created");
  Check::that(!w.entity_lifecycle_state(kChest) && w.get_visible_entity(kChest) != nullptr, "visible again");
  Check::that(sweep(host).empty() && w.entities().contains(kChest), "kept by the next tick");
}

void held_objects_never_get_a_deadline() {
  using Setup = std::function<void(WorldState&, Guid)>;
  struct Case {
    std::string_view name;
    Setup setup;
    // The expected outcome: true means that the sweep gives the object no deadline, false that it
    // starts the normal 25-second wait.
    bool held;
  };
  const Case cases[] = {
      {"carried by the player",
       [](WorldState& w, Guid g) {
         // The link alone does not tell the player's inventory about the item, so the ownership
         // sync follows it. The order matters, as the sync has to find the link already written.
         set_container(w, g, kPlayer);
         w.sync_player_ownership_for_entity(g);
       },
       true},
      {"worn by the player",
       [](WorldState& w, Guid g) {
         set_wielder(w, g, kPlayer, 0x200);
         w.sync_player_ownership_for_entity(g);
       },
       true},
      {"previewed in an open container",
       [](WorldState& w, Guid g) {
         // All three facts are needed for this case: the link to the chest, the chest being open,
         // and the preview flag. The later case without the open chest expects the opposite
         // result.
         set_container(w, g, kChest);
         w.open_container(kChest);
         w.set_container_preview(g, true);
       },
       true},
      {"inside a closed container", [](WorldState& w, Guid g) { set_container(w, g, kChest); }, true},
      {"wielded by a known creature", [](WorldState& w, Guid g) { set_wielder(w, g, kCreature, 1); }, true},
      {"attached to a physics parent",
       [](WorldState& w, Guid g) { w.modify_entity(g, [&](auto& e) { e.set_physics_parent(kCreature); }); }, true},
      {"shown in a trade",
       [](WorldState& w, Guid g) {
         // No public call for this mark is used here; the record is created on demand and the flag
         // written straight into it.
         w.edit_unchecked([&](auto& parts) { parts.entity_lifecycle.get_or_default_for_update(g).trade_preview = true; });
       },
       true},
      {"preview of a closed container",
       [](WorldState& w, Guid g) {
         // The link is the same as in "inside a closed container", which is held. The flag alone
         // turns the result round: a preview is held by its container only while that container is
         // open.
         set_container(w, g, kChest);
         w.set_container_preview(g, true);
       },
       false},
      {"wielded by an unknown creature", [](WorldState& w, Guid g) { set_wielder(w, g, kStranger, 1); }, false},
      {"held by nothing", [](WorldState&, Guid) {}, false},
  };
  for (const Case& c : cases) {
    // Each case gets a world of its own, so no link, open container or record from one case can
    // hold the object in the next.
    World host = on_host_clock(world_with_player(), 100.0);
    WorldState& w = host.state();
    add_object(w, kChest, at(kHomeCell, 86.0F, 7.0F, 0.0F));
    add_object(w, kCreature, at(kHomeCell, 88.0F, 7.0F, 0.0F));
    // The rock has no place in the world, so sight cannot keep it. Whatever holds it must come
    // from the setup; the chest and the creature are there as holders the world knows.
    add_object(w, kRock, nowhere());
    c.setup(w, kRock);
    Check::that(sweep(host).empty(), fmt::format("{}: nothing swept", c.name));
    if (c.held) {
      Check::that(!has_deadline(w, kRock), fmt::format("{}: no deadline", c.name));
    } else {
      expect_deadline_between(w, kRock, 125.0, 126.0, c.name);
    }
  }
}

void without_a_player_every_unretained_object_waits() {
  World host = on_host_clock(WorldState::synthetic(), 100.0);
  WorldState& w = host.state();
  const Guid loose{0x70000010};
  const Guid boxed{0x70000011};
  // Near the player this spot would keep the rock in view. Without a player there is no vicinity
  // to be in, so it waits just like the object with no place.
  add_object(w, kRock, home());
  add_object(w, loose, nowhere());
  // Real contents are held by their container even when the container itself is unknown.
  add_contained(w, boxed, kChest);
  Check::that(w.get_nearby_world_entities().empty(), "no player, no vicinity");
  Check::that(sweep(host).empty(), "first tick");
  expect_deadline_between(w, kRock, 125.0, 126.0, "placed object");
  expect_deadline_between(w, loose, 125.0, 126.0, "off-world object");
  Check::that(!has_deadline(w, boxed), "contained object");
  // Both waits began at 100, so the clock at 125 ends them in the same sweep.
  host.set_clock(125.0);
  expect_swept(sweep(host), {kRock, loose}, "sweep without a player");
  // The chest was never added to this world, yet its content stays. An unknown wielder, in
  // contrast, holds nothing, as the table of held objects shows.
  Check::that(w.entities().size() == 1 && w.entities().contains(boxed), "the contained object stays");
}

void indoor_player_keeps_near_neighbours_visible() {
  // The distance rule on its own (empty neighbourhood): an indoor player at x 0 of landblock
  // 0x20, objects in the adjacent landblock 0x21 at x 192, that is 384 units away on the grid.
  {
    WorldState w = WorldState::synthetic();
    w.seed_local_player_entity(kPlayer, "Tester", at(0x20100105, 0.0F, 50.0F, 0.0F));
    struct Case {
      std::string_view name;
      WorldPosition pos;
      bool visible;
    };
    // A landblock is 192 units wide, so x 192 in the next block is 192 + 192 = 384 units from x 0,
    // and x 100 is 292. The limit itself is included. Height counts too: one unit up makes the
    // distance about 384.001, which is just too far.
    const Case cases[] = {
        {"exactly 384 units", at(0x21100039, 192.0F, 50.0F, 0.0F), true},
        {"just over 384 units", at(0x21100039, 192.0F, 50.0F, 1.0F), false},
        {"292 units", at(0x21100022, 100.0F, 50.0F, 0.0F), true},
    };
    for (const Case& c : cases) {
      const Entity e = Entity::new_(kRock, "Rock", c.pos);
      // The object is passed in and never stored in this world. The empty set means that no
      // neighbourhood lists it, so distance alone decides.
      Check::equal(w.is_conservatively_visible_world_entity(e, {}), c.visible, c.name);
      // Being listed is enough whatever the distance, which is why this holds for the case beyond
      // 384 units as well.
      Check::that(w.is_conservatively_visible_world_entity(e, {kRock}), fmt::format("{}: listed nearby", c.name));
    }
  }

  // Through the tick: a player indoors at the western rim (landblock x 1), where the scene's
  // neighbourhood never reaches landblock x 0 and reaches no further east than x 2.
  World host = on_host_clock(WorldState::synthetic(), 100.0);
  WorldState& w = host.state();
  const std::uint32_t indoor = 0x01800105;
  // On the grid the player stands at 1 * 192 + 10 = 202. The three objects lie at 20, at 3 * 192 =
  // 576 and at 576 + 100 = 676, which gives distances of 182, 374 and 474 with y and z equal.
  w.seed_local_player_entity(kPlayer, "Tester", at(indoor, 10.0F, 96.0F, 0.0F));
  const Guid rim{0x70000031};    // adjacent landblock x 0: 182 units
  const Guid near2{0x70000032};  // landblock x 3: 374 units
  const Guid far3{0x70000033};   // landblock x 3: 474 units
  add_object(w, rim, at(0x00800005, 20.0F, 96.0F, 0.0F));
  add_object(w, near2, at(0x03800005, 0.0F, 96.0F, 0.0F));
  add_object(w, far3, at(0x03800025, 100.0F, 96.0F, 0.0F));
  const auto nearby = w.scene().get_nearby_entities(indoor);
  // A precondition for the checks below: if the scene listed one of the objects, it would stay
  // visible for that reason and the distance rule would not be put to the test.
  Check::that(!nearby.contains(rim) && !nearby.contains(near2) && !nearby.contains(far3),
              "none of them is in the scene's neighbourhood");
  Check::that(sweep(host).empty(), "tick");
  Check::that(!has_deadline(w, rim), "the adjacent neighbour within 384 units stays visible");
  Check::that(!has_deadline(w, near2), "374 units away stays visible");
  // Beyond 384 units and not listed, so neither rule applies and the wait starts at 100 as it
  // would for any object out of sight.
  expect_deadline_between(w, far3, 125.0, 126.0, "474 units away");
}

// ---- Re-creation and retention facts ------------------------------------------------------

void upsert_replaces_in_place() {
  WorldState w = world_with_player();
  WorldEvents ev;
  const Entity rock = Entity::new_(kRock, "Rock", at(kHomeCell, 90.0F, 10.0F, 0.0F));
  Check::that(w.upsert_entity_from_create(rock, ev) == EntityUpsertKind::Inserted, "inserted");
  expect_kinds(ev, {"EntitySpawned"}, "first description");
  Check::that(*event_at<events::EntitySpawned>(ev, 0, "spawned").entity == rock, "spawned copy");

  Entity moved = rock;
  moved.position = at(kHomeCell, 91.0F, 10.0F, 0.0F);
  // The list is emptied before each upsert so that `expect_kinds` sees the events of that one call
  // and not those of the calls before it.
  ev.clear();
  Check::that(w.upsert_entity_from_create(moved, ev) == EntityUpsertKind::Replaced, "replaced");
  expect_kinds(ev, {"EntityReplaced"}, "second description");
  Check::that(*event_at<events::EntityReplaced>(ev, 0, "replaced").entity == moved, "replaced copy");
  // The two entries are the player and the rock. A third would mean that the second description
  // was added beside the first.
  Check::that(w.entities().size() == 2 && *w.entities().get(kRock) == moved, "one entry, the new one");
  // The body is a separate object from the stored entity, so its pose has to follow the
  // replacement; otherwise the scene would still place the rock at x 90.
  Check::equal(w.scene().body(SpatialBodyId::entity(kRock))->pose, moved.position, "body moved");

  // Hidden descriptions announce their invisibility right after the spawn or replacement.
  Entity hidden = moved;
  hidden.physics_state = common::PhysicsState::HIDDEN;
  ev.clear();
  (void)w.upsert_entity_from_create(hidden, ev);
  expect_kinds(ev, {"EntityReplaced", "EntityVisibilityChanged"}, "hidden replacement");
  Check::that(event_at<events::EntityVisibilityChanged>(ev, 1, "hidden") ==
                  events::EntityVisibilityChanged{kRock, false},
              "invisible");
  // A guid new to this world, so the same announcement is checked after a spawn as well as after a
  // replacement, this time with the other physics state.
  Entity cloaked = Entity::new_(kChest, "Chest", at(kHomeCell, 92.0F, 10.0F, 0.0F));
  cloaked.physics_state = common::PhysicsState::CLOAKED;
  ev.clear();
  (void)w.upsert_entity_from_create(cloaked, ev);
  expect_kinds(ev, {"EntitySpawned", "EntityVisibilityChanged"}, "cloaked spawn");

  // A replacement off-world retires the body.
  Entity packed = moved;
  packed.position = nowhere();
  ev.clear();
  (void)w.upsert_entity_from_create(packed, ev);
  Check::that(w.scene().body(SpatialBodyId::entity(kRock)) == nullptr, "body retired");
}

void upsert_keeps_preview_marks_only_while_they_apply() {
  struct Case {
    std::string_view name;
    Guid stored_in;     ///< the container of the stored object
    Guid described_in;  ///< the container the new description names
    bool chest_open;
    bool trade_lists_it;
    bool container_preview;  ///< flag after the upsert
    bool trade_preview;
  };
  // Either link to the open chest is enough: in the first case only the new description names it,
  // in the second only the stored object does. With the chest closed, both links together do not
  // keep the flag. The trade mark stays only where the trade lists the rock.
  const Case cases[] = {
      {"described in the open chest", Guid::null(), kChest, true, false, true, false},
      {"stored in the open chest, described loose", kChest, Guid::null(), true, false, true, false},
      {"chest closed", kChest, kChest, false, false, false, false},
      {"listed in the open trade", Guid::null(), Guid::null(), false, true, false, true},
  };
  for (const Case& c : cases) {
    WorldState w = world_with_player();
    add_object(w, kChest, at(kHomeCell, 86.0F, 7.0F, 0.0F));
    add_object(w, kRock, nowhere());
    set_container(w, kRock, c.stored_in);
    if (c.chest_open) {
      w.open_container(kChest);
    }
    // An open trade exists in every case. Where the trade mark is dropped, it is because the rock
    // is not listed and not because there is no trade.
    w.edit_unchecked([&](auto& parts) { parts.trade = world::state::TradeState{}; });
    if (c.trade_lists_it) {
      w.edit_unchecked([&](auto& parts) { parts.trade->partner_side.items = {kRock}; });
    }
    // Every mark is set in advance, whether or not it applies, so that the upsert alone decides
    // what remains. It has to drop the delete request and the deadline in all cases.
    w.edit_unchecked([&](auto& parts) {
      auto& state = parts.entity_lifecycle.get_or_default_for_update(kRock);
      state.container_preview = true;
      state.trade_preview = true;
      state.explicit_delete_requested = true;
      state.prune_deadline = 1.0;
    });

    Entity described = *w.entities().get(kRock);
    described.properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, c.described_in});
    WorldEvents ev;
    Check::that(w.upsert_entity_from_create(described, ev) == EntityUpsertKind::Replaced,
                fmt::format("{}: replaced", c.name));
    // When no mark survives there may be no record left, as with the closed chest. A default
    // record then stands in for it, so the checks below read the same in both situations.
    const auto after = w.entity_lifecycle_state(kRock).value_or(world::state::EntityLifecycleState{});
    Check::that(!after.explicit_delete_requested && !after.prune_deadline,
                fmt::format("{}: delete and deadline cancelled", c.name));
    Check::equal(after.container_preview, c.container_preview, fmt::format("{}: container preview", c.name));
    Check::equal(after.trade_preview, c.trade_preview, fmt::format("{}: trade preview", c.name));
  }
}

void snapshot_reports_exactly_its_facts() {
  WorldState w = world_with_player();
  add_object(w, kRock, nowhere());
  w.edit_unchecked([&](auto& parts) {
    auto& state = parts.entity_lifecycle.get_or_default_for_update(kRock);
    state.trade_preview = true;
    state.container_preview = true;
    state.explicit_delete_requested = true;
    state.prune_deadline = 50.0;
  });
  // Fields not named here keep their defaults and are compared too. The equality therefore also
  // shows that the rock, which has no place, is not reported as in the world or held by a
  // container.
  const EntityRetentionSnapshot expected{.trade_preview = true,
                                         .container_preview = true,
                                         .explicit_delete_requested = true,
                                         .prune_deadline_expired = true};
  Check::that(w.retention_snapshot(kRock, 60.0) == expected, "exactly those facts, not in the world");
  // The boundary is inclusive: with a deadline of 50.0, a time of 50.0 counts as expired and 49.5
  // does not.
  Check::that(w.retention_snapshot(kRock, 50.0)->prune_deadline_expired, "expired at the deadline itself");
  Check::that(!w.retention_snapshot(kRock, 49.5)->prune_deadline_expired, "not before");
  // This must come before the chest is added below. An object that is not stored gives an empty
  // result, not a snapshot with all facts false.
  Check::that(!w.retention_snapshot(kChest, 60.0), "nothing for an object not stored");

  // Without a record, a container link alone holds the object.
  add_object(w, kChest, home());
  // The creature is not stored in this world, so the link counts without its target being known.
  set_container(w, kChest, kCreature);
  Check::that(w.retention_snapshot(kChest, 60.0) ==
                  EntityRetentionSnapshot{.in_world = true, .retained_by_container = true},
              "placed and contained");
}

void wielded_by_an_unknown_creature_is_unretained() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  const Guid sword{0x70000040};
  const Guid axe{0x70000041};
  add_object(w, kCreature, at(kHomeCell, 88.0F, 7.0F, 0.0F));
  add_object(w, sword, nowhere());
  set_wielder(w, sword, kStranger, 1);
  add_object(w, axe, nowhere());
  set_wielder(w, axe, kCreature, 1);

  Check::that(!w.retention_snapshot(sword, w.world_now_secs())->wielder_known, "wielder not known");
  // Does two things at once: it reports that nothing holds the sword and sets its deadline to the
  // present moment, skipping the 25-second wait.
  Check::that(w.mark_entity_immediately_eligible_for_pruning_if_unretained(sword), "sword eligible");
  const double d = deadline_of(w, sword);
  // The current time is read after the deadline was set, so it is a valid upper bound; 100 is the
  // lower one because the host clock started there.
  Check::that(d >= 100.0 && d <= w.world_now_secs(), fmt::format("deadline now, got {}", d));
  // A known wielder holds the axe, so the call answers no and must leave no record behind either.
  Check::that(!w.mark_entity_immediately_eligible_for_pruning_if_unretained(axe) && !w.entity_lifecycle_state(axe),
              "the axe's wielder is known");
  Check::that(!w.mark_entity_immediately_eligible_for_pruning_if_unretained(kChest), "unknown guid");
  expect_swept(sweep(host), {sword}, "next tick");
}

// ---- Removal of holders -------------------------------------------------------------------

void removal_detaches_contents_and_wielded_items() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  const Guid loose{0x70000051};  // in the chest
  const Guid tied{0x70000052};   // in the chest, attached to the rock
  const Guid sword{0x70000053};  // wielded by the creature, placed with it
  const Guid bag{0x70000054};    // carried by the player
  const Guid gem{0x70000055};    // in the bag
  add_object(w, kChest, at(kHomeCell, 86.0F, 7.0F, 0.0F));
  add_object(w, kRock, at(kHomeCell, 87.0F, 7.0F, 0.0F));
  add_object(w, kCreature, at(kHomeCell, 88.0F, 7.0F, 0.0F));
  add_contained(w, loose, kChest);
  add_contained(w, tied, kChest);
  // Gives this item two holders, the chest and the rock, so that the loss of one can be told apart
  // from the loss of both.
  w.modify_entity(tied, [&](auto& e) { e.set_physics_parent(kRock); });
  add_object(w, sword, at(kHomeCell, 88.0F, 7.0F, 1.0F));
  set_wielder(w, sword, kCreature, 0x100000);
  add_contained(w, bag, kPlayer);
  add_contained(w, gem, bag);
  // The sync is called for the bag alone, and the gem is then expected in the inventory too: what
  // lies in a carried bag counts as carried.
  w.sync_player_ownership_for_entity(bag);
  Check::that(w.player().inventory.contains(gem), "gem carried in the bag");
  Check::that(sweep(host).empty() && w.entity_lifecycle().empty(), "everything held or in view");

  // remove_entity itself reports nothing; the sweep does.
  w.edit_unchecked([&](auto& parts) {
    // The sweep above left no records, so one is written by hand to show that removal clears it.
    // The deadline of 500 is far ahead of the clock at 100 and cannot cause a removal itself.
    parts.entity_lifecycle.get_or_default_for_update(kChest).prune_deadline = 500.0;
  });
  Check::that(w.remove_entity(kChest).has_value(), "chest removed");
  Check::that(!w.entity_lifecycle_state(kChest) && w.scene().body(SpatialBodyId::entity(kChest)) == nullptr,
              "chest record and body gone");
  Check::equal(container_of(w, loose), Guid::null(), "loose item detached");
  // The chest was the only holder, so the item is due at once instead of after 25 seconds.
  Check::that(deadline_of(w, loose) <= w.world_now_secs(), "loose item eligible now");
  Check::equal(container_of(w, tied), Guid::null(), "tied item detached");
  Check::that(!w.entity_lifecycle_state(tied), "its physics parent still holds the tied item");

  Check::that(w.remove_entity(kCreature).has_value(), "creature removed");
  // Looked up after the removal, so that the checks below see the sword as the removal left it.
  const Entity* s = w.entities().get(sword);
  // The two properties end differently: the wielder is absent altogether, while the slot is still
  // there with the value 0.
  Check::that(!common::get_instance_prop(*s, PropertyInstanceId::Wielder) &&
                  common::get_int_prop(*s, PropertyInt::CurrentWieldedLocation) == 0,
              "sword loses its wielder and slot");
  // Only the cell is cleared to 0, which takes the sword out of the world; the coordinates 88, 7,
  // 1 stay as they were.
  Check::that(s->position == at(0, 88.0F, 7.0F, 1.0F), "sword leaves the world with its holder");
  Check::that(w.scene().body(SpatialBodyId::entity(sword)) == nullptr &&
                  !w.scene().indexed_entity_cell(sword).has_value(),
              "sword body and index entry gone");
  Check::that(deadline_of(w, sword) <= w.world_now_secs(), "sword eligible now");

  Check::that(w.remove_entity(bag).has_value(), "bag removed");
  Check::equal(container_of(w, gem), Guid::null(), "gem detached");
  // The gem was carried only by way of the bag, so losing the bag must take it out of the
  // inventory as well as out of the container.
  Check::that(!w.player().inventory.contains(gem), "gem no longer carried");
  Check::that(has_deadline(w, gem), "gem eligible");

  // The clock still stands at 100. The three items go in this sweep because the removals made them
  // due at once.
  expect_swept(sweep(host), {loose, sword, gem}, "next tick");
  Check::that(w.entities().contains(tied) && w.entities().contains(kRock), "the tied item and its parent stay");
}

// ---- Container previews -------------------------------------------------------------------

/// What viewing a ground container does: the container is open and every listed item sits in it
/// off-world, flagged as a preview.
void open_container(WorldState& w, Guid container, const std::vector<Guid>& items) {
  w.open_container(container);
  for (const Guid item : items) {
    if (!w.entities().contains(item)) {
      add_contained(w, item, container);
    } else {
      // An item the world already knows may be lying somewhere, so it is relinked and then taken
      // out of the world. A new item is created directly as contained.
      set_container(w, item, container);
      (void)w.clear_entity_world_presence(item);
    }
    w.set_container_preview(item, true);
  }
}

/// What closing it does: collect the previews, close, and mark them.
std::vector<Guid> close_container(WorldState& w, Guid container) {
  // The list must be taken first: marking clears the flags, and also the container link of items
  // that nothing else holds, so the previews could not be found afterwards.
  auto previews = w.current_container_preview_item_guids(container);
  w.close_container(container);
  w.mark_container_preview_entities_for_prune(previews);
  return previews;
}

void container_preview_across_open_close_reopen() {
  World host = on_host_clock(world_with_player(), 100.0);
  WorldState& w = host.state();
  add_object(w, kChest, at(kHomeCell, 86.0F, 7.0F, 0.0F));
  const Guid first{0x70000061};
  const Guid second{0x70000062};
  const Guid kept{0x70000063};
  const Guid later{0x70000064};
  // Listed out of order on purpose for the check below, which expects the guids ascending: 0x61,
  // 0x62, 0x63.
  open_container(w, kChest, {second, kept, first});
  // Something else keeps this one: it is also in the player's inventory.
  w.add_to_player_inventory(kept);
  Check::that(w.current_container_preview_item_guids(kChest) == std::vector<Guid>{first, second, kept},
              "previews ascending");

  // While open the previews are held, and a new description of one keeps its flag.
  Check::that(sweep(host).empty(), "tick while open");
  Check::that(!has_deadline(w, first) && !has_deadline(w, second), "no deadlines while open");
  WorldEvents ev;
  const Entity again = *w.entities().get(first);
  Check::that(w.upsert_entity_from_create(again, ev) == EntityUpsertKind::Replaced, "re-described");
  // Reading the flag without testing for a record is sound only while the record exists; here the
  // flag itself keeps it in place.
  Check::that(w.entity_lifecycle_state(first)->container_preview, "flag kept while open");

  Check::that(close_container(w, kChest) == std::vector<Guid>{first, second, kept}, "closed with three previews");
  Check::that(!w.open_containers().contains(kChest), "no longer open");
  for (const Guid g : {first, second}) {
    Check::equal(container_of(w, g), Guid::null(), fmt::format("{}: container forgotten", g));
    const auto state = w.entity_lifecycle_state(g);
    // An item with no other holder loses its flag and becomes due at once, so its record now
    // exists only for the deadline.
    Check::that(state && !state->container_preview && state->prune_deadline &&
                    *state->prune_deadline <= w.world_now_secs(),
                fmt::format("{}: unflagged, deadline now", g));
  }
  Check::equal(container_of(w, kept), kChest, "kept item stays in the chest");
  // The inventory holds this item, so closing gives it no deadline. Once the flag is cleared the
  // record is empty and is expected to be gone.
  Check::that(!w.entity_lifecycle_state(kept), "kept item: only its flag cleared");

  expect_swept(sweep(host), {first, second}, "tick after closing");
  Check::that(w.entities().contains(kept) && w.entities().contains(kChest), "kept item and chest stay");

  // Reopening flags only what the new listing names; the kept item stays unflagged.
  open_container(w, kChest, {later});
  // The kept item still has its container link to the chest but is not listed. The listing
  // therefore goes by the preview flag and not by the link alone.
  Check::that(w.current_container_preview_item_guids(kChest) == std::vector<Guid>{later}, "only the new listing");
  Check::that(!w.entity_lifecycle_state(kept), "kept item unflagged");
  Check::that(close_container(w, kChest) == std::vector<Guid>{later}, "closed again");
  expect_swept(sweep(host), {later}, "tick after closing again");
  Check::that(w.entities().contains(kept), "kept item still there");
}

}  // namespace

// Appends to the list and leaves what is already in it. The scenario functions are local to this
// source, so one that is not added here cannot be reached by the runner.
void register_world_liveness_scenarios(std::vector<Scenario>& out) {
  out.push_back({"liveness/deadline_25_seconds_at_clock_base_100", deadline_25_seconds_at_clock_base_100});
  out.push_back({"liveness/deadline_kept_while_away_and_dropped_when_seen",
                 deadline_kept_while_away_and_dropped_when_seen});
  out.push_back({"liveness/unchanged_clock_never_removes", unchanged_clock_never_removes});
  out.push_back({"liveness/explicit_delete_hidden_until_the_sweep", explicit_delete_hidden_until_the_sweep});
  out.push_back({"liveness/held_objects_never_get_a_deadline", held_objects_never_get_a_deadline});
  out.push_back({"liveness/without_a_player_every_unretained_object_waits",
                 without_a_player_every_unretained_object_waits});
  out.push_back({"liveness/indoor_player_keeps_near_neighbours_visible", indoor_player_keeps_near_neighbours_visible});
  out.push_back({"liveness/upsert_replaces_in_place", upsert_replaces_in_place});
  out.push_back({"liveness/upsert_keeps_preview_marks_only_while_they_apply",
                 upsert_keeps_preview_marks_only_while_they_apply});
  out.push_back({"liveness/snapshot_reports_exactly_its_facts", snapshot_reports_exactly_its_facts});
  out.push_back({"liveness/wielded_by_an_unknown_creature_is_unretained",
                 wielded_by_an_unknown_creature_is_unretained});
  out.push_back({"liveness/removal_detaches_contents_and_wielded_items", removal_detaches_contents_and_wielded_items});
  out.push_back({"liveness/container_preview_across_open_close_reopen", container_preview_across_open_close_reopen});
}

}  // namespace sorrelwick::scenarios
