// SPDX-License-Identifier: MIT
#include "sorrelwick/world/state/fellowship_state.hpp"

#include <algorithm>

namespace sorrelwick::world::state {

namespace {

// Stable, so members a full update lists twice under one guid keep the server's order.
void sort_by_guid(std::vector<FellowshipMemberState>& members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const FellowshipMemberState& a, const FellowshipMemberState& b) { return a.guid < b.guid; });
}

}  // namespace

// Any non-zero flag in the record becomes true.
FellowshipMemberState FellowshipMemberState::from(const protocol::FellowshipMemberRecord& record) {
  return FellowshipMemberState{record.name, record.guid, record.values, record.flag != 0};
}

// Builds a fresh state from a full update, so nothing from an earlier one carries over. Members
// are put in guid order, while departed members and locks stay in the order of the message.
FellowshipState FellowshipState::from(const protocol::FellowshipFullUpdateEventData& data) {
  FellowshipState state;
  state.name = data.name;
  state.members.reserve(data.members.size());
  for (const auto& record : data.members) {
    state.members.push_back(FellowshipMemberState::from(record));
  }
  sort_by_guid(state.members);
  state.departed_members.reserve(data.departed_members.size());
  for (const auto& [first, second] : data.departed_members) {
    state.departed_members.push_back(FellowshipDepartedMemberState{first, second});
  }
  state.lock_entries.reserve(data.lock_entries.size());
  for (const auto& lock : data.lock_entries) {
    state.lock_entries.push_back(FellowshipLockEntryState{lock.name, lock.values});
  }
  state.leader_guid = data.leader;
  state.fellowship_flags = data.fellowship_flags;
  return state;
}

// Replaces the whole member record or adds a new one; no field of the old record survives. If a
// full update listed the guid twice, the first entry is replaced and the second stays.
void FellowshipState::upsert_member(const protocol::FellowshipMemberRecord& record) {
  const auto it = std::find_if(members.begin(), members.end(),
                               [&](const FellowshipMemberState& m) { return m.guid == record.guid; });
  if (it != members.end()) {
    *it = FellowshipMemberState::from(record);
  } else {
    members.push_back(FellowshipMemberState::from(record));
  }
  // Needed after an append; a replacement keeps its guid and so its place.
  sort_by_guid(members);
}

bool FellowshipState::has_member(common::Guid guid) const noexcept { return member(guid) != nullptr; }

// Returns the first match, or null. The pointer refers into the members vector, so an upsert that
// appends or sorts can invalidate it or leave it on another member.
const FellowshipMemberState* FellowshipState::member(common::Guid guid) const noexcept {
  const auto it =
      std::find_if(members.begin(), members.end(), [&](const FellowshipMemberState& m) { return m.guid == guid; });
  return it != members.end() ? &*it : nullptr;
}

}  // namespace sorrelwick::world::state
