// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The cached summary of an object's last accepted motion: its stance, the commands and speeds of
/// its interpreted motion, and an active turn. Built from `UpdateMotion` events and from the
/// movement buffer of object descriptions; compared field by field to decide whether a motion
/// update changed anything.

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/protocol/movement_event.hpp"
#include "sorrelwick/protocol/object_description.hpp"

namespace sorrelwick::world::entity {

/// A 32-bit float with total equality and hashing: two values are equal when their bit patterns
/// are (so +0 and -0 differ, and a NaN equals itself). Snapshots only ever store finite values.
class OrderedMotionSpeed {
 public:
  constexpr OrderedMotionSpeed() noexcept = default;

  [[nodiscard]] static constexpr OrderedMotionSpeed from_f32(float value) noexcept {
    OrderedMotionSpeed s;
    s.value_ = value;
    return s;
  }
  [[nodiscard]] constexpr float to_f32() const noexcept { return value_; }
  [[nodiscard]] constexpr std::uint32_t bits() const noexcept { return std::bit_cast<std::uint32_t>(value_); }

  friend constexpr bool operator==(OrderedMotionSpeed a, OrderedMotionSpeed b) noexcept {
    return a.bits() == b.bits();
  }
  template <typename H>
  friend H AbslHashValue(H state, OrderedMotionSpeed s) {
    return H::combine(std::move(state), s.bits());
  }

 private:
  float value_ = 0.0F;
};

/// An active turn of an object. Two directives are equal when they are the same kind with equal
/// fields (floats by bit pattern).
struct EntityMotionDirective {
  /// Turn to a heading, in the unit the turn message carries.
  struct TurnToHeading {
    OrderedMotionSpeed desired_heading;
    OrderedMotionSpeed speed;
    friend bool operator==(const TurnToHeading&, const TurnToHeading&) = default;
  };
  /// Turn towards an object; the heading is absent when the message's was not finite.
  struct TurnToObject {
    common::Guid target;
    std::optional<OrderedMotionSpeed> desired_heading;
    OrderedMotionSpeed speed;
    friend bool operator==(const TurnToObject&, const TurnToObject&) = default;
  };

  std::variant<TurnToHeading, TurnToObject> value;

  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const EntityMotionDirective&, const EntityMotionDirective&) = default;
};

/// The motion summary of an object.
struct EntityMotionSnapshot {
  /// The full 32-bit stance (e.g. `MotionStance::NonCombat`).
  std::optional<protocol::MotionStance> current_style{};
  std::optional<std::uint16_t> forward_command{};
  std::optional<std::uint16_t> sidestep_command{};
  std::optional<std::uint16_t> turn_command{};
  std::optional<OrderedMotionSpeed> forward_speed{};
  std::optional<OrderedMotionSpeed> sidestep_speed{};
  std::optional<OrderedMotionSpeed> turn_speed{};
  std::optional<EntityMotionDirective> directive{};

  /// The first present of the forward, sidestep and turn commands; a dead creature's snapshot
  /// answers `InterpretedMotionCommand::DEAD`.
  [[nodiscard]] std::optional<protocol::InterpretedMotionCommand> motion_command() const noexcept;

  /// The snapshot of a motion event, or nothing when the event says nothing the snapshot keeps.
  ///
  /// The event's style (0 meaning none) gives the stance. An interpreted motion state replaces it
  /// with its own non-zero current style when that converts, and contributes its commands and its
  /// finite speeds. A turn to an object with a finite parameter speed becomes a `TurnToObject`
  /// directive carrying the object turn's own desired heading when that is finite (not the one in
  /// its parameters); a turn to a heading becomes a `TurnToHeading` directive when the parameters'
  /// heading and speed are both finite. Moves contribute nothing. A non-finite value drops only
  /// its own field.
  [[nodiscard]] static std::optional<EntityMotionSnapshot> from_movement_event(
      const protocol::MovementEventData& event);

  /// The snapshot of the movement buffer of a description: nothing when there is no buffer, it
  /// does not decode (see `MovementBuffer::decode`), or it says nothing the snapshot keeps.
  [[nodiscard]] static std::optional<EntityMotionSnapshot> from_object_description(
      const protocol::ObjectDescriptionData& description);
  /// The same written into `snapshot`, which holds no field when called (a default-constructed
  /// snapshot): true when the description gives a snapshot; otherwise false, and `snapshot` is
  /// left holding no field.
  [[nodiscard]] static bool read_object_description(const protocol::ObjectDescriptionData& description,
                                                    EntityMotionSnapshot& snapshot) noexcept;

  friend bool operator==(const EntityMotionSnapshot&, const EntityMotionSnapshot&) = default;
};

/// "EntityMotionSnapshot { current_style: NonCombat, forward_command: 0x0005, ... }", listing
/// only the present fields.
[[nodiscard]] std::string to_string(const EntityMotionSnapshot& snapshot);

}  // namespace sorrelwick::world::entity

template <>
struct std::hash<sorrelwick::world::entity::OrderedMotionSpeed> {
  std::size_t operator()(sorrelwick::world::entity::OrderedMotionSpeed s) const noexcept {
    return std::hash<std::uint32_t>{}(s.bits());
  }
};

template <>
struct fmt::formatter<sorrelwick::world::entity::OrderedMotionSpeed> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::world::entity::OrderedMotionSpeed s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(sorrelwick::common::float_text(s.to_f32()), ctx);
  }
};

template <>
struct fmt::formatter<sorrelwick::world::entity::EntityMotionSnapshot> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::entity::EntityMotionSnapshot& s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(s), ctx);
  }
};
