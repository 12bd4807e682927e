// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The payload of an `UpdateMotion` message: an object's movement data with its sequences and style.
/// The world drops a server-controlled update for the local player whose server-control sequence is
/// stale; otherwise the motion becomes the object's current motion snapshot.

#include <cstdint>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/movement_data.hpp"

namespace sorrelwick::protocol {

/// The payload of `UpdateMotion`: how an object moves now, with the sequences that order it.
struct MovementEventData {
  MovementTypeData movement;
  common::Guid guid;  ///< the moving object
  std::uint16_t instance_sequence = 0;
  std::uint16_t movement_sequence = 0;
  std::uint16_t server_control_sequence = 0;
  /// The object's motion style as a 16-bit interpreted stance (0: no style).
  std::uint16_t style = 0;
  /// True when the motion came from the client and was relayed back.
  bool autonomous = false;
  /// A further value the world does not read.
  std::uint16_t trailing_value = 0;

  friend bool operator==(const MovementEventData&, const MovementEventData&) = default;
};

}  // namespace sorrelwick::protocol
