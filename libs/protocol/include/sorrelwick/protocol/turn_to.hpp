// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The two "turn to" kinds of movement data. Headings are in the unit the message carries; the
/// world uses the desired heading and the speed (see the entity's motion snapshot).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/protocol/wire.hpp"

namespace sorrelwick::protocol {

/// The parameters of a turn. 12 bytes: u32 flags, f32 speed, f32 desired_heading.
struct TurnToParameters {
  std::uint32_t flags = 0;
  float speed = 0.0F;
  float desired_heading = 0.0F;

  static constexpr std::size_t kWireSize = 12;

  void pack(ByteBuffer& out) const;
  [[nodiscard]] static std::optional<TurnToParameters> unpack(ByteView bytes, std::size_t& cursor) noexcept;

  friend bool operator==(const TurnToParameters&, const TurnToParameters&) = default;
};

/// Turn towards an object. 20 bytes: u32 target guid, f32 desired_heading (of the object turn),
/// TurnToParameters (12).
struct TurnToObject {
  common::Guid target;
  float desired_heading = 0.0F;
  TurnToParameters params;

  static constexpr std::size_t kWireSize = 20;

  void pack(ByteBuffer& out) const;
  [[nodiscard]] static std::optional<TurnToObject> unpack(ByteView bytes, std::size_t& cursor) noexcept;

  friend bool operator==(const TurnToObject&, const TurnToObject&) = default;
};

/// Turn to a heading. 12 bytes: TurnToParameters.
struct TurnToHeading {
  TurnToParameters params;

  static constexpr std::size_t kWireSize = 12;

  void pack(ByteBuffer& out) const;
  [[nodiscard]] static std::optional<TurnToHeading> unpack(ByteView bytes, std::size_t& cursor) noexcept;

  friend bool operator==(const TurnToHeading&, const TurnToHeading&) = default;
};

}  // namespace sorrelwick::protocol
