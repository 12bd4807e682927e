// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// One queued motion command of the movement wire layout, with its pack and unpack. It follows the
/// rules of wire.hpp: packing never fails, and an unpack that runs out of bytes gives nothing and leaves
/// the cursor where it was.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sorrelwick/protocol/wire.hpp"

namespace sorrelwick::protocol {

/// One queued motion command of an interpreted motion state.
///
/// Wire layout, 8 bytes:
///   offset 0  u16  command
///   offset 2  u16  packed_sequence (carried unchanged)
///   offset 4  f32  speed
struct MotionItem {
  float speed = 0.0F;
  std::uint16_t command = 0;
  std::uint16_t packed_sequence = 0;

  static constexpr std::size_t kWireSize = 8;

  void pack(ByteBuffer& out) const;
  [[nodiscard]] static std::optional<MotionItem> unpack(ByteView bytes, std::size_t& cursor) noexcept;

  friend bool operator==(const MotionItem&, const MotionItem&) = default;
};

}  // namespace sorrelwick::protocol
