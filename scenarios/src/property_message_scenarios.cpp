// SPDX-License-Identifier: MIT
// Scenarios of the property messages: updates reaching objects and the player, the order of the
// events their side effects produce (level information, combat mode, derived statistics), and
// what a new container or wielder does to an object's place in the world.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "message_support.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "sorrelwick/protocol/vendor.hpp"
#include "sorrelwick/world/vendor/vendor_state.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyUpdate;
using common::WorldPosition;
using message_support::drive;
using message_support::event_at;
using message_support::expect_kinds;
using message_support::object_create;
using message_support::sweep;
using world::state::WorldState;
namespace events = world::events;
namespace msg = protocol::game_messages;

// Each scenario builds its own host, so these ids can be reused without state carrying over. The
// role of an id may change: kUnknown stays without a stored object in most scenarios that use it,
// but the container scenario creates it as an apple.
const Guid kPlayer{0x50000001};
const Guid kItem{0x80000201};
const Guid kChest{0x80000202};  // a ground container the player has opened
const Guid kBag{0x80000203};    // a container that is not open
const Guid kStranger{0x50000009};
const Guid kUnknown{0x80000299};

// Scenarios compare a position's landblock_id with this value to show that an object is still in
// the world, and with 0 to show that it has left.
constexpr std::uint32_t kCell = 0xA9B40019;
const WorldPosition kPlayerAt{kCell, {50.0F, 50.0F, 0.0F}, {}};
// Two units from the player along the first axis and in the same cell, so an object created here
// starts with a place in the world that an update can take away.
const WorldPosition kBeside{kCell, {52.0F, 50.0F, 0.0F}, {}};

// A host's world whose player is known but whose statistics were never reported, so the first
// recomputation reports them. The experience table is the one of the level examples. The
// scenarios drive `host` and read what they check from `WorldState& world = host.state()`.
World world_with_player() {
  dat::XpTable xp = *WorldState::synthetic().xp_table();
  // The entries are running totals indexed by level: level 1 starts at 0, level 2 at 1000, level 3
  // at 2500. At level 1 with a total of 0 the next level is therefore 1000 away. The last index is
  // 4.
  xp.character_level_xp_list = {0, 0, 1000, 2500, 4500};
  // The bootstrap is held as a shared pointer to const, so the table has to be changed before it
  // is moved in here.
  World host = World::from_state(WorldState::new_(std::make_shared<const world::bootstrap::WorldBootstrap>(
      world::bootstrap::WorldBootstrap::new_(dat::SkillTable::default_(), dat::SpellTable{}, std::move(xp),
                                             dat::MotionKinematics::new_(), content::SoulEmoteCatalog::new_()))));
  host.set_clock(100.0);
  host.seed_player(kPlayer, "Self", kPlayerAt);
  return host;
}

// Fails unless the event at the index concerns the given object and carries exactly one update, so
// a stray second update cannot go unnoticed. The returned reference points into `ev`; keep the
// events in a named variable for as long as the result is used.
const PropertyUpdate& only_update(const events::WorldEvents& ev, std::size_t index, Guid guid, std::string_view what) {
  const auto& updated = event_at<events::PropertiesUpdated>(ev, index, what);
  Check::equal(updated.guid, guid, fmt::format("{}: reported guid", what));
  Check::equal(updated.updates.size(), std::size_t{1}, fmt::format("{}: one update", what));
  return updated.updates.front();
}

// The event holds its level information through a pointer, which is checked before it is followed.
// The reference belongs to what the event carries, so callers keep `ev` alive while they read it.
const world::player::LevelInfo& level_info_at(const events::WorldEvents& ev, std::size_t index, std::string_view what) {
  const auto& updated = event_at<events::LevelInfoUpdated>(ev, index, what);
  Check::that(updated.level_info != nullptr, fmt::format("{}: level information carried", what));
  return *updated.level_info;
}

void private_level_update_reports_level_then_stats() {
  World host = world_with_player();
  WorldState& world = host.state();
  // The private kinds address object 0: the player.
  const auto ev = drive(host, msg::PrivateUpdatePropertyInt{Guid::null(), 25, 1});
  // The order is part of the contract: side effects first, the property update itself last. The
  // statistics appear because this is the first recomputation on a fresh host.
  expect_kinds(ev, {"LevelInfoUpdated", "DerivedStatsUpdated", "PropertiesUpdated"}, "level");
  // The report comes ahead of PropertiesUpdated yet already shows level 1, so the new value must
  // be stored before the report is built.
  Check::equal(level_info_at(ev, 0, "level").level, 1U, "level in the report");
  Check::that(only_update(ev, 2, kPlayer, "level") == PropertyUpdate{PropertyUpdate::Int{PropertyInt::Level, 1}},
              "the update is Level 1");
  // The fallback of -1 differs from the expected level, so a property that was never stored fails
  // the check.
  Check::equal(world.player_int_property(PropertyInt::Level).value_or(-1), 1, "stored on the player");

  // Level 1 with 1234 unassigned: the next level is 1000 away.
  const auto unassigned = drive(host, msg::PrivateUpdatePropertyInt64{Guid::null(), 2, 1234});
  expect_kinds(unassigned, {"LevelInfoUpdated", "PropertiesUpdated"}, "unassigned experience");
  const auto& info = level_info_at(unassigned, 0, "unassigned experience");
  // No total (64-bit key 1) was ever sent, so it reads as 0. The distance is then 1000 - 0 = 1000;
  // the 1234 unassigned points are not counted towards it, although they exceed the threshold.
  Check::equal(info.total_xp, std::uint64_t{0}, "total");
  Check::equal(info.unassigned_xp, std::uint64_t{1234}, "unassigned");
  Check::equal(info.xp_for_next_level, std::uint64_t{1000}, "for the next level");
  Check::equal(info.next_level_total_xp, std::uint64_t{1000}, "next level total");

  // Statistics that did not change are not reported again.
  const auto credits = drive(host, msg::PrivateUpdatePropertyInt{Guid::null(), 24, 3});
  expect_kinds(credits, {"LevelInfoUpdated", "PropertiesUpdated"}, "skill credits");
  Check::equal(level_info_at(credits, 0, "skill credits").skill_credits, 3U, "credits in the report");
}

// The same key as in the private scenario, but sent in the public form with the player's own id.
// The level is stored and the statistics are recomputed, yet no level report is produced: that
// report depends on the message form and not only on the object and key.
void public_level_update_has_no_level_info() {
  World host = world_with_player();
  WorldState& world = host.state();
  const auto ev = drive(host, msg::PublicUpdatePropertyInt{kPlayer, 25, 5});
  expect_kinds(ev, {"DerivedStatsUpdated", "PropertiesUpdated"}, "public level");
  Check::equal(world.player_int_property(PropertyInt::Level).value_or(-1), 5, "stored on the player");
}

// The modes 0, 1, 2, 4 and 8 pass through unchanged and the other raw values tried become 1. Only
// the mode in the event is normalised; the property keeps the raw number.
void combat_mode_is_normalised() {
  struct Case {
    std::int32_t raw;
    std::uint32_t mode;
  };
  // The values 3, 5, 7 and 12 combine several bits, for example 12 = 8 + 4, and fall back to 1.
  // The -1 shows that a negative value does so too, and is not passed on as a large unsigned mode.
  const Case cases[] = {{3, 1}, {12, 1}, {8, 8}, {0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 1}, {7, 1}, {-1, 1}};
  World host = world_with_player();
  // Alternating the two forms sends five cases through each, starting with 3 as private and 12 as
  // public. Unlike level information, the combat mode event must come from both.
  bool use_private = true;
  for (const auto& c : cases) {
    const std::string what = fmt::format("combat mode {}", c.raw);
    const auto ev = use_private ? drive(host, msg::PrivateUpdatePropertyInt{Guid::null(), 40, c.raw})
                                : drive(host, msg::PublicUpdatePropertyInt{kPlayer, 40, c.raw});
    use_private = !use_private;
    // The host is shared by all the cases, so 3 and then 12 both give mode 1 in a row. The second
    // still has to produce an event: an unchanged mode is not suppressed.
    Check::equal(event_at<events::CombatModeUpdated>(ev, 0, what).mode, c.mode, what);
    // Counted from the end because the update is reported last, whatever other side effects stand
    // between it and the combat mode event.
    Check::that(only_update(ev, ev.size() - 1, kPlayer, what) ==
                    PropertyUpdate{PropertyUpdate::Int{PropertyInt::CombatMode, c.raw}},
                fmt::format("{}: the raw value is stored and reported", what));
  }

  // Another creature's combat mode is only a property.
  drive(host, object_create(kStranger, "Stranger", kBeside));
  // The event list must hold the property update alone: CombatModeUpdated speaks of the player, so
  // reporting it here would give the player the stranger's mode.
  expect_kinds(drive(host, msg::PublicUpdatePropertyInt{kStranger, 40, 2}), {"PropertiesUpdated"}, "stranger");
}

void level_info_follows_int64_keys_1_2_6() {
  World host = world_with_player();
  WorldState& world = host.state();
  for (std::uint32_t key = 1; key <= 9; ++key) {
    const std::string what = fmt::format("64-bit key {}", key);
    // A different value for each key, so the later checks can tell which key fed which field: key
    // 1 holds 1000, key 2 holds 2000 and key 6 holds 6000.
    const auto value = static_cast<std::int64_t>(key) * 1000;
    const auto ev = drive(host, msg::PrivateUpdatePropertyInt64{Guid::null(), key, value});
    const bool levelled = key == 1 || key == 2 || key == 6;
    // No DerivedStatsUpdated is expected even for the first key, although the host has never
    // reported its statistics. A 64-bit update therefore does not recompute them, unlike the level
    // or a float.
    expect_kinds(ev, levelled ? std::vector<std::string_view>{"LevelInfoUpdated", "PropertiesUpdated"}
                              : std::vector<std::string_view>{"PropertiesUpdated"},
                 what);
    const PropertyUpdate& update = only_update(ev, ev.size() - 1, kPlayer, what);
    // Ids 1 to 8 are 64-bit keys; 9 travels raw.
    Check::that(update.holds<PropertyUpdate::Int64>() == (key <= 8), fmt::format("{}: typed key", what));
    // Paired with the check above, this pins the form from both sides: key 8 must be typed and not
    // raw, key 9 raw and not typed.
    Check::that(update.holds<PropertyUpdate::RawInt64>() == (key > 8), fmt::format("{}: raw key", what));
  }
  Check::equal(common::get_int64_prop(*world.player_entity(), common::PropertyInt64{6}).value_or(0),
               std::int64_t{6000}, "stored");

  // Only key 6 is sent again, so the report has to be put together from stored properties and not
  // from the message alone: the total and the unassigned points still come from the loop.
  const auto ev = drive(host, msg::PrivateUpdatePropertyInt64{Guid::null(), 6, 77});
  const auto& level = level_info_at(ev, 0, "key 6");
  Check::equal(level.total_xp, std::uint64_t{1000}, "total from key 1");
  Check::equal(level.unassigned_xp, std::uint64_t{2000}, "unassigned from key 2");
  Check::equal(level.property_int64_6, std::uint64_t{77}, "key 6");

  // Key 1 would bring a level report in the private form. As with the level itself, the public
  // form only stores and reports the property.
  expect_kinds(drive(host, msg::PublicUpdatePropertyInt64{kPlayer, 1, 5}), {"PropertiesUpdated"},
               "public 64-bit update");
}

void player_float_update_refreshes_derived_stats() {
  World host = world_with_player();
  // A float on the player triggers a recomputation, and the first one is reported because nothing
  // was reported before. The repeat below uses the public form with the same value, so the absence
  // of a second report rests on the unchanged result.
  expect_kinds(drive(host, msg::PrivateUpdatePropertyFloat{Guid::null(), 64, 0.5}),
               {"DerivedStatsUpdated", "PropertiesUpdated"}, "first float update");
  // An unchanged value leaves the statistics as they were reported.
  expect_kinds(drive(host, msg::PublicUpdatePropertyFloat{kPlayer, 64, 0.5}), {"PropertiesUpdated"},
               "same value again");
}

void container_update_takes_an_item_out_of_the_world() {
  World host = world_with_player();
  WorldState& world = host.state();
  // This has to come before the update, because the preview mark is decided by whether the target
  // container is open when the item goes into it.
  world.open_container(kChest);  // its contents were shown to the player
  drive(host, object_create(kItem, "Lockpick", kBeside));
  // Establishes the starting point; without it, the missing body checked later would not prove
  // that the update removed one.
  Check::that(world.scene().body(world::spatial::SpatialBodyId::entity(kItem)) != nullptr, "the item has a body");

  const auto ev = drive(host, msg::PublicUpdatePropertyInstanceId{kItem, 2, kChest});
  // The body goes first, then the move is announced, then the property. Code that handles the
  // events in order has dropped the body by the time it hears of the new position.
  expect_kinds(ev, {"RuntimeBodyRemoved", "EntityMoved", "PropertiesUpdated"}, "into the open chest");
  Check::equal(event_at<events::EntityMoved>(ev, 1, "moved").pos.landblock_id, 0U, "off-world position");
  Check::that(only_update(ev, 2, kItem, "into the open chest") ==
                  PropertyUpdate{PropertyUpdate::InstanceId{PropertyInstanceId::Container, kChest}},
              "the container is reported");
  // The event and the stored object are checked separately, since announcing the move does not by
  // itself show that the entity's own position was cleared.
  Check::equal(world.entities().get(kItem)->position.landblock_id, 0U, "the item left the world");
  Check::that(world.scene().body(world::spatial::SpatialBodyId::entity(kItem)) == nullptr, "the body is gone");
  Check::that(world.entity_lifecycle_state(kItem).value_or(world::state::EntityLifecycleState{}).container_preview,
              "the item is a container preview");

  // Out of the chest again: the preview ends and nothing is pending.
  expect_kinds(drive(host, msg::PublicUpdatePropertyInstanceId{kItem, 2, Guid::null()}), {"PropertiesUpdated"},
               "out of the chest");
  // Clearing the container brings neither a move nor a new body: the item stays off-world, as the
  // single event above shows. The whole lifecycle entry goes, not just its preview flag.
  Check::that(!world.entity_lifecycle_state(kItem).has_value(), "the preview mark is gone");

  // Into a bag that is not open: it still leaves the world but is no preview, and the bag keeps it.
  drive(host, object_create(kUnknown, "Apple", kBeside));
  const auto bagged = drive(host, msg::PublicUpdatePropertyInstanceId{kUnknown, 2, kBag});
  // The events match those for the open chest, so leaving the world depends on being given a
  // container and not on that container being open. The difference lies only in the lifecycle
  // mark.
  expect_kinds(bagged, {"RuntimeBodyRemoved", "EntityMoved", "PropertiesUpdated"}, "into the bag");
  // Looked for both before and after the sweep, so that neither the update nor the sweep may give
  // the apple a lifecycle entry.
  Check::that(!world.entity_lifecycle_state(kUnknown).has_value(), "no preview mark");
  (void)sweep(host);
  Check::that(!world.entity_lifecycle_state(kUnknown).has_value(), "held by the bag: no deadline");
}

void wielder_update_keeps_the_player_in_place() {
  World host = world_with_player();
  WorldState& world = host.state();
  // Created without a position and with the player as its holder, so it starts in the inventory.
  // It serves as a witness that updates about the player's own object do not disturb what the
  // player carries.
  drive(host, object_create(kBag, "Pack", std::nullopt, kPlayer));
  Check::that(world.player().inventory.contains(kBag), "the pack is the player's");

  const auto ev = drive(host, msg::PublicUpdatePropertyInstanceId{kPlayer, 3, kStranger});
  // For an item, gaining a wielder removes the body and moves it off-world. The player must be
  // exempt from this, or an update to its own properties would take it out of the world.
  expect_kinds(ev, {"PropertiesUpdated"}, "the player wielded");
  Check::equal(world.player_entity()->position.landblock_id, kCell, "the player stays in the world");
  // An update about the player's own object leaves what the player carries alone.
  expect_kinds(drive(host, msg::PrivateUpdatePropertyInstanceId{Guid::null(), 2, Guid::null()}),
               {"PropertiesUpdated"}, "the player's own container cleared");
  // Clearing an item's container can end its place in the inventory; here the object is the player
  // itself, so the pack must not be affected.
  Check::that(world.player().inventory.contains(kBag), "the pack is still the player's");

  // An item the player wields leaves the world and becomes equipment.
  drive(host, object_create(kItem, "Sword", kBeside));
  const auto wielded = drive(host, msg::PublicUpdatePropertyInstanceId{kItem, 3, kPlayer});
  // Gaining a wielder has the same three effects, in the same order, as gaining a container.
  expect_kinds(wielded, {"RuntimeBodyRemoved", "EntityMoved", "PropertiesUpdated"}, "the player wields");
  // Equipment is a subset of what the player carries, so a wielded item is expected in both sets.
  // Code that changes one has to keep the other in step.
  Check::that(world.player().equipped.contains(kItem) && world.player().inventory.contains(kItem),
              "the sword is the player's equipment");

  // No wielder any more: the item is no longer carried by its physics parent.
  drive(host, msg::ParentEvent{kPlayer, kItem, 1});
  // Confirms that the parent event took effect, so the cleared parent below can only be the result
  // of losing the wielder.
  Check::that(world.entities().get(kItem)->physics_parent().has_value(), "carried");
  // The sword already left the world when it was wielded, so there is nothing to move. Losing the
  // wielder clears its links without placing it back beside the player.
  expect_kinds(drive(host, msg::PublicUpdatePropertyInstanceId{kItem, 3, Guid::null()}), {"PropertiesUpdated"},
               "unwielded");
  Check::that(!world.entities().get(kItem)->physics_parent().has_value(), "the physics parent is cleared");
  Check::that(!world.player().equipped.contains(kItem), "no longer equipped");
}

void unknown_instance_id_key_has_no_side_effect() {
  World host = world_with_player();
  WorldState& world = host.state();
  drive(host, object_create(kItem, "Lockpick", kBeside));
  // The value is a valid container id and only the key is unfamiliar. Side effects must follow
  // from the key, not from what the value happens to name.
  const auto ev = drive(host, msg::PublicUpdatePropertyInstanceId{kItem, 50, kChest});
  expect_kinds(ev, {"PropertiesUpdated"}, "raw instance id");
  // The raw form carries the plain number, hence kChest.value() instead of the Guid that a typed
  // link holds.
  Check::that(only_update(ev, 0, kItem, "raw instance id") ==
                  PropertyUpdate{PropertyUpdate::RawInstanceId{50, kChest.value()}},
              "reported raw");
  Check::equal(world.entities().get(kItem)->position.landblock_id, kCell, "still in the world");
}

// No object is created before these updates, so they show that reporting does not depend on the
// store. String, bool and data id are tried in turn, and the final check covers all three: an
// update must never create the object it names.
void update_for_an_unknown_object_is_still_reported() {
  World host = world_with_player();
  WorldState& world = host.state();
  const auto ev = drive(host, msg::PublicUpdatePropertyString{{kUnknown, 1, "Ghost"}});
  Check::that(only_update(ev, 0, kUnknown, "string") ==
                  PropertyUpdate{PropertyUpdate::String{common::PropertyString::Name, "Ghost"}},
              "the update is reported");
  const auto raw = drive(host, msg::PublicUpdatePropertyBool{kUnknown, 500, true});
  Check::that(only_update(raw, 0, kUnknown, "raw bool") == PropertyUpdate{PropertyUpdate::RawBool{500, true}},
              "a raw key is reported raw");
  const auto did = drive(host, msg::PublicUpdatePropertyDataId{kUnknown, 1, 0x02000001});
  Check::that(only_update(did, 0, kUnknown, "data id") ==
                  PropertyUpdate{PropertyUpdate::DataId{common::PropertyDataId{1}, 0x02000001}},
              "a data id is reported");
  Check::that(!world.entities().contains(kUnknown), "nothing is created");
}

void update_reaches_an_item_of_the_open_vendor() {
  World host = world_with_player();
  WorldState& world = host.state();
  drive(host, object_create(kItem, "Sword", kBeside));
  // The vendor offers a lantern the world holds no object for, and lists the stored sword too.
  protocol::ApproachVendorEventData approach;
  approach.vendor = kStranger;
  for (const auto& [guid, name] : {std::pair{kUnknown, "Lantern"}, std::pair{kItem, "Sword"}}) {
    protocol::VendorItemRecord item;
    item.guid = guid;
    item.description.name = name;
    // Both items start at 80, so a changed copy can be told from an untouched one by its value.
    item.description.value = 80;
    approach.items.push_back(item);
  }
  drive(host, message_support::game_event(protocol::game_events::ApproachVendor{approach}, kPlayer));
  // Looks the item up afresh at each call and so sees the value after the latest update. The
  // result of find_item is dereferenced unchecked; pass only ids that the open vendor lists.
  const auto value_of = [&](Guid guid) {
    return common::get_int_prop(*world.vendor()->find_item(guid), PropertyInt::Value).value_or(0);
  };

  const auto ev = drive(host, msg::PublicUpdatePropertyInt{kUnknown, 19, 65});
  Check::that(only_update(ev, 0, kUnknown, "lantern") == PropertyUpdate{PropertyUpdate::Int{PropertyInt::Value, 65}},
              "the update is reported for the lantern");
  // With no stored object under this id, the update goes to the vendor's listing instead: 80
  // becomes 65.
  Check::equal(value_of(kUnknown), 65, "the vendor's lantern takes the new value");
  Check::that(!world.entities().contains(kUnknown), "no object is made for it");

  // A stored object takes the update itself; the vendor's copy of it stays as offered.
  drive(host, msg::PublicUpdatePropertyInt{kItem, 19, 120});
  Check::equal(common::get_int_prop(*world.entities().get(kItem), PropertyInt::Value).value_or(0), 120,
               "the stored sword");
  // The stored sword is now at 120 while the listing remains at 80. The listing is a fallback for
  // ids without a stored object, not a second target that is kept in step.
  Check::equal(value_of(kItem), 80, "the vendor's sword");
}

void set_stack_size_needs_a_stored_object() {
  World host = world_with_player();
  WorldState& world = host.state();
  drive(host, object_create(kItem, "Pyreal", std::nullopt, kPlayer));
  const auto ev = drive(host, msg::SetStackSize{kItem, 5, 250});
  // One message changes two properties but yields a single event carrying both, which is why
  // only_update cannot be used here.
  expect_kinds(ev, {"PropertiesUpdated"}, "stored stack");
  const auto& updated = event_at<events::PropertiesUpdated>(ev, 0, "stored stack");
  // Comparing the whole list fixes the order as well as the contents, so swapping the two updates
  // would fail.
  Check::that(updated.updates == std::vector<PropertyUpdate>{PropertyUpdate::Int{PropertyInt::StackSize, 5},
                                                             PropertyUpdate::Int{PropertyInt::Value, 250}},
              "stack size, then value");
  const auto& item = *world.entities().get(kItem);
  Check::equal(common::get_int_prop(item, PropertyInt::StackSize).value_or(0), 5, "stack size stored");
  Check::equal(common::get_int_prop(item, PropertyInt::Value).value_or(0), 250, "value stored");

  // This differs from single property updates, which are reported even for an unknown object: here
  // the event list must be empty.
  expect_kinds(drive(host, msg::SetStackSize{kUnknown, 5, 250}), {}, "unknown stack");
  Check::that(!world.entities().contains(kUnknown), "nothing is created");
}

}  // namespace

// The scenario functions have internal linkage, so this list is their only way out of the file; a
// new scenario needs an entry here. The names share the "properties/" prefix with those of the
// property store and must stay distinct from them.
void register_property_message_scenarios(std::vector<Scenario>& out) {
  out.push_back({"properties/private_level_update_reports_level_then_stats",
                 private_level_update_reports_level_then_stats});
  out.push_back({"properties/public_level_update_has_no_level_info", public_level_update_has_no_level_info});
  out.push_back({"properties/combat_mode_is_normalised", combat_mode_is_normalised});
  out.push_back({"properties/level_info_follows_int64_keys_1_2_6", level_info_follows_int64_keys_1_2_6});
  out.push_back({"properties/player_float_update_refreshes_derived_stats",
                 player_float_update_refreshes_derived_stats});
  out.push_back({"properties/container_update_takes_an_item_out_of_the_world",
                 container_update_takes_an_item_out_of_the_world});
  out.push_back({"properties/wielder_update_keeps_the_player_in_place", wielder_update_keeps_the_player_in_place});
  out.push_back({"properties/unknown_instance_id_key_has_no_side_effect", unknown_instance_id_key_has_no_side_effect});
  out.push_back({"properties/update_for_an_unknown_object_is_still_reported",
                 update_for_an_unknown_object_is_still_reported});
  out.push_back({"properties/update_reaches_an_item_of_the_open_vendor", update_reaches_an_item_of_the_open_vendor});
  out.push_back({"properties/set_stack_size_needs_a_stored_object", set_stack_size_needs_a_stored_object});
}

}  // namespace sorrelwick::scenarios
