// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What routing did with one message, for a host that wants to act on it (count what it drops,
/// log what nothing handles). A light header: `World` and the routing entry point both use it.
/// Public because `World::handle` (sorrelwick/world.hpp) returns it to every host.

#include <cstdint>
#include <string_view>

namespace sorrelwick::world::handlers {

/// The fate of one message. Derived from routing's own decisions; it changes nothing about the
/// events a message produces or their order.
enum class MessageOutcome : std::uint8_t {
  /// A handler consumed the message (it may still have changed nothing, such as a property
  /// update equal to the stored value).
  Applied,
  /// No handler took it: a message about an object the world does not hold, a kind the world
  /// does not model, or a remote object's position whose sequences are stale. World unchanged.
  Ignored,
  /// Refused by one of the player's sequence gates as stale or out of order (the player's own
  /// position or server-controlled motion). World and event list unchanged.
  Dropped,
};

/// Applied when a handler consumed the message, Ignored when it declined it.
[[nodiscard]] constexpr MessageOutcome applied_if(bool consumed) noexcept {
  return consumed ? MessageOutcome::Applied : MessageOutcome::Ignored;
}

/// "Applied", "Ignored" or "Dropped".
[[nodiscard]] constexpr std::string_view to_string(MessageOutcome outcome) noexcept {
  switch (outcome) {
    case MessageOutcome::Applied: return "Applied";
    case MessageOutcome::Ignored: return "Ignored";
    case MessageOutcome::Dropped: return "Dropped";
  }
  return "Ignored";
}

}  // namespace sorrelwick::world::handlers
