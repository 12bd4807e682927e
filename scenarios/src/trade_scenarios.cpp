// SPDX-License-Identifier: MIT
// Scenarios of the secure trade as the server's trade events shape it: who the partner is, how
// listing an item withdraws both acceptances, and how items that only the trade window shows are
// kept while it shows them and left to the next sweep once it is reset, completed or closed,
// while items the player owns or that stand in view stay.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message_support.hpp"
#include "sorrelwick/world/state/trade_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::WorldPosition;
using message_support::drive;
using message_support::event_at;
using message_support::expect_kinds;
using message_support::game_event;
using message_support::object_create;
using message_support::sweep;
using world::state::TradeSideState;
using world::state::TradeState;
using world::state::WorldState;
namespace events = world::events;
namespace ge = protocol::game_events;

// Each scenario builds its own `World`, feeds it game events through `drive`, and checks the
// events that call returns along with the state read from `host.state()`. That state is a live
// reference into the host, so it shows the effect of every later step. Trade events change the
// trade and the preview marks at once, while the removal of an item shows up only in the events of
// a later `sweep`. The order of drives and sweeps is therefore part of what is tested.
const Guid kPlayer{0x50000001};
const Guid kPartner{0x50000002};
const Guid kOther{0x50000003};
const Guid kPreview{0x80000101};  // the partner's offer: the client knows it only from the trade
const Guid kOwned{0x80000102};    // in the player's pack
const Guid kGround{0x80000103};   // standing next to the player
const Guid kLate{0x80000104};     // listed before its description arrives

// The player stands at x = 50 and the ground item at x = 52 in this same cell, which is what keeps
// that item in view.
constexpr std::uint32_t kCell = 0xA9B40019;
// Side numbers as `AddToTrade` carries them, seen from the receiving player: 1 lists the item in
// `self_side`, 2 in `partner_side`.
constexpr std::uint32_t kSelfSide = 1;
constexpr std::uint32_t kPartnerSide = 2;

// A host's world (see `message_support::host_world`): the scenarios drive `host` and read what
// they check from `WorldState& world = host.state()`.
World world_with_player() {
  World host = message_support::host_world();
  drive(host, message_support::player_description(kPlayer, "Self", WorldPosition{kCell, {50.0F, 50.0F, 0.0F}, {}}));
  // Every trade event below is addressed to `kPlayer`, so a player that was not taken up must fail
  // here and not later as a puzzling trade result.
  Check::equal(host.player().guid, kPlayer, "player known");
  return host;
}

// The player, an offered item the client would not otherwise keep, an item in the player's pack
// and one on the ground beside the player.
World world_with_items() {
  World host = world_with_player();
  // Used only until the return; callers take their own reference from the `World` they receive.
  const WorldState& world = host.state();
  // Neither a position nor a holder is given, so nothing but a trade can keep this item from being
  // swept.
  drive(host, object_create(kPreview, "Offered Sword"));
  // No position, but held by the player: this is what puts it in the inventory checked below.
  drive(host, object_create(kOwned, "Pack Gem", std::nullopt, kPlayer));
  drive(host, object_create(kGround, "Ground Shield", WorldPosition{kCell, {52.0F, 50.0F, 0.0F}, {}}));
  Check::that(world.player().inventory.contains(kOwned), "the pack item is the player's");
  return host;
}

// Takes the kind by value, so a scenario can pass a `ge::` struct directly and have it converted.
protocol::GameMessage trade_event(protocol::GameEventMessage::Kind kind) { return game_event(std::move(kind), kPlayer); }

// The registration has to come first, because it starts the trade with empty sides. Afterwards the
// player's side holds `kOwned` and `kGround`, and the partner's side holds `kPreview`. The ground
// item is listed although it is not in the pack, to show that being listed alone does not make an
// item a preview.
void open_trade_with_items(World& host) {
  drive(host, trade_event(ge::RegisterTrade{kPartner, kPlayer}));
  drive(host, trade_event(ge::AddToTrade{kOwned, kSelfSide}));
  drive(host, trade_event(ge::AddToTrade{kPreview, kPartnerSide}));
  drive(host, trade_event(ge::AddToTrade{kGround, kSelfSide}));
}

// False both when the guid has no lifecycle state at all and when it has one without the mark, so
// a negative check does not tell the two apart.
bool trade_preview(const WorldState& world, Guid guid) {
  const auto state = world.entity_lifecycle_state(guid);
  return state && state->trade_preview;
}

// Checks that event `index` reports the world's trade (or its absence).
void expect_trade_event(const WorldState& world, const events::WorldEvents& ev, std::size_t index,
                        std::string_view what) {
  // The report is compared with the trade as it stands now, so this must run before another event
  // changes the trade.
  const auto& updated = event_at<events::TradeStateUpdated>(ev, index, what);
  if (!world.trade()) {
    Check::that(updated.trade == nullptr, fmt::format("{}: no trade is reported", what));
    return;
  }
  // The null check comes first, so a report that wrongly lacks a trade fails the check and is not
  // dereferenced.
  Check::that(updated.trade != nullptr && *updated.trade == *world.trade(),
              fmt::format("{}: the report is a copy of the trade", what));
}

// The body goes before the entity, hence index 1 for the despawn. The kinds are those of the whole
// sweep, so a second object swept along with `guid` fails this as well.
void expect_despawned(const events::WorldEvents& ev, Guid guid, std::string_view what) {
  expect_kinds(ev, {"RuntimeBodyRemoved", "EntityDespawned"}, what);
  Check::equal(event_at<events::EntityDespawned>(ev, 1, what).guid, guid, fmt::format("{}: despawned guid", what));
}

// `RegisterTrade` names the initiator first, and the partner is whichever of the two guids is not
// the player. Both orders are tried: {kPartner, kPlayer} gives kPartner, and {kPlayer, kOther}
// gives kOther.
void register_picks_the_partner() {
  World host = world_with_player();
  WorldState& world = host.state();
  const auto ev = drive(host, trade_event(ge::RegisterTrade{kPartner, kPlayer}));
  expect_kinds(ev, {"TradeStateUpdated"}, "partner initiates");
  expect_trade_event(world, ev, 0, "partner initiates");
  // The last two values are the partner and then the initiator. They are equal here because the
  // partner opened the trade; in `replaced` below they differ, kOther and kPlayer.
  const TradeState expected{TradeSideState{{}, kPlayer, false}, TradeSideState{{}, kPartner, false}, kPartner,
                            kPartner};
  Check::that(world.trade() == expected, "the initiator is the partner");

  // The player opens a trade with someone else: the old trade and its sides are gone.
  drive(host, trade_event(ge::AddToTrade{kPreview, kPartnerSide}));
  // The item listed just before gives the old trade something to lose; without it, empty sides
  // would prove nothing.
  const auto own = drive(host, trade_event(ge::RegisterTrade{kPlayer, kOther}));
  expect_trade_event(world, own, 0, "player initiates");
  const TradeState replaced{TradeSideState{{}, kPlayer, false}, TradeSideState{{}, kOther, false}, kOther, kPlayer};
  Check::that(world.trade() == replaced, "the second guid is the partner and the old sides are discarded");
  Check::that(world.current_trade_item_guids().empty(), "no items listed");
  // A new registration lifts the mark by itself, with no close in between. The item was never
  // described in this world, so the mark concerns a guid without an entity.
  Check::that(!trade_preview(world, kPreview), "the replaced trade's item is no longer a preview");
}

void listing_an_item_withdraws_both_acceptances() {
  World host = world_with_items();
  WorldState& world = host.state();
  drive(host, trade_event(ge::RegisterTrade{kPartner, kPlayer}));
  // Both sides must have accepted before the item is listed, or the cleared flags checked further
  // down would have been false all along.
  drive(host, trade_event(ge::AcceptTrade{kPlayer}));
  const auto accepted = drive(host, trade_event(ge::AcceptTrade{kPartner}));
  expect_trade_event(world, accepted, 0, "partner accepts");
  Check::that(world.trade()->self_side.accepted && world.trade()->partner_side.accepted, "both accepted");

  // The item goes on the partner's side, yet the player's own acceptance falls too.
  const auto ev = drive(host, trade_event(ge::AddToTrade{kPreview, kPartnerSide}));
  expect_kinds(ev, {"TradeStateUpdated"}, "item listed");
  expect_trade_event(world, ev, 0, "item listed");
  Check::that(!world.trade()->self_side.accepted && !world.trade()->partner_side.accepted, "both acceptances cleared");
  Check::that(world.trade()->partner_side.items == std::vector<Guid>{kPreview}, "listed on the partner's side");

  drive(host, trade_event(ge::AddToTrade{kOwned, kSelfSide}));
  Check::that(world.trade()->self_side.items == std::vector<Guid>{kOwned}, "side 1 is the player's");
}

// Three events that withdraw the acceptances but leave the lists alone. Because the items stay
// listed, the preview mark stays as well, and the sweep at the end finds nothing to remove.
void declines_and_failures_keep_the_items() {
  struct Case {
    const char* name;
    protocol::GameEventMessage::Kind event;
  };
  // The failure names `kPreview`, and even the named item stays on the list.
  const Case cases[] = {
      {"decline", ge::DeclineTrade{kPartner}},
      {"failure", ge::TradeFailure{kPreview, 3}},
      {"clear acceptance", ge::ClearTradeAcceptance{}},
  };
  for (const auto& c : cases) {
    // A fresh world for each case, so that acceptances cleared by one event cannot hide that the
    // next one clears nothing.
    World host = world_with_items();
    WorldState& world = host.state();
    open_trade_with_items(host);
    // Accepting comes after the items are listed, since each listing would withdraw the
    // acceptances again.
    drive(host, trade_event(ge::AcceptTrade{kPlayer}));
    drive(host, trade_event(ge::AcceptTrade{kPartner}));

    const auto ev = drive(host, trade_event(c.event));
    expect_kinds(ev, {"TradeStateUpdated"}, c.name);
    expect_trade_event(world, ev, 0, c.name);
    Check::that(!world.trade()->self_side.accepted && !world.trade()->partner_side.accepted,
                fmt::format("{}: acceptances cleared", c.name));
    // Vectors are compared, so the order counts: `kPreview` comes first although `kOwned` was
    // listed before it.
    Check::that(world.current_trade_item_guids() == std::vector<Guid>{kPreview, kOwned, kGround},
                fmt::format("{}: items stay listed", c.name));
    Check::that(trade_preview(world, kPreview), fmt::format("{}: the preview keeps its mark", c.name));
    expect_kinds(sweep(host), {}, fmt::format("{}: nothing is swept", c.name));
  }
}

void closing_leaves_preview_items_to_the_next_sweep() {
  World host = world_with_items();
  WorldState& world = host.state();
  // With the clock running before the trade opens, the later check for a missing deadline shows
  // that the trade cancelled it, not that it was never set.
  expect_kinds(sweep(host), {}, "before the trade");  // the offered item's out-of-sight clock starts
  open_trade_with_items(host);
  Check::that(trade_preview(world, kPreview), "the offered item is a trade preview");
  // All three items are listed, but only the one that nothing else keeps gets the mark. Ownership
  // covers `kOwned`, and standing in view covers `kGround`.
  Check::that(!trade_preview(world, kOwned), "the player's own item is not");
  Check::that(!trade_preview(world, kGround), "the item in view is not");
  expect_kinds(sweep(host), {}, "a trade preview is kept");
  // The state can be dereferenced here because the mark checked above already requires it to
  // exist.
  Check::that(!world.entity_lifecycle_state(kPreview)->prune_deadline, "no deadline while the trade shows it");

  const auto ev = drive(host, trade_event(ge::CloseTrade{}));
  expect_kinds(ev, {"TradeStateUpdated"}, "close");
  expect_trade_event(world, ev, 0, "close");
  Check::that(!world.trade().has_value(), "no trade");
  // Closing lifts the mark but removes nothing itself: the close reported a single event, and the
  // despawn belongs to the sweep that follows.
  Check::that(!trade_preview(world, kPreview), "the mark is lifted");

  expect_despawned(sweep(host), kPreview, "the next sweep");
  Check::that(!world.entities().contains(kPreview), "the offered item is forgotten");
  Check::that(world.entities().contains(kOwned) && world.entities().contains(kGround), "the other items stay");
  Check::that(!world.entity_lifecycle_state(kOwned).has_value(), "the player's item has nothing pending");
}

// A reset empties both sides and withdraws the acceptances, but keeps the partner, the initiator
// and the owner of each side. The result equals a trade that was just registered.
void reset_keeps_the_trade_open() {
  World host = world_with_items();
  WorldState& world = host.state();
  open_trade_with_items(host);
  // One acceptance is set so that the `false` flags in `expected` show a change.
  drive(host, trade_event(ge::AcceptTrade{kPlayer}));

  const auto ev = drive(host, trade_event(ge::ResetTrade{kPartner}));
  expect_kinds(ev, {"TradeStateUpdated"}, "reset");
  expect_trade_event(world, ev, 0, "reset");
  const TradeState expected{TradeSideState{{}, kPlayer, false}, TradeSideState{{}, kPartner, false}, kPartner,
                            kPartner};
  Check::that(world.trade() == expected, "the trade stays open with empty sides");

  expect_despawned(sweep(host), kPreview, "the next sweep");
  Check::that(world.entities().contains(kOwned) && world.entities().contains(kGround), "the other items stay");
}

// A completed trade arrives as an error notice with code 1321 and acts like a reset. The
// neighbouring code 1320 is sent first to show that the code decides, not the kind of event.
void completion_notice_resets_the_trade() {
  World host = world_with_items();
  WorldState& world = host.state();
  open_trade_with_items(host);

  // Another error notice is only reported.
  const auto other = drive(host, trade_event(ge::ErrorNotice{1320}));
  expect_kinds(other, {"ErrorNoticeReceived"}, "another notice");
  Check::equal(world.current_trade_item_guids().size(), std::size_t{3}, "items still listed");

  const auto ev = drive(host, trade_event(ge::ErrorNotice{1321}));
  // The notice is reported before its effect, so the trade update sits at index 1 here and not at
  // 0 as in the other scenarios.
  expect_kinds(ev, {"ErrorNoticeReceived", "TradeStateUpdated"}, "trade completed");
  Check::equal(event_at<events::ErrorNoticeReceived>(ev, 0, "trade completed").code, 1321U, "notice code");
  expect_trade_event(world, ev, 1, "trade completed");
  Check::that(world.trade().has_value() && world.current_trade_item_guids().empty(), "the trade is open and empty");

  expect_despawned(sweep(host), kPreview, "the next sweep");
  Check::that(world.entities().contains(kOwned), "the player's item stays");
}

void item_listed_before_its_description_keeps_the_mark() {
  World host = world_with_player();
  WorldState& world = host.state();
  drive(host, trade_event(ge::RegisterTrade{kPartner, kPlayer}));
  // No object with this guid has been created, so the mark has to be kept by guid, apart from the
  // entity.
  drive(host, trade_event(ge::AddToTrade{kLate, kPartnerSide}));
  Check::that(trade_preview(world, kLate), "an unknown item is marked");

  const auto created = drive(host, object_create(kLate, "Late Ring"));
  // Only the spawn is reported: the trade lists guids, so a description that arrives late does not
  // change it.
  expect_kinds(created, {"EntitySpawned"}, "description arrives");
  Check::that(trade_preview(world, kLate), "the create keeps the mark of a listed item");
  expect_kinds(sweep(host), {}, "kept while listed");

  // With the mark lifted, the item is treated like one that was described before it was listed.
  drive(host, trade_event(ge::CloseTrade{}));
  expect_despawned(sweep(host), kLate, "after the close");
}

// Without a trade, accept, reset and decline report nothing, and the completion notice is passed
// on without a trade update. Closing is the exception: it reports even when there was nothing to
// close.
void operations_without_a_trade() {
  World host = world_with_items();
  WorldState& world = host.state();
  expect_kinds(drive(host, trade_event(ge::AcceptTrade{kPlayer})), {}, "accept");
  expect_kinds(drive(host, trade_event(ge::ResetTrade{kPartner})), {}, "reset");
  expect_kinds(drive(host, trade_event(ge::DeclineTrade{kPartner})), {}, "decline");
  expect_kinds(drive(host, trade_event(ge::ErrorNotice{1321})), {"ErrorNoticeReceived"}, "completion");

  const auto closed = drive(host, trade_event(ge::CloseTrade{}));
  expect_kinds(closed, {"TradeStateUpdated"}, "close reports the absent trade");
  // Takes the branch for an absent trade, where the event must carry a null pointer.
  expect_trade_event(world, closed, 0, "close");
}

}  // namespace

// Appends to `out` and leaves earlier entries alone, so several groups can share one list.
void register_trade_scenarios(std::vector<Scenario>& out) {
  out.push_back({"trade/register_picks_the_partner", register_picks_the_partner});
  out.push_back({"trade/listing_an_item_withdraws_both_acceptances", listing_an_item_withdraws_both_acceptances});
  out.push_back({"trade/declines_and_failures_keep_the_items", declines_and_failures_keep_the_items});
  out.push_back({"trade/closing_leaves_preview_items_to_the_next_sweep",
                 closing_leaves_preview_items_to_the_next_sweep});
  out.push_back({"trade/reset_keeps_the_trade_open", reset_keeps_the_trade_open});
  out.push_back({"trade/completion_notice_resets_the_trade", completion_notice_resets_the_trade});
  out.push_back({"trade/item_listed_before_its_description_keeps_the_mark",
                 item_listed_before_its_description_keeps_the_mark});
  out.push_back({"trade/operations_without_a_trade", operations_without_a_trade});
}

}  // namespace sorrelwick::scenarios
