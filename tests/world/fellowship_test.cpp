// SPDX-License-Identifier: MIT
#include "sorrelwick/world/state/fellowship_state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/protocol/game_event.hpp"
#include "handlers/fellowship.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::state {
namespace {

using common::Guid;
namespace ge = protocol::game_events;

// The guid is repeated in values[0], so a test can tell that a record's values moved along with
// it. The flag keeps its default.
protocol::FellowshipMemberRecord record(std::uint32_t guid, std::string name) {
  protocol::FellowshipMemberRecord r;
  r.name = std::move(name);
  r.guid = Guid{guid};
  r.values = {guid, 0, 0, 0, 0, 0, 0, 0, 1};
  return r;
}

// Gives the names in stored order, so one comparison checks both who is present and how they are
// sorted.
std::vector<std::string> names(const FellowshipState& f) {
  std::vector<std::string> out;
  for (const auto& m : f.members) {
    out.push_back(m.name);
  }
  return out;
}

TEST(FellowshipState, FromSortsMembersStablyAndCopiesTheRest) {
  protocol::FellowshipFullUpdateEventData data;
  data.name = "Raid Bus";
  // Two records under one guid keep the order the server sent them in.
  data.members = {record(30, "C"), record(10, "A1"), record(20, "B"), record(10, "A2")};
  data.departed_members = {{1, 2}, {3, 4}};
  data.lock_entries = {{"Vault", {5}}};
  data.leader = Guid{20};
  data.fellowship_flags = 9;

  const FellowshipState f = FellowshipState::from(data);
  // Sorted by guid: 10, 10, 20, 30. A1 stays ahead of A2 because it was sent first.
  EXPECT_EQ(names(f), (std::vector<std::string>{"A1", "A2", "B", "C"}));
  EXPECT_EQ(f.name, "Raid Bus");
  EXPECT_EQ(f.departed_members, (std::vector<FellowshipDepartedMemberState>{{1, 2}, {3, 4}}));
  EXPECT_EQ(f.lock_entries, (std::vector<FellowshipLockEntryState>{{"Vault", {5}}}));
  EXPECT_EQ(f.leader_guid, Guid{20});
  EXPECT_EQ(f.fellowship_flags, 9U);
  EXPECT_FALSE(f.members[0].flag);
  // The first member is A1, guid 10, and its values came along when it was sorted to the front.
  EXPECT_EQ(f.members[0].values[0], 10U);
}

TEST(FellowshipState, UpsertReplacesInPlaceOrInsertsSorted) {
  protocol::FellowshipFullUpdateEventData data;
  data.members = {record(10, "A"), record(30, "C")};
  FellowshipState f = FellowshipState::from(data);

  // Guid 30 is already a member, so this record must replace C and not add a third entry.
  auto renamed = record(30, "C2");
  renamed.flag = 5;
  f.upsert_member(renamed);
  EXPECT_EQ(names(f), (std::vector<std::string>{"A", "C2"}));
  // The record carries a number and the state a bool; 5 becomes true, as any nonzero value does.
  EXPECT_TRUE(f.members[1].flag);

  f.upsert_member(record(20, "B"));
  // Guid 20 goes between 10 and 30, so the order made by from() is kept without a new sort.
  EXPECT_EQ(names(f), (std::vector<std::string>{"A", "B", "C2"}));
  EXPECT_TRUE(f.has_member(Guid{20}));
  EXPECT_EQ(f.member(Guid{40}), nullptr);
}

protocol::GameEventMessage event(protocol::GameEventMessage::Kind kind) {
  return protocol::GameEventMessage{protocol::GameEventHeader{Guid{0x50000001}}, std::move(kind)};
}

TEST(FellowshipHandler, NoticesAreConsumedWithoutEffect) {
  auto world = WorldState::synthetic();
  events::WorldEvents events;
  // The elements of a braced list are const, so each is copied into notice; that copy is what the
  // loop body moves from.
  for (auto notice : {protocol::GameEventMessage::Kind{ge::FellowshipNoticeOne{}},
                      protocol::GameEventMessage::Kind{ge::FellowshipNoticeTwo{}}}) {
    // The outcome is Applied even though the world has no fellowship: a notice counts as handled,
    // but leaves no event and creates no state.
    EXPECT_EQ(handlers::handle_message(world, protocol::game_messages::GameEvent{event(std::move(notice))}, events),
              handlers::MessageOutcome::Applied);
  }
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(world.fellowship().has_value());
}

TEST(FellowshipHandler, DepartureOfTheLeaderWhoIsNotListedStillHandsOver) {
  // The leader named by the update need not be among the members sent along.
  auto world = WorldState::synthetic();
  protocol::FellowshipFullUpdateEventData data;
  data.members = {record(30, "C"), record(20, "B")};
  data.leader = Guid{10};
  // Puts the fellowship in place directly, so the event list holds only what the departure itself
  // reports.
  world.edit_unchecked([&](auto& parts) { parts.fellowship = FellowshipState::from(data); });
  events::WorldEvents events;

  handlers::fellowship::apply_member_departure(world, Guid{10}, /*dismissed=*/false, events);

  ASSERT_TRUE(world.fellowship().has_value());
  // The members were sent as 30, 20 but are stored sorted, so the lead passes to the first of
  // them, 20.
  EXPECT_EQ(world.fellowship()->leader_guid, Guid{20});
  // Must stop the test on failure, because events[0] is read next.
  ASSERT_EQ(events.size(), 2U);
  const auto& activity = std::get<events::FellowshipActivity>(events[0]);
  EXPECT_EQ(activity.notice->kind, FellowshipActivityKind::MemberLeft);
  // No member record supplies a name for guid 10, so the notice shows the guid itself as eight hex
  // digits.
  EXPECT_EQ(activity.notice->name, std::optional<std::string>("0x0000000A"));
}

}  // namespace
}  // namespace sorrelwick::world::state
