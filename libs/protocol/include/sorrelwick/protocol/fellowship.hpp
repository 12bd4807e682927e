// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The fellowship payloads of game events: the whole fellowship, and one member's record. Plain values
/// as a decoder builds them; the world builds its fellowship state from a full update and replaces or
/// adds members by guid from single updates. Fields marked unread are carried, never interpreted.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::protocol {

/// One member of a fellowship as the server describes it.
struct FellowshipMemberRecord {
  std::string name;
  common::Guid guid;
  std::array<std::uint32_t, 9> values{};  ///< copied in order, unread
  std::uint32_t flag = 0;                 ///< non-zero means set

  friend bool operator==(const FellowshipMemberRecord&, const FellowshipMemberRecord&) = default;
};

/// A lock of a fellowship: a text and its values, copied unread.
struct FellowshipLockEntry {
  std::string name;
  std::vector<std::uint32_t> values;

  friend bool operator==(const FellowshipLockEntry&, const FellowshipLockEntry&) = default;
};

/// Payload of `FellowshipFullUpdate`.
struct FellowshipFullUpdateEventData {
  std::string name;
  std::vector<FellowshipMemberRecord> members;
  /// Departed members: pairs of 32-bit values, copied unread.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> departed_members;
  std::vector<FellowshipLockEntry> lock_entries;
  common::Guid leader;  ///< 0 when the update names none
  std::uint32_t fellowship_flags = 0;

  friend bool operator==(const FellowshipFullUpdateEventData&, const FellowshipFullUpdateEventData&) = default;
};

/// Payload of `FellowshipUpdateFellow`: one member record.
struct FellowshipUpdateFellowEventData {
  FellowshipMemberRecord member;

  friend bool operator==(const FellowshipUpdateFellowEventData&, const FellowshipUpdateFellowEventData&) = default;
};

}  // namespace sorrelwick::protocol
