// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Movement data: the general ("invalid") movement kind, the union of all movement kinds, and the
/// movement buffer that object descriptions embed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/interpreted_motion_state.hpp"
#include "sorrelwick/protocol/move_to.hpp"
#include "sorrelwick/protocol/turn_to.hpp"
#include "sorrelwick/protocol/wire.hpp"

namespace sorrelwick::protocol {

/// General movement: an interpreted motion state, optionally followed by the guid of the object
/// the mover sticks to.
struct MovementInvalid {
  /// Bit of the movement's option byte: a sticky object guid follows the motion state.
  static constexpr std::uint8_t STICKY_OBJECT = 0x01;

  InterpretedMotionState state;
  std::optional<common::Guid> sticky_object;

  /// The state, then the sticky object guid when present (the option byte that announces it is
  /// the caller's to write).
  void pack(ByteBuffer& out) const;

  /// Unpacks the state (nothing when that fails, cursor unchanged), then, when `options` has
  /// `STICKY_OBJECT`, the guid. A guid announced but missing from the slice is not a failure:
  /// the movement simply has no sticky object.
  [[nodiscard]] static std::optional<MovementInvalid> unpack_ext(ByteView bytes, std::size_t& cursor,
                                                                 std::uint8_t options);

  friend bool operator==(const MovementInvalid&, const MovementInvalid&) = default;
};

/// One of the movement kinds.
using MovementTypeData = std::variant<MovementInvalid, MoveToObject, MoveToPosition, TurnToObject, TurnToHeading>;

/// Appends the body of any movement kind (general movement as `MovementInvalid::pack`).
void pack_movement_type_data(ByteBuffer& out, const MovementTypeData& data);

/// The movement type byte: 0..5 all mean general movement.
namespace movement_types {
inline constexpr std::uint8_t GENERAL_LAST = 5;
inline constexpr std::uint8_t MOVE_TO_OBJECT = 6;
inline constexpr std::uint8_t MOVE_TO_POSITION = 7;
inline constexpr std::uint8_t TURN_TO_OBJECT = 8;
inline constexpr std::uint8_t TURN_TO_HEADING = 9;
}  // namespace movement_types

/// The movement buffer of an object description.
///
///   offset 0  u8   movement type (0..5 general movement, 6 move to object, 7 move to position,
///                  8 turn to object, 9 turn to heading; other values are not decoded)
///   offset 1  u8   options (bit 0: a sticky object guid follows a general movement's state)
///   offset 2  u16  style (interpreted stance)
///   offset 4  ...  body of the given kind
struct MovementBuffer {
  std::uint8_t movement_type = 0;
  std::uint8_t options = 0;
  std::uint16_t style = 0;
  MovementTypeData data;

  /// Appends the four header bytes and the body. Keeping `movement_type` and `options` in step
  /// with `data` is the caller's business.
  void pack(ByteBuffer& out) const;

  /// Decodes a whole buffer (cursor 0). Nothing when the buffer is shorter than 2 bytes, its type
  /// is above 9, the style or the body is cut short.
  [[nodiscard]] static std::optional<MovementBuffer> decode(ByteView bytes);

  friend bool operator==(const MovementBuffer&, const MovementBuffer&) = default;
};

}  // namespace sorrelwick::protocol
