// SPDX-License-Identifier: MIT
// The fellowship game events.

#include "handlers/fellowship.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "sorrelwick/world/state/fellowship_state.hpp"
#include "state/engine_access.hpp"

namespace sorrelwick::world::handlers::fellowship {

namespace ge = protocol::game_events;
using common::Guid;
using state::FellowshipActivityKind;
using state::FellowshipActivityNotice;
using state::FellowshipState;

namespace {

void emit_activity(events::WorldEvents& events, FellowshipActivityKind kind, std::optional<std::string> name) {
  events.emplace_back(events::FellowshipActivity{events::share(FellowshipActivityNotice{kind, std::move(name)})});
}

// The event carries the fellowship as it is at this moment, so the handlers call this last, after
// every change and after the activity.
void emit_state(const state::WorldState& world, events::WorldEvents& events) {
  events.emplace_back(
      events::FellowshipStateUpdated{world.fellowship() ? events::share(*world.fellowship()) : nullptr});
}

}  // namespace

void apply_member_departure(state::WorldState& world, Guid member, bool dismissed, events::WorldEvents& events) {
  // A reference to the world's own optional: resetting it below is what makes `emit_state` send
  // null.
  auto& fellowship = state::EngineAccess::fellowship(world);
  // Taken before the member is removed. A member the fellowship does not list (or no fellowship
  // at all) is still announced, by its guid.
  const state::FellowshipMemberState* listed = fellowship ? fellowship->member(member) : nullptr;
  // The label is a copy of the name, because the erase below moves or destroys the record that
  // `listed` points to.
  std::string label = listed != nullptr ? listed->name : fmt::format("{}", member);

  if (fellowship) {
    auto& members = fellowship->members;
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&](const state::FellowshipMemberState& m) { return m.guid == member; }),
                  members.end());
    // `remove_if` keeps the order of the members that stay, so the front is the lowest remaining
    // guid as long as the list is sorted by guid: when leader 5 leaves {5, 7, 9}, 7 takes over.
    // The null leader of an empty list does not last, since both branches below then drop the
    // fellowship.
    if (fellowship->leader_guid == member) {
      fellowship->leader_guid = members.empty() ? Guid::null() : members.front().guid;
    }
  }

  if (world.is_player(member)) {
    fellowship.reset();
    emit_activity(events, dismissed ? FellowshipActivityKind::YouWereDismissed : FellowshipActivityKind::YouLeft,
                  std::nullopt);
  } else {
    // Also reached when no fellowship was known; the departure is still announced, followed by a
    // null state.
    if (!fellowship || fellowship->members.empty()) {
      fellowship.reset();
    }
    emit_activity(events, dismissed ? FellowshipActivityKind::MemberDismissed : FellowshipActivityKind::MemberLeft,
                  std::move(label));
  }
  emit_state(world, events);
}

void on_full_update(state::WorldState& world, const protocol::FellowshipFullUpdateEventData& data,
                    events::WorldEvents& events) {
  auto& fellowship = state::EngineAccess::fellowship(world);
  // Has to be read before the assignment, after which the optional always holds a value and the
  // player's joining would never be announced.
  const bool existed = fellowship.has_value();
  fellowship = FellowshipState::from(data);
  // While the player's guid is still null, the list is not searched for it and nothing is
  // announced.
  if (!existed && !world.player().guid.is_null() && fellowship->has_member(world.player().guid)) {
    emit_activity(events, FellowshipActivityKind::YouJoined, fellowship->name);
  }
  emit_state(world, events);
}

void on_disband(state::WorldState& world, events::WorldEvents& events) {
  auto& fellowship = state::EngineAccess::fellowship(world);
  // Stays nullopt when no fellowship was known; the disband is announced all the same. Otherwise
  // the name is moved out before the reset destroys it.
  std::optional<std::string> name;
  if (fellowship) {
    name = std::move(fellowship->name);
  }
  fellowship.reset();
  emit_activity(events, FellowshipActivityKind::Disbanded, std::move(name));
  emit_state(world, events);
}

void on_update_fellow(state::WorldState& world, const protocol::FellowshipMemberRecord& record,
                      events::WorldEvents& events) {
  auto& fellowship = state::EngineAccess::fellowship(world);
  bool is_new = true;
  if (!fellowship) {
    // A member update without a full update first: keep what we know until the full one comes.
    FellowshipState placeholder;
    placeholder.members.push_back(state::FellowshipMemberState::from(record));
    fellowship = std::move(placeholder);
  } else {
    // Asked before the upsert, which would make every record look like a known member. An update
    // for a listed member therefore sends only the new state, without an activity.
    is_new = !fellowship->has_member(record.guid);
    fellowship->upsert_member(record);
  }
  if (is_new) {
    if (world.is_player(record.guid)) {
      emit_activity(events, FellowshipActivityKind::YouJoined, fellowship->name);
    } else {
      emit_activity(events, FellowshipActivityKind::MemberJoined, record.name);
    }
  }
  emit_state(world, events);
}

}  // namespace sorrelwick::world::handlers::fellowship
