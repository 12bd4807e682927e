// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The two "move to" kinds of movement data: towards an object and towards a position. The world
/// decodes and carries them; it gives none of their values a meaning.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/protocol/wire.hpp"

namespace sorrelwick::protocol {

/// The parameters of a move: a flags word and six floats. 28 bytes:
///   u32 flags, then 6 × f32 values.
struct MoveToParameters {
  std::uint32_t flags = 0;
  std::array<float, 6> values{};

  static constexpr std::size_t kWireSize = 28;

  void pack(ByteBuffer& out) const;
  [[nodiscard]] static std::optional<MoveToParameters> unpack(ByteView bytes, std::size_t& cursor) noexcept;

  friend bool operator==(const MoveToParameters&, const MoveToParameters&) = default;
};

/// Move towards an object. 52 bytes:
///   u32 object guid, u32 origin cell id, 3 × f32 origin, MoveToParameters (28), f32 run rate.
struct MoveToObject {
  common::Guid object;
  std::uint32_t origin_cell_id = 0;
  common::Vector3 origin;
  MoveToParameters params;
  float run_rate = 0.0F;

  static constexpr std::size_t kWireSize = 52;

  void pack(ByteBuffer& out) const;
  [[nodiscard]] static std::optional<MoveToObject> unpack(ByteView bytes, std::size_t& cursor) noexcept;

  friend bool operator==(const MoveToObject&, const MoveToObject&) = default;
};

/// Move towards a position. 48 bytes:
///   u32 origin cell id, 3 × f32 origin, MoveToParameters (28), f32 run rate.
struct MoveToPosition {
  std::uint32_t origin_cell_id = 0;
  common::Vector3 origin;
  MoveToParameters params;
  float run_rate = 0.0F;

  static constexpr std::size_t kWireSize = 48;

  void pack(ByteBuffer& out) const;
  [[nodiscard]] static std::optional<MoveToPosition> unpack(ByteView bytes, std::size_t& cursor) noexcept;

  friend bool operator==(const MoveToPosition&, const MoveToPosition&) = default;
};

}  // namespace sorrelwick::protocol
