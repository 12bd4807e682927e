// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What an object is doing as the server interprets its motion: the body of the general movement
/// kind, with its flag bits and its wire layout. Packing and unpacking follow the rules of wire.hpp;
/// packing writes the fields that are present whatever `flags` says, so a caller that builds a state
/// keeps the two consistent with `flags = presence_flags()`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sorrelwick/protocol/motion_item.hpp"
#include "sorrelwick/protocol/wire.hpp"

namespace sorrelwick::protocol {

/// The header flag bits of an interpreted motion state: which optional fields follow.
namespace interpreted_motion_flags {
inline constexpr std::uint8_t CURRENT_STYLE = 0x01;
inline constexpr std::uint8_t FORWARD_COMMAND = 0x02;
inline constexpr std::uint8_t FORWARD_SPEED = 0x04;
inline constexpr std::uint8_t SIDESTEP_COMMAND = 0x08;
inline constexpr std::uint8_t SIDESTEP_SPEED = 0x10;
inline constexpr std::uint8_t TURN_COMMAND = 0x20;
inline constexpr std::uint8_t TURN_SPEED = 0x40;
/// The seven flag bits; the header's bits 7..31 count the motion items.
inline constexpr std::uint8_t MASK = 0x7F;
}  // namespace interpreted_motion_flags

/// What an object is doing, as the server interprets its motion: a style, up to three commands
/// with their speeds, and a queue of further motion items.
///
/// Wire layout (little-endian), in this order:
///   u32        header: bits 0..6 flags, bits 7..31 number of items n
///   u16        current_style      when flags & 0x01
///   u16        forward_command    when flags & 0x02
///   u16        sidestep_command   when flags & 0x08
///   u16        turn_command       when flags & 0x20
///   f32        forward_speed      when flags & 0x04
///   f32        sidestep_speed     when flags & 0x10
///   f32        turn_speed         when flags & 0x40
///   8 × n      motion items
///   0..3       zero padding to the next multiple of 4 of the absolute cursor
/// Note that the commands come before all the speeds, so the field order is not the bit order.
struct InterpretedMotionState {
  /// The low 7 bits of the header, as received (or as the caller sets them).
  std::uint8_t flags = 0;
  std::optional<std::uint16_t> current_style;
  std::optional<std::uint16_t> forward_command;
  std::optional<std::uint16_t> sidestep_command;
  std::optional<std::uint16_t> turn_command;
  std::optional<float> forward_speed;
  std::optional<float> sidestep_speed;
  std::optional<float> turn_speed;
  std::vector<MotionItem> commands;

  /// The most items a header can count (25 bits).
  static constexpr std::size_t kMaxItems = 0x01FF'FFFF;

  /// The flag bits that match the fields present here; a caller building a state sets
  /// `flags = presence_flags()` to keep the two consistent.
  [[nodiscard]] std::uint8_t presence_flags() const noexcept;

  /// Appends the layout above. The header is (number of items << 7) | (flags & 0x7F); each
  /// optional field is written exactly when it is present, whatever `flags` says (keeping them
  /// consistent is the caller's business); then zero bytes until the buffer's length is a
  /// multiple of 4. At most `kMaxItems` items (checked by assertion).
  void pack(ByteBuffer& out) const;

  /// Reads the header, the fields its flags announce, its items, then moves the cursor to the
  /// next multiple of 4 without looking at the padding bytes. The item count is checked against
  /// the bytes left before anything is allocated. Any underrun gives nothing, cursor unchanged.
  ///
  /// When the slice ends inside the padding, the cursor stops at the end of the slice rather
  /// than past it: nothing can follow the state either way, and a cursor never points outside
  /// its slice.
  [[nodiscard]] static std::optional<InterpretedMotionState> unpack(ByteView bytes, std::size_t& cursor);

  friend bool operator==(const InterpretedMotionState&, const InterpretedMotionState&) = default;
};

}  // namespace sorrelwick::protocol
