// SPDX-License-Identifier: MIT
#pragma once

// The 16-bit sequence rules that decide whether a position update is newer than what the world
// holds. Shared by the position mutations of the world state and the movement message handler.

#include <cstdint>

namespace sorrelwick::world::state {

/// a is newer than b when a - b, read as a signed 16-bit number, is positive. Counters 32768
/// apart therefore count as older in both directions.
[[nodiscard]] constexpr bool sequence_newer(std::uint16_t a, std::uint16_t b) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) > 0;
}

/// The position acceptance rule: a newer teleport, or the same teleport with a force-position
/// sequence that is the same or newer. Not merely "the stored one is not newer": half the range
/// apart, each counter is older than the other, and such a position is stale.
[[nodiscard]] constexpr bool position_accepted(std::uint16_t teleport, std::uint16_t force,
                                               std::uint16_t stored_teleport, std::uint16_t stored_force) noexcept {
  return sequence_newer(teleport, stored_teleport) ||
         (teleport == stored_teleport && (force == stored_force || sequence_newer(force, stored_force)));
}

}  // namespace sorrelwick::world::state
