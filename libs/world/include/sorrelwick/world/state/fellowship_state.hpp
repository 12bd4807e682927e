// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The player's fellowship as the world keeps it next to its entities: a small party with a
/// leader, its member records and the values the server sends along that the client carries but
/// never reads. Also the activity notices the fellowship events produce ("you joined", "X left").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/fellowship.hpp"

namespace sorrelwick::world::state {

struct FellowshipMemberState {
  std::string name;
  common::Guid guid;
  std::array<std::uint32_t, 9> values{};  ///< copied in order from the member record, unread
  bool flag = false;                      ///< the record's flag word was non-zero

  [[nodiscard]] static FellowshipMemberState from(const protocol::FellowshipMemberRecord& record);

  friend bool operator==(const FellowshipMemberState&, const FellowshipMemberState&) = default;
};

/// One departed-member entry of a full update: a pair of 32-bit values, copied unread.
struct FellowshipDepartedMemberState {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  friend bool operator==(const FellowshipDepartedMemberState&, const FellowshipDepartedMemberState&) = default;
};

/// One lock of a full update: a text and its values, copied unread.
struct FellowshipLockEntryState {
  std::string name;
  std::vector<std::uint32_t> values;
  friend bool operator==(const FellowshipLockEntryState&, const FellowshipLockEntryState&) = default;
};

struct FellowshipState {
  std::string name;  ///< empty for a placeholder built from a single member update
  /// Always ascending by guid; members with equal guids keep their relative order.
  std::vector<FellowshipMemberState> members;
  std::vector<FellowshipDepartedMemberState> departed_members;
  std::vector<FellowshipLockEntryState> lock_entries;
  common::Guid leader_guid;  ///< null when the update names none, or after the last member left
  std::uint32_t fellowship_flags = 0;  ///< carried unchanged

  /// The state a full update describes: members converted and sorted by guid, everything else
  /// copied.
  [[nodiscard]] static FellowshipState from(const protocol::FellowshipFullUpdateEventData& data);

  /// Replaces the member with the record's guid in place, or appends the record; then restores
  /// the guid order.
  void upsert_member(const protocol::FellowshipMemberRecord& record);

  /// True when a member has `guid`.
  [[nodiscard]] bool has_member(common::Guid guid) const noexcept;
  /// The member with `guid`, or null.
  [[nodiscard]] const FellowshipMemberState* member(common::Guid guid) const noexcept;

  friend bool operator==(const FellowshipState&, const FellowshipState&) = default;
};

/// What happened to the fellowship, as a front end would announce it.
enum class FellowshipActivityKind : std::uint8_t {
  YouJoined,         ///< name: the fellowship's name (empty for a placeholder)
  Disbanded,         ///< name: the fellowship's name, absent when there was none
  MemberJoined,      ///< name: the member's name
  YouLeft,           ///< no name
  YouWereDismissed,  ///< no name
  MemberLeft,        ///< name: the member's label (its name, or its guid as "0x0000ABCD")
  MemberDismissed,   ///< name: the member's label
};

/// The payload of a `FellowshipActivity` event.
struct FellowshipActivityNotice {
  FellowshipActivityKind kind = FellowshipActivityKind::YouLeft;
  std::optional<std::string> name;
  friend bool operator==(const FellowshipActivityNotice&, const FellowshipActivityNotice&) = default;
};

}  // namespace sorrelwick::world::state
