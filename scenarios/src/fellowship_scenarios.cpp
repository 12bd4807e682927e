// SPDX-License-Identifier: MIT
// Scenarios of the player's fellowship as the server's fellowship events shape it: joining by a
// full update or a single member record, members arriving and leaving, the leader handing over,
// the player leaving or being dismissed, and the disband.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message_support.hpp"
#include "sorrelwick/protocol/fellowship.hpp"
#include "sorrelwick/world/state/fellowship_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using message_support::drive;
using message_support::event_at;
using message_support::expect_kinds;
using message_support::game_event;
using world::state::FellowshipActivityKind;
using world::state::FellowshipState;
using world::state::WorldState;
namespace events = world::events;
namespace ge = protocol::game_events;

// The scenarios build a synthetic world, drive server events through it and compare the returned
// events with the fellowship the world holds afterwards. The four guids ascend in the order
// player, Alpha, Bravo, Charlie, so an expected list sorted by guid starts with the player, and
// the player wins wherever the lowest guid is picked. Changing these numbers changes both the
// expected orders and the leader chosen in the handover scenario.
const Guid kPlayer{0x50000001};
const Guid kAlpha{0x50000002};
const Guid kBravo{0x50000003};
const Guid kCharlie{0x50000004};

// Starting point of the scenarios: the player description teaches the world which guid is the
// player, and that is what separates YouJoined and YouLeft from the events about other members.
// The check stops a failed setup from showing up later as a wrong activity kind.
WorldState world_with_player() {
  WorldState world = WorldState::synthetic();
  drive(world, message_support::player_description(kPlayer, "Self", common::WorldPosition{}));
  Check::equal(world.player().guid, kPlayer, "player known");
  return world;
}

// Builds a member record whose only variable parts are the guid, the name and the first of its
// nine values. Two records for one guid can therefore be told apart by passing a different
// `first_value`.
protocol::FellowshipMemberRecord record(Guid guid, std::string name, std::uint32_t first_value = 0) {
  protocol::FellowshipMemberRecord r;
  r.name = std::move(name);
  r.guid = guid;
  // Slots 1 to 8 hold 2 to 9, each different, so a reader that shifts or reorders the values is
  // noticed: slot 8 must read back as 9.
  r.values = {first_value, 2, 3, 4, 5, 6, 7, 8, 9};
  // The message carries the flag as a number, while the state is tested as a boolean; 1 must
  // arrive there as true.
  r.flag = 1;
  return r;
}

// Builds a full update that keeps the members in the order given, so a caller can pass them
// unsorted and see whether the world sorts them. The departures, locks and flags are the same in
// each update built here.
protocol::GameMessage full_update(std::string name, std::vector<protocol::FellowshipMemberRecord> members,
                                  Guid leader) {
  protocol::FellowshipFullUpdateEventData data;
  data.name = std::move(name);
  data.members = std::move(members);
  data.leader = leader;
  // This guid belongs to none of the four named characters, so a departure pair that leaked into
  // the member list would show up in the guid comparisons.
  data.departed_members = {{0x50000009, 7}};
  data.lock_entries = {protocol::FellowshipLockEntry{"Crypt", {1, 2}}};
  data.fellowship_flags = 0x11;
  return game_event(ge::FellowshipFullUpdate{std::move(data)}, kPlayer);
}

// Wraps a single member record in an event. The record says nothing about the fellowship's name or
// its leader, which is why the placeholder scenario expects both to be blank.
protocol::GameMessage update_fellow(protocol::FellowshipMemberRecord member) {
  return game_event(ge::FellowshipUpdateFellow{{std::move(member)}}, kPlayer);
}

// Checks a `FellowshipActivity` event.
void expect_activity(const events::WorldEvents& ev, std::size_t index, FellowshipActivityKind kind,
                     std::optional<std::string> name, std::string_view what) {
  // `index` is the position in the list returned by one `drive` call. Scenarios that check both
  // events expect the activity at 0 and the state report at 1.
  const auto& activity = event_at<events::FellowshipActivity>(ev, index, what);
  // The notice is held through a pointer, so the null check has to come before the two checks that
  // read through it.
  Check::that(activity.notice != nullptr, fmt::format("{}: the notice is carried", what));
  Check::that(activity.notice->kind == kind, fmt::format("{}: activity kind", what));
  // Both names go through the same description, so an absent name can be compared like a present
  // one. Callers pass `std::nullopt` where the notice should name nobody.
  Check::equal(message_support::describe_name(activity.notice->name), message_support::describe_name(name),
               fmt::format("{}: activity name", what));
}

// Checks that a `FellowshipStateUpdated` event carries exactly the world's fellowship (or none).
void expect_state_event(const WorldState& world, const events::WorldEvents& ev, std::size_t index,
                        std::string_view what) {
  // The event is compared with the world as it is now, so call this before driving another message
  // that changes the fellowship.
  const auto& updated = event_at<events::FellowshipStateUpdated>(ev, index, what);
  // With no fellowship the event must still be there, carrying a null pointer; its absence is not
  // accepted as the same thing.
  if (!world.fellowship()) {
    Check::that(updated.fellowship == nullptr, fmt::format("{}: no fellowship is reported", what));
    return;
  }
  // The null test comes first and guards the dereference. The comparison is by value, so the
  // report need not point at the world's own object.
  Check::that(updated.fellowship != nullptr && *updated.fellowship == *world.fellowship(),
              fmt::format("{}: the report is a copy of the fellowship", what));
}

// Keeps the stored order instead of sorting, so that comparing the result checks the order of the
// members as well as who they are.
std::vector<Guid> member_guids(const FellowshipState& f) {
  std::vector<Guid> out;
  for (const auto& m : f.members) {
    out.push_back(m.guid);
  }
  return out;
}

// Reduces guids to their raw numbers, order and duplicates kept, so that lists can be compared as
// plain integer vectors.
std::vector<std::uint32_t> guid_values(const std::vector<Guid>& guids) {
  std::vector<std::uint32_t> out;
  for (const Guid g : guids) {
    out.push_back(g.value());
  }
  return out;
}

// A full update that lists the player, arriving when there is no fellowship, must announce the
// join and then report the state. A second update on the same world shows that the join is tied to
// becoming a member, not to the message type.
void full_update_joins_the_player() {
  WorldState world = world_with_player();
  const auto ev = drive(world, full_update("Raid Bus", {record(kBravo, "Bravo"), record(kPlayer, "Self")}, kPlayer));

  expect_kinds(ev, {"FellowshipActivity", "FellowshipStateUpdated"}, "first full update");
  // The name in a YouJoined notice is the fellowship's, whereas MemberJoined carries the name of
  // the member.
  expect_activity(ev, 0, FellowshipActivityKind::YouJoined, "Raid Bus", "first full update");
  expect_state_event(world, ev, 1, "first full update");
  // This reference points into the world's current fellowship. It is used only up to the next
  // `drive`, which replaces the state; the checks after that fetch the fellowship again.
  const FellowshipState& f = *world.fellowship();
  Check::equal(f.name, std::string("Raid Bus"), "name");
  // The message listed Bravo (0x50000003) before the player (0x50000001); the state must hold them
  // the other way round.
  Check::equal(guid_values(member_guids(f)), (std::vector<std::uint32_t>{kPlayer.value(), kBravo.value()}),
               "members sorted by guid");
  Check::equal(f.leader_guid, kPlayer, "leader");
  // Index 1 is Bravo only because of the sorting, so this also shows that the name moved together
  // with its guid.
  Check::equal(f.members[1].name, std::string("Bravo"), "member name");
  Check::that(f.members[1].flag, "member flag set from a non-zero word");
  Check::equal(f.members[1].values[8], 9U, "the nine values copied in order");
  Check::equal(f.departed_members.size(), std::size_t{1}, "departure pairs copied");
  Check::equal(f.departed_members[0].second, 7U, "departure pair value");
  Check::equal(f.lock_entries.at(0).name, std::string("Crypt"), "lock entry copied");
  Check::equal(f.fellowship_flags, 0x11U, "further value carried unchanged");

  // A later full update replaces the state without announcing a join again.
  const auto again = drive(world, full_update("Raid Bus", {record(kPlayer, "Self"), record(kAlpha, "Alpha")}, kAlpha));
  expect_kinds(again, {"FellowshipStateUpdated"}, "second full update");
  expect_state_event(world, again, 0, "second full update");
  Check::equal(world.fellowship()->leader_guid, kAlpha, "new leader");
  // Bravo was in the first update but not in the second, and must be gone: the member list is
  // replaced, not merged.
  Check::equal(guid_values(member_guids(*world.fellowship())),
               (std::vector<std::uint32_t>{kPlayer.value(), kAlpha.value()}), "members replaced");
}

// The fellowship is stored even though the player is not in it. Only the YouJoined notice depends
// on finding the player's guid among the members.
void full_update_without_the_player_announces_nothing() {
  WorldState world = world_with_player();
  const auto ev = drive(world, full_update("Others", {record(kAlpha, "Alpha")}, kAlpha));
  expect_kinds(ev, {"FellowshipStateUpdated"}, "full update of others");
  expect_state_event(world, ev, 0, "full update of others");
}

// A lone member record can arrive before any full update. The world then creates a fellowship
// around it, leaving blank what the record cannot tell.
void member_update_without_fellowship_makes_a_placeholder() {
  WorldState world = world_with_player();
  const auto ev = drive(world, update_fellow(record(kPlayer, "Self")));

  expect_kinds(ev, {"FellowshipActivity", "FellowshipStateUpdated"}, "player's record");
  // The notice carries the placeholder's empty name, because no message has named the fellowship
  // yet.
  expect_activity(ev, 0, FellowshipActivityKind::YouJoined, std::string(), "player's record");
  expect_state_event(world, ev, 1, "player's record");
  Check::that(world.fellowship().has_value(), "a fellowship exists");
  Check::equal(world.fellowship()->name, std::string(), "placeholder name is empty");
  Check::equal(guid_values(member_guids(*world.fellowship())), (std::vector<std::uint32_t>{kPlayer.value()}),
               "the player is the only member");
  // The null guid stands for an unknown leader; the player is not promoted just for being the only
  // member.
  Check::equal(world.fellowship()->leader_guid, Guid::null(), "no leader yet");
  Check::that(world.fellowship()->departed_members.empty() && world.fellowship()->lock_entries.empty(),
              "no departures or locks");
}

// A member record is matched by guid: an unknown guid adds a member and announces it, a known one
// overwrites the stored record silently.
void member_updates_add_and_replace() {
  WorldState world = world_with_player();
  // Player and Charlie leave a gap in the guid order, so Bravo has to be inserted between them;
  // appending at the end would fail the order check below.
  drive(world, full_update("Raid Bus", {record(kPlayer, "Self"), record(kCharlie, "Charlie")}, kPlayer));

  const auto joined = drive(world, update_fellow(record(kBravo, "Bravo")));
  expect_kinds(joined, {"FellowshipActivity", "FellowshipStateUpdated"}, "new member");
  expect_activity(joined, 0, FellowshipActivityKind::MemberJoined, "Bravo", "new member");
  expect_state_event(world, joined, 1, "new member");
  Check::equal(guid_values(member_guids(*world.fellowship())),
               (std::vector<std::uint32_t>{kPlayer.value(), kBravo.value(), kCharlie.value()}),
               "the new member is sorted in");

  // The same guid again replaces the record in place: no announcement, same count.
  const auto replaced = drive(world, update_fellow(record(kBravo, "Bravo the Bold", 42)));
  expect_kinds(replaced, {"FellowshipStateUpdated"}, "known member");
  expect_state_event(world, replaced, 0, "known member");
  Check::equal(world.fellowship()->members.size(), std::size_t{3}, "member count kept");
  // Name and first value both differ from the earlier record (42 instead of the default 0), while
  // the guid keeps the member at index 1.
  Check::equal(world.fellowship()->members[1].name, std::string("Bravo the Bold"), "record replaced");
  Check::equal(world.fellowship()->members[1].values[0], 42U, "values replaced");
}

// The leader leaves first and an ordinary member second, on the same world, so the second step
// relies on the player having become leader in the first.
void leader_departure_hands_over_to_the_lowest_guid() {
  WorldState world = world_with_player();
  // Charlie leads with the highest guid of the three and is listed first, so neither that place
  // nor the old leadership matches the expected successor.
  drive(world, full_update("Raid Bus",
                           {record(kCharlie, "Charlie"), record(kPlayer, "Self"), record(kAlpha, "Alpha")}, kCharlie));

  const auto ev = drive(world, game_event(ge::FellowshipQuit{kCharlie}, kPlayer));
  expect_kinds(ev, {"FellowshipActivity", "FellowshipStateUpdated"}, "leader quit");
  // Charlie is no longer in the member list when this is checked, so the name must have been taken
  // from the record before it was removed.
  expect_activity(ev, 0, FellowshipActivityKind::MemberLeft, "Charlie", "leader quit");
  expect_state_event(world, ev, 1, "leader quit");
  // Player (0x50000001) and Alpha (0x50000002) remain, and the smaller guid takes over.
  Check::equal(world.fellowship()->leader_guid, kPlayer, "the lowest remaining guid leads");
  Check::equal(guid_values(member_guids(*world.fellowship())),
               (std::vector<std::uint32_t>{kPlayer.value(), kAlpha.value()}), "the others stay in order");

  // A dismissed ordinary member leaves the leader alone.
  const auto dismissed = drive(world, game_event(ge::FellowshipDismiss{kAlpha}, kPlayer));
  expect_activity(dismissed, 0, FellowshipActivityKind::MemberDismissed, "Alpha", "member dismissed");
  expect_state_event(world, dismissed, 1, "member dismissed");
  Check::equal(world.fellowship()->leader_guid, kPlayer, "leader unchanged");
}

// Quitting and being dismissed end in the same state and differ only in the activity kind, so one
// table covers both.
void the_player_leaving_ends_the_fellowship() {
  struct Case {
    const char* name;
    bool dismissed;
    FellowshipActivityKind activity;
  };
  const Case cases[] = {
      {"quit", false, FellowshipActivityKind::YouLeft},
      {"dismissed", true, FellowshipActivityKind::YouWereDismissed},
  };
  for (const auto& c : cases) {
    // Each case needs its own world, since the one before it ended with the fellowship gone.
    WorldState world = world_with_player();
    drive(world, full_update("Raid Bus", {record(kPlayer, "Self"), record(kAlpha, "Alpha")}, kAlpha));
    const auto message = c.dismissed ? game_event(ge::FellowshipDismiss{kPlayer}, kPlayer)
                                     : game_event(ge::FellowshipQuit{kPlayer}, kPlayer);
    const auto ev = drive(world, message);
    expect_kinds(ev, {"FellowshipActivity", "FellowshipStateUpdated"}, c.name);
    // The notice is about the player, so it carries no name at all, unlike the departures of other
    // members.
    expect_activity(ev, 0, c.activity, std::nullopt, c.name);
    expect_state_event(world, ev, 1, c.name);
    // Alpha was leader and has not left, yet nothing is kept: the world drops the whole fellowship
    // once the player is out of it.
    Check::that(!world.fellowship().has_value(), fmt::format("{}: no fellowship left", c.name));
  }
}

void unlisted_departure_is_labelled_by_guid() {
  WorldState world = world_with_player();
  drive(world, full_update("Raid Bus", {record(kPlayer, "Self"), record(kAlpha, "Alpha")}, kAlpha));
  // No stored record has this guid, so there is no name to report. The label falls back to the
  // guid as eight upper-case hex digits, padded with zeros: 0x1234 becomes 0x00001234.
  const auto ev = drive(world, game_event(ge::FellowshipQuit{Guid{0x1234}}, kPlayer));
  expect_activity(ev, 0, FellowshipActivityKind::MemberLeft, "0x00001234", "unlisted member");
  // The state report is sent although the departure changed nothing in the member list.
  expect_state_event(world, ev, 1, "unlisted member");
  Check::equal(world.fellowship()->members.size(), std::size_t{2}, "members untouched");

  // Without any fellowship the departure is still announced, and there is still none.
  WorldState alone = world_with_player();
  const auto dismissed = drive(alone, game_event(ge::FellowshipDismiss{Guid{0xABCD}}, kPlayer));
  expect_activity(dismissed, 0, FellowshipActivityKind::MemberDismissed, "0x0000ABCD", "no fellowship");
  expect_state_event(alone, dismissed, 1, "no fellowship");
}

// The player is not a member here, so the fellowship ends because its list runs empty, not because
// the player left. That is why the notice is an ordinary MemberLeft with Alpha's name.
void last_member_leaving_ends_the_fellowship() {
  WorldState world = world_with_player();
  drive(world, full_update("Others", {record(kAlpha, "Alpha")}, kAlpha));
  const auto ev = drive(world, game_event(ge::FellowshipQuit{kAlpha}, kPlayer));
  expect_activity(ev, 0, FellowshipActivityKind::MemberLeft, "Alpha", "last member");
  expect_state_event(world, ev, 1, "last member");
  Check::that(!world.fellowship().has_value(), "no fellowship left");
}

void disband_reports_the_name() {
  WorldState world = world_with_player();
  drive(world, full_update("Raid Bus", {record(kPlayer, "Self")}, kPlayer));
  const auto ev = drive(world, game_event(ge::FellowshipDisband{}, kPlayer));
  expect_kinds(ev, {"FellowshipActivity", "FellowshipStateUpdated"}, "disband");
  // The fellowship is already gone from the world at this point, so its name has to be read before
  // the state is cleared.
  expect_activity(ev, 0, FellowshipActivityKind::Disbanded, "Raid Bus", "disband");
  expect_state_event(world, ev, 1, "disband");
  Check::that(!world.fellowship().has_value(), "no fellowship left");

  // A repeated disband finds no fellowship. Both events are still sent, but the notice has no name
  // to give.
  const auto again = drive(world, game_event(ge::FellowshipDisband{}, kPlayer));
  expect_activity(again, 0, FellowshipActivityKind::Disbanded, std::nullopt, "disband without fellowship");
  expect_state_event(world, again, 1, "disband without fellowship");
}

}  // namespace

// Appends to the list and leaves existing entries alone. A new scenario has to be added here as
// well, since this is the only place where the functions above are referenced.
void register_fellowship_scenarios(std::vector<Scenario>& out) {
  out.push_back({"fellowship/full_update_joins_the_player", full_update_joins_the_player});
  out.push_back({"fellowship/full_update_without_the_player_announces_nothing",
                 full_update_without_the_player_announces_nothing});
  out.push_back({"fellowship/member_update_without_fellowship_makes_a_placeholder",
                 member_update_without_fellowship_makes_a_placeholder});
  out.push_back({"fellowship/member_updates_add_and_replace", member_updates_add_and_replace});
  out.push_back({"fellowship/leader_departure_hands_over_to_the_lowest_guid",
                 leader_departure_hands_over_to_the_lowest_guid});
  out.push_back({"fellowship/the_player_leaving_ends_the_fellowship", the_player_leaving_ends_the_fellowship});
  out.push_back({"fellowship/unlisted_departure_is_labelled_by_guid", unlisted_departure_is_labelled_by_guid});
  out.push_back({"fellowship/last_member_leaving_ends_the_fellowship", last_member_leaving_ends_the_fellowship});
  out.push_back({"fellowship/disband_reports_the_name", disband_reports_the_name});
}

}  // namespace sorrelwick::scenarios
