// SPDX-License-Identifier: MIT
#pragma once

// The rule that decides whether a relayed position is newer than what the world holds, built on
// the sequence order of `common/numeric.hpp`. Shared by the position mutations of the world state
// and the movement message handler.

#include <cstdint>

#include "sorrelwick/common/numeric.hpp"

namespace sorrelwick::world::state {

/// The position acceptance rule for relayed positions (`common::sequence_is_newer` order): a newer
/// teleport, or the same teleport with a force-position sequence that is the same or newer. Not
/// merely "the stored one is not newer": half the range apart, each counter is older than the
/// other, and such a position is stale.
[[nodiscard]] constexpr bool position_accepted(std::uint16_t teleport, std::uint16_t force,
                                               std::uint16_t stored_teleport, std::uint16_t stored_force) noexcept {
  return common::sequence_is_newer(teleport, stored_teleport) ||
         (teleport == stored_teleport && (force == stored_force || common::sequence_is_newer(force, stored_force)));
}

}  // namespace sorrelwick::world::state
