// SPDX-License-Identifier: MIT
// Scenarios of the inventory events as a host feeds them through message routing: the contents
// of an opened container and the preview cycle that ends with the container's closing, moves
// into containers, into the world and into a wielder's hands, and identify responses for world
// objects and for a vendor's items.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/fixtures/event_checks.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/assessment/assessment.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyUpdate;
using common::WorldPosition;
using world::events::WorldEvent;
using world::events::WorldEvents;
using world::state::WorldState;
namespace events = world::events;
namespace ge = protocol::game_events;
namespace msg = protocol::game_messages;

// Feeds hand-built server messages to a simulated host and checks two results of each: the exact
// events that come out, in order, and the world state left behind. A scenario seeds one player,
// describes its objects with create(), wraps a server event with game_event() and drives it
// through the host. The event list is checked for its kinds or its size before a scenario indexes
// into it, so that order of checks has to stay. Each scenario builds its own host, so the
// scenarios share only constants and can run in any order. register_inventory_scenarios() at the
// end hands them out under their names.
const Guid kPlayer{0x50000001};
const Guid kChest{0x70000010};
const Guid kPack{0x70000020};
const Guid kOgre{0x60000001};
// The player and the objects created on the ground all stand in this cell, so the scene index
// check for the apple asks about the cell it started in.
constexpr std::uint32_t kCell = 0x01020001;

// The player, driven as a host drives it on the host-set clock. The scenarios read what they
// check from its state (`WorldState& world = host.state()`).
World world_with_player() {
  // Scenarios bind a reference to host.state(), so the returned host has to stay in a local
  // variable for as long as that reference is used.
  World host = World::synthetic();
  // The time is set by hand, so the prune deadline checked after closing a chest is compared with
  // a clock the scenario controls.
  host.set_clock(100.0);
  host.seed_player(kPlayer, "Me", WorldPosition{kCell, {10, 20, 0}, {}});
  return host;
}

// The recipient goes into the event header, not into the payload. Wielding depends on that: the
// same WieldObject payload makes the player or the ogre the wielder, according to this argument.
protocol::GameMessage game_event(protocol::GameEventMessage::Kind kind, Guid recipient = kPlayer) {
  return msg::GameEvent{protocol::GameEventMessage{protocol::GameEventHeader{recipient}, std::move(kind)}};
}

// An object description: on the ground next to the player, or (without a cell) off-world, and
// inside `container` when one is given.
protocol::GameMessage create(Guid guid, std::string name, bool on_ground, std::optional<Guid> container = {}) {
  auto d = protocol::ObjectDescriptionData::with_guid(guid);
  d.public_description.name = std::move(name);
  // Without a position the object is described but stands nowhere, as a carried or contained thing
  // does. On the ground it lies at x = 12, two units from the player at x = 10.
  if (on_ground) {
    d.position = WorldPosition{kCell, {12, 20, 0}, {}};
  }
  // The container is only named, not looked up, so it may be an object that was never described.
  // One scenario relies on this by naming the ogre without creating it.
  if (container) {
    d.public_description.container = container->value();
  }
  return msg::ObjectCreate{std::move(d)};
}

using fixtures::drive;
using fixtures::expect_kinds;
using fixtures::kinds;
using fixtures::sweep;

// False covers two cases: the object has no lifecycle state at all, or it has one with the flag
// cleared. A scenario that must tell them apart has to ask for the lifecycle state itself.
bool is_preview(const WorldState& world, Guid guid) {
  const auto state = world.entity_lifecycle_state(guid);
  return state && state->container_preview;
}

// The entity is dereferenced without a check, so `guid` must be stored in the world. An empty
// result means that the stored object has no container property.
std::optional<Guid> container_of(const WorldState& world, Guid guid) {
  return common::get_instance_prop(*world.entities().get(guid), PropertyInstanceId::Container);
}

// The expected report of a listed item holds this single update. Events are compared whole, so an
// extra update, such as the wielder reset that a real move reports, would fail the comparison.
WorldEvent in_container(Guid item, Guid container) {
  return events::PropertiesUpdated{item, {PropertyUpdate::InstanceId{PropertyInstanceId::Container, container}}};
}

// Entries keep the order of `items`, and guids are passed on whether or not the world knows them.
ge::ViewContents contents(Guid container, std::vector<Guid> items) {
  ge::ViewContents view{container, {}};
  for (const Guid g : items) {
    view.items.push_back(protocol::ContentsEntry{g, 0});
  }
  return view;
}

// ---- Contents and previews ---------------------------------------------------------------------

void view_contents_flags_the_stored_items() {
  // The chest lists two guids, but only the coin was described beforehand. Two listed items
  // therefore give one property event, after the event for the chest itself.
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid coin{0x80000001};
  const Guid unknown{0x80000099};
  drive(host, create(kChest, "Chest", true));
  drive(host, create(coin, "Coin", false));

  const WorldEvents ev = drive(host, game_event(contents(kChest, {coin, unknown})));

  expect_kinds(ev, {"ContainerOpened", "PropertiesUpdated"}, "events");
  Check::that(ev[0] == WorldEvent{events::ContainerOpened{kChest}}, "the chest opened");
  Check::that(ev[1] == in_container(coin, kChest), "the coin reported inside the chest");
  Check::that(world.open_containers().contains(kChest), "the chest is open");
  Check::that(is_preview(world, coin), "the coin is a preview");
  // The unknown guid must leave no trace: no event above and no placeholder entity here.
  Check::that(!world.entities().contains(unknown), "no object is made up for an undescribed guid");
  Check::that(!world.player().inventory.contains(coin), "a ground chest's contents are not the player's");

  // Consumed even with nothing to list, in a world that holds nothing.
  WorldState empty = WorldState::synthetic();
  // This calls the handler directly instead of drive(), because the outcome it returns is part of
  // the check. The events go into `none`, which starts empty.
  WorldEvents none;
  Check::that(world::handlers::handle_message(empty, game_event(contents(kChest, {})), none) ==
                  world::handlers::MessageOutcome::Applied,
              "consumed");
  expect_kinds(none, {"ContainerOpened"}, "events of an empty list");
}

// The apple starts on the ground with a body, and being listed in the chest has to remove both
// position and body. Compare putting_a_ground_item_into_a_pack(), where a real move reports the
// same removal with two more events.
void view_contents_takes_ground_items_out_silently() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid apple{0x80000002};
  drive(host, create(kChest, "Chest", true));
  drive(host, create(apple, "Apple", true));
  // The id is taken while the apple still lies on the ground, so the same body can be looked up
  // after the listing has removed it.
  const auto body = world.canonical_body_id(apple);
  // Without this check the later test for a missing body would also pass if there had never been
  // one.
  Check::that(world.scene().body(body) != nullptr, "the apple on the ground has a body");

  const WorldEvents ev = drive(host, game_event(contents(kChest, {apple})));

  // The server is describing what is inside, not moving anything: no move or body events.
  expect_kinds(ev, {"ContainerOpened", "PropertiesUpdated"}, "events");
  Check::that(ev[1] == in_container(apple, kChest), "the apple reported inside the chest");
  // Landblock 0 means that the object has no place in the world. The entity is changed directly
  // here, and no EntityMoved tells the host.
  Check::equal(world.entities().get(apple)->position.landblock_id, 0U, "the apple's landblock");
  Check::that(world.scene().body(body) == nullptr, "the apple's body is gone");
  Check::that(!world.scene().is_entity_nearby(apple, kCell), "the apple left the scene index");
  Check::that(is_preview(world, apple), "the apple is a preview");
}

// The gem is described with the chest as its container before the chest opens. The listing then
// changes no property, so there is nothing to report, yet the preview flag must still be set.
void view_contents_leaves_known_contents_unreported() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid gem{0x80000003};
  drive(host, create(kChest, "Chest", true));
  drive(host, create(gem, "Gem", false, kChest));
  // Naming a container is not enough to make a preview; the container must also be open.
  Check::that(!is_preview(world, gem), "not a preview while the chest is closed");

  const WorldEvents ev = drive(host, game_event(contents(kChest, {gem})));

  expect_kinds(ev, {"ContainerOpened"}, "events");
  Check::that(is_preview(world, gem), "the gem is flagged all the same");
}

// Runs two containers side by side: a chest on the ground with the loot, and a pack carried by the
// player with the gem. Both items become previews, but closing the containers must forget only the
// loot.
void closing_a_chest_lets_the_next_tick_forget_its_previews() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid loot{0x80000004};
  const Guid gem{0x80000005};
  drive(host, create(kChest, "Chest", true));
  drive(host, create(kPack, "Pack", false, kPlayer));
  // The loot is created without a container; it gets one from the chest's listing below.
  drive(host, create(loot, "Loot", false));
  drive(host, create(gem, "Gem", false, kPack));
  // The gem names the pack as its container, not the player, so this also shows that the inventory
  // reaches through carried packs.
  Check::that(world.player().inventory.contains(kPack) && world.player().inventory.contains(gem), "the pack is carried");
  drive(host, game_event(contents(kChest, {loot})));
  drive(host, game_event(contents(kPack, {gem})));

  // Closing clears the loot's container and its preview flag, but the only event is
  // ContainerClosed. The cleared property is not reported.
  WorldEvents ev = drive(host, game_event(ge::CloseGroundContainer{kChest}));
  expect_kinds(ev, {"ContainerClosed"}, "closing the chest");
  Check::that(ev[0] == WorldEvent{events::ContainerClosed{kChest}}, "the chest closed");
  Check::that(!world.open_containers().contains(kChest), "the chest is no longer open");
  Check::that(!is_preview(world, loot), "the loot is no longer a preview");
  Check::equal(support::describe(container_of(world, loot)), std::string("nothing"), "the loot's container");
  // The lifecycle state must outlive the preview flag, because it now carries the deadline by
  // which the sweep finds the loot.
  const auto deadline = world.entity_lifecycle_state(loot)->prune_deadline;
  Check::that(deadline.has_value(), "the loot has a deadline");
  // A deadline at or before the present is due, so the next sweep removes the loot without the
  // clock being moved on.
  Check::that(*deadline <= world.world_now_secs(), "the deadline is due now");

  // The removal of the body is reported before the despawn, which puts EntityDespawned at index 1.
  ev = sweep(host);
  expect_kinds(ev, {"RuntimeBodyRemoved", "EntityDespawned"}, "the next tick");
  Check::that(ev[1] == WorldEvent{events::EntityDespawned{loot}}, "the loot is forgotten");
  Check::that(world.entities().contains(kChest), "the chest stays");

  // The pack's contents belong to the player: closing the pack only drops the preview flag.
  ev = drive(host, game_event(ge::CloseGroundContainer{kPack}));
  expect_kinds(ev, {"ContainerClosed"}, "closing the pack");
  Check::that(!is_preview(world, gem), "the gem is no longer a preview");
  // This is stricter than the preview check above: no lifecycle state may remain, so no deadline
  // is left for a later sweep to act on.
  Check::that(!world.entity_lifecycle_state(gem).has_value(), "the gem has no deadline or mark");
  // The empty sweep separates the pack from the chest, whose closing made the same call return two
  // events.
  expect_kinds(sweep(host), {}, "a tick after closing the pack");
  Check::that(world.entities().contains(gem) && world.player().inventory.contains(gem), "the gem stays carried");
  Check::equal(*container_of(world, gem), kPack, "the gem's container");
}

// Covers the reverse order of the listing scenarios: the chest is opened empty, and its content is
// described afterwards. Creating an object therefore has to consult the set of open containers.
void items_created_in_an_open_chest_are_previews() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid late{0x80000006};
  const Guid elsewhere{0x80000007};
  drive(host, create(kChest, "Chest", true));
  drive(host, game_event(contents(kChest, {})));

  drive(host, create(late, "Late arrival", false, kChest));
  // This container was neither opened nor described, so the object stays an ordinary one and
  // survives the sweep below.
  drive(host, create(elsewhere, "Elsewhere", false, kOgre));
  Check::that(is_preview(world, late), "created inside the open chest: a preview");
  Check::that(!is_preview(world, elsewhere), "created inside a closed container: not a preview");

  drive(host, game_event(ge::CloseGroundContainer{kChest}));
  const WorldEvents ev = sweep(host);
  // The size is tested first, so index 1 is read only when it exists. A size of two also rules out
  // that the other object was swept along.
  Check::that(ev.size() == 2 && ev[1] == WorldEvent{events::EntityDespawned{late}}, "the late arrival is forgotten");
  Check::that(world.entities().contains(elsewhere), "the other object stays");
}

// The chest is neither opened nor described in this world. The close event must still reach the
// host and must not leave an entry among the open containers.
void closing_a_container_never_opened_still_reports() {
  World host = world_with_player();
  WorldState& world = host.state();
  const WorldEvents ev = drive(host, game_event(ge::CloseGroundContainer{kChest}));
  expect_kinds(ev, {"ContainerClosed"}, "events");
  Check::that(world.open_containers().empty(), "nothing is open");
}

// ---- Moves ---------------------------------------------------------------------------------------

void putting_a_ground_item_into_a_pack() {
  // A move into a pack starting on the ground gives the full sequence: the body goes, the entity
  // moves off-world, and the properties are updated.
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid apple{0x80000008};
  drive(host, create(kPack, "Pack", false, kPlayer));
  drive(host, create(apple, "Apple", true));

  const WorldEvents ev = drive(host, game_event(ge::InventoryPutObjInContainer{apple, kPack, 0, 0}));

  expect_kinds(ev, {"RuntimeBodyRemoved", "EntityMoved", "PropertiesUpdated"}, "events");
  const auto& moved = std::get<events::EntityMoved>(ev[1]);
  Check::equal(moved.guid, apple, "moved guid");
  Check::equal(moved.pos.landblock_id, 0U, "moved to landblock");
  // The vectors are compared element by element, so the order of the updates matters. The wielder
  // and the wield slot are reset even though the apple was never wielded.
  const std::vector<PropertyUpdate> expected{
      PropertyUpdate::InstanceId{PropertyInstanceId::Container, kPack},
      PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, Guid::null()},
      PropertyUpdate::Int{PropertyInt::CurrentWieldedLocation, 0},
  };
  Check::that(ev[2] == WorldEvent{events::PropertiesUpdated{apple, expected}}, "the updates of the move");
  // The apple's container is the pack, and the pack's container is the player; that chain makes
  // the apple carried.
  Check::that(world.player().inventory.contains(apple), "the apple is carried");
}

// A carried apple has no body and no position, so dropping it removes nothing from the scene. Only
// the properties change, and the position has to wait for a later message.
void dropping_an_item_reports_no_move() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid apple{0x80000009};
  drive(host, create(apple, "Apple", false, kPlayer));
  Check::that(world.player().inventory.contains(apple), "carried before");

  const WorldEvents ev = drive(host, game_event(ge::InventoryPutObjectIn3D{apple}));

  expect_kinds(ev, {"PropertiesUpdated"}, "events");
  const auto& updates = std::get<events::PropertiesUpdated>(ev[0]).updates;
  // Only the first update is fixed here; what follows it in the list is left open.
  Check::that(updates.front() == PropertyUpdate{PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()}},
              "the container is cleared first");
  Check::that(!world.player().inventory.contains(apple), "no longer carried");
  Check::equal(world.entities().get(apple)->position.landblock_id, 0U, "no position until the server places it");
}

// WieldObject names an item and a slot but no wielder, so the wielder has to come from the event's
// recipient. The sword goes to the player and the club to the ogre.
void wielding_makes_the_recipient_the_wielder() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid sword{0x8000000A};
  const Guid club{0x8000000B};
  drive(host, create(sword, "Sword", false, kPlayer));
  drive(host, create(kOgre, "Ogre", true));
  drive(host, create(club, "Club", true));

  WorldEvents ev = drive(host, game_event(ge::WieldObject{sword, 0x80000001}));
  expect_kinds(ev, {"PropertiesUpdated"}, "the player wields");
  // `updates` refers into `ev`, so it must not be used once `ev` is assigned again for the ogre.
  const auto& updates = std::get<events::PropertiesUpdated>(ev[0]).updates;
  Check::that(updates.front() == PropertyUpdate{PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, kPlayer}},
              "the wielder is listed first");
  Check::that(world.player().equipped.contains(sword), "the sword is equipped");
  // The slot was sent as 0x80000001; without the top bit, 1 remains.
  Check::equal(world.player().equipped.at(sword), 1, "the slot without its top bit");

  // The club lies on the ground, so wielding it also removes its body and moves it off-world. The
  // carried sword needed neither, which is why it gave one event and this gives three.
  ev = drive(host, game_event(ge::WieldObject{club, 0x2}, kOgre));
  expect_kinds(ev, {"RuntimeBodyRemoved", "EntityMoved", "PropertiesUpdated"}, "the ogre wields");
  Check::equal(*common::get_instance_prop(*world.entities().get(club), PropertyInstanceId::Wielder), kOgre, "wielder");
  Check::that(!world.player().equipped.contains(club) && !world.player().inventory.contains(club), "not the player's");
}

// The three kinds of move run against one world. That works because none of them may store
// anything, so each starts from the same state.
void moves_of_undescribed_items_change_nothing() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid ghost{0x8000000C};
  const protocol::GameEventMessage::Kind moves[] = {
      ge::InventoryPutObjInContainer{ghost, kChest, 0, 0},
      ge::InventoryPutObjectIn3D{ghost},
      ge::WieldObject{ghost, 1},
  };
  for (const auto& move : moves) {
    // The list starts with one unrelated notice. A size of one afterwards shows that the move
    // added no event; handle() is used because it writes into a list the caller supplies.
    WorldEvents ev{events::StatusNoticeReceived{7}};
    host.handle(game_event(move), ev);
    Check::equal(ev.size(), std::size_t{1}, "events after a move of an undescribed item");
    Check::that(!world.entities().contains(ghost), "nothing stored");
  }
}

// ---- Identify ------------------------------------------------------------------------------------

protocol::IdentifyObjectResponseEventData identify_response(Guid guid, bool success, std::uint32_t flags) {
  // Nothing ties the flags to the content: a caller that names a block in `flags` must fill in the
  // matching field itself. Properties need no flag, as the response with flags 0 shows.
  protocol::IdentifyObjectResponseEventData r;
  r.guid = guid;
  r.success = success;
  r.flags = flags;
  return r;
}

// Follows one response from the merge into the stored entity, through the event that carries the
// result, to the assessment derived from it. A second response then checks that a merge does not
// erase earlier blocks.
void identify_reports_the_merged_entity() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid sword{0x8000000D};
  drive(host, create(sword, "Sword", false, kPlayer));

  auto r = identify_response(sword, true, protocol::identify_flags::WEAPON_PROFILE | protocol::identify_flags::SPELL_IDS);
  r.properties.ints().insert_or_assign(PropertyInt::ItemType, 0x1);
  r.properties.ints().insert_or_assign(PropertyInt::Damage, 20);
  r.properties.floats().insert_or_assign(common::PropertyFloat::DamageVariance, 0.25);
  // The profile holds 18 and 0.5 where the properties say 20 and 0.25. The different numbers show
  // which source the assessment used for damage.
  r.weapon_profile = protocol::WeaponProfile{0x4, 40, 45, 18, 0.5, 1.1, {}, 0};
  r.spell_ids = {2041, 2042};
  WorldEvents ev = drive(host, game_event(ge::IdentifyObjectResponse{r}));

  expect_kinds(ev, {"EntityIdentified"}, "events");
  // This refers to the entity held by the event, so it is not used after `ev` is reassigned below.
  const auto& copy = *std::get<events::EntityIdentified>(ev[0]).entity;
  // Equality with the stored entity requires the event to carry the state after the merge, not the
  // state before it.
  Check::that(copy == *world.entities().get(sword), "the event carries the stored entity");
  Check::equal(*copy.name(), std::string_view("Sword"), "the name survives the merge");
  Check::equal(copy.appraisal->spell_ids, std::vector<std::uint32_t>{2041, 2042}, "spells");

  // What the appraisal panel shows for it: the properties win over the profile.
  const auto a = world::assessment::Assessment::from_entity(copy);
  Check::that(a.weapon.has_value(), "a weapon group");
  Check::equal(a.weapon->skill, 45U, "skill from the profile");
  Check::equal(a.weapon->max_damage, 20.0, "max damage from the property");
  Check::equal(a.weapon->min_damage, 15.0, "min damage (1 - 0.25) x 20");
  Check::equal(a.weapon->damage_type, 0x4U, "damage type from the profile");
  Check::equal(a.weapon->speed, 40.0F, "speed");
  Check::equal(a.bonuses.size(), std::size_t{1}, "bonuses");
  Check::equal(a.bonuses[0].name, std::string("Attack Bonus"), "the profile's offense");

  // Flags 0 still merge the properties and keep the blocks already known.
  auto plain = identify_response(sword, true, 0);
  // Only one property is sent and no block is flagged. A merge that replaced the whole appraisal
  // would lose the weapon profile checked below.
  plain.properties.ints().insert_or_assign(PropertyInt::Value, 750);
  ev = drive(host, game_event(ge::IdentifyObjectResponse{plain}));
  expect_kinds(ev, {"EntityIdentified"}, "events of a response without blocks");
  const auto& stored = *world.entities().get(sword);
  Check::equal(*common::get_int_prop(stored, PropertyInt::Value), 750, "merged value");
  Check::that(stored.appraisal->weapon_profile.has_value(), "the weapon profile is kept");
}

// The response carries a value and a spell that would show up if they were merged, but it is
// marked as failed. Neither may reach the sword, and no event may come out.
void failed_identify_is_declined() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid sword{0x8000000E};
  drive(host, create(sword, "Sword", false, kPlayer));
  // This is a copy, not a reference, so a later change to the stored sword could not change it as
  // well.
  const auto before = *world.entities().get(sword);

  auto r = identify_response(sword, false, protocol::identify_flags::SPELL_IDS);
  r.properties.ints().insert_or_assign(PropertyInt::Value, 750);
  r.spell_ids = {1};
  const WorldEvents ev = drive(host, game_event(ge::IdentifyObjectResponse{r}));

  expect_kinds(ev, {}, "events");
  Check::that(*world.entities().get(sword) == before, "the sword is unchanged");
}

// The items keep the order of `items`, which lets the scenario address them by index in the stored
// vendor state.
protocol::ApproachVendorEventData vendor_with(std::vector<Guid> items) {
  protocol::ApproachVendorEventData v;
  v.vendor = Guid{0x60000010};
  v.text = "Welcome";
  v.terms = {1, 2, 3, 4, 5, 6};
  for (const Guid g : items) {
    protocol::VendorItemRecord record;
    record.guid = g;
    record.description.name = "Ware";
    // The value set in the description is read back later as an integer property of the vendor's
    // item, so the two places must agree on 25.
    record.description.value = 25;
    record.supply = 0x00FFFFFF;
    v.items.push_back(record);
  }
  return v;
}

// The ware is never created as an object, so the lookup among entities finds nothing and the
// vendor's list has to answer.
void identify_falls_back_to_the_vendors_items() {
  World host = world_with_player();
  WorldState& world = host.state();
  const Guid ware{0x8000000F};
  const Guid other{0x80000010};
  WorldEvents ignored;
  // The ware stands second, so a match must go by guid; taking the first item would fail. The
  // events of installing the vendor are not part of the check and are dropped.
  world.set_vendor_state(vendor_with({other, ware}), ignored);

  auto r = identify_response(ware, true, protocol::identify_flags::SPELL_IDS);
  r.properties.ints().insert_or_assign(PropertyInt::ItemSpellcraft, 150);
  r.spell_ids = {3};
  WorldEvents ev = drive(host, game_event(ge::IdentifyObjectResponse{r}));

  expect_kinds(ev, {"VendorItemIdentified"}, "events");
  const auto& copy = *std::get<events::VendorItemIdentified>(ev[0]).item;
  Check::that(copy == world.vendor()->items[1], "the event carries the vendor's item");
  Check::equal(*common::get_int_prop(copy, PropertyInt::ItemSpellcraft), 150, "merged spellcraft");
  Check::equal(*common::get_int_prop(copy, PropertyInt::Value), 25, "the described value stays");
  Check::equal(copy.appraisal.spell_ids, std::vector<std::uint32_t>{3}, "spells");
  Check::that(world.vendor()->items[0].appraisal.spell_ids.empty(), "the other item is untouched");

  // Neither stored nor sold here: declined.
  ev = drive(host, game_event(ge::IdentifyObjectResponse{identify_response(Guid{0x80000011}, true, 0)}));
  expect_kinds(ev, {}, "events for an unknown guid");
  // A failed response for a vendor item is declined as well.
  ev = drive(host, game_event(ge::IdentifyObjectResponse{identify_response(ware, false, 0)}));
  expect_kinds(ev, {}, "events of a failed response");
}

// ---- Notices -------------------------------------------------------------------------------------

void notices_are_reported_and_chat_is_ignored() {
  // Runs notices that turn into one event each, and one event that the world ignores, through the
  // same host. The last check then covers the state left behind by all of them.
  World host = world_with_player();
  WorldState& world = host.state();
  struct Case {
    const char* name;
    protocol::GameEventMessage::Kind event;
    std::vector<WorldEvent> expected;
  };
  const Case cases[] = {
      {"error notice", ge::ErrorNotice{0x0403}, {events::ErrorNoticeReceived{0x0403}}},
      {"server message", ge::ServerMessage{{"The portal storm subsides.", 7}},
       {events::ServerMessageReceived{"The portal storm subsides.", 7}}},
      {"status notice", ge::StatusNotice{0x001D}, {events::StatusNoticeReceived{0x001D}}},
      // Chat, combat notices and every other kind the world does not model change nothing.
      {"an event the world does not model", ge::IgnoredGameEvent{0x02BB}, {}},
  };
  for (const Case& c : cases) {
    // Events already in the list stay first.
    WorldEvents ev{events::StatusNoticeReceived{1}};
    // The table entry is copied into the message, so the cases stay unchanged and handle() appends
    // after the notice already in `ev`.
    host.handle(game_event(c.event), ev);
    // The expected list begins with the same notice, so a case with no events of its own compares
    // equal only if the list was left as it was.
    std::vector<WorldEvent> expected{events::StatusNoticeReceived{1}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    Check::that(ev == expected, fmt::format("{}: {} events after the one already listed", c.name, ev.size() - 1));
  }
  // The same for a whole message kind the world does not model.
  WorldEvents none;
  host.handle(msg::IgnoredMessage{0xF7B0}, none);
  // The one entity is the seeded player, so none of the messages above may have stored an object.
  Check::that(none.empty() && world.entities().size() == 1 && world.open_containers().empty(),
              "an unmodelled message: no events, nothing stored");
}

}  // namespace

// The scenarios are local to this source file, so one that is not added here cannot be reached
// from outside. Entries are appended, and whatever `out` already holds stays in front.
void register_inventory_scenarios(std::vector<Scenario>& out) {
  out.push_back({"notices/notices_are_reported_and_chat_is_ignored", notices_are_reported_and_chat_is_ignored});
  out.push_back({"inventory/view_contents_flags_the_stored_items", view_contents_flags_the_stored_items});
  out.push_back({"inventory/view_contents_takes_ground_items_out_silently", view_contents_takes_ground_items_out_silently});
  out.push_back({"inventory/view_contents_leaves_known_contents_unreported",
                 view_contents_leaves_known_contents_unreported});
  out.push_back({"inventory/closing_a_chest_lets_the_next_tick_forget_its_previews",
                 closing_a_chest_lets_the_next_tick_forget_its_previews});
  out.push_back({"inventory/items_created_in_an_open_chest_are_previews", items_created_in_an_open_chest_are_previews});
  out.push_back({"inventory/closing_a_container_never_opened_still_reports",
                 closing_a_container_never_opened_still_reports});
  out.push_back({"inventory/putting_a_ground_item_into_a_pack", putting_a_ground_item_into_a_pack});
  out.push_back({"inventory/dropping_an_item_reports_no_move", dropping_an_item_reports_no_move});
  out.push_back({"inventory/wielding_makes_the_recipient_the_wielder", wielding_makes_the_recipient_the_wielder});
  out.push_back({"inventory/moves_of_undescribed_items_change_nothing", moves_of_undescribed_items_change_nothing});
  out.push_back({"inventory/identify_reports_the_merged_entity", identify_reports_the_merged_entity});
  out.push_back({"inventory/failed_identify_is_declined", failed_identify_is_declined});
  out.push_back({"inventory/identify_falls_back_to_the_vendors_items", identify_falls_back_to_the_vendors_items});
}

}  // namespace sorrelwick::scenarios
