// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// A runtime body of the spatial scene and the small vocabularies that describe its state.

#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/common/boxed.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/clock.hpp"

namespace sorrelwick::world::spatial {

/// Whether a body stands on something. `Unknown` until a solver or the server says.
enum class ContactState : std::uint8_t { Unknown, Airborne, Grounded };

/// How a body's pose is currently produced.
enum class SpatialSampleMode : std::uint8_t {
  /// The pose is the last server position; nothing is simulated.
  AuthoritativeOnly,
  /// The pose is advanced locally from a motion state (grounded drive).
  SimulatingMotionState,
  /// The pose is advanced locally from a velocity.
  SimulatingVelocity,
  /// Frozen after a teleport or forced reposition until the next authoritative snapshot.
  Suspended,
};

[[nodiscard]] std::string_view to_string(ContactState state) noexcept;
[[nodiscard]] std::string_view to_string(SpatialSampleMode mode) noexcept;

struct SpatialSamplingState {
  SpatialSampleMode mode = SpatialSampleMode::AuthoritativeOnly;
  /// When the server last drove this body.
  MonotonicInstant last_authoritative_update{};
  /// When a pose was last derived locally, or else when the body appeared or was last driven by
  /// the server (every body has one from its creation on).
  MonotonicInstant last_derived_at{};

  /// Compares the mode only: the two instants record when this machine stamped the body, which
  /// is not part of the body's state, so two worlds fed the same input compare equal whatever
  /// their clocks read.
  friend bool operator==(const SpatialSamplingState& a, const SpatialSamplingState& b) noexcept {
    return a.mode == b.mode;
  }
};

/// One runtime body. Its id is the key the scene stores it under (not repeated here). Members are
/// ordered so that little is lost to padding: a world holds one per placed object.
struct SpatialBody {
  /// The last pose the server gave; absent for bodies the server never placed (ephemeral ones).
  std::optional<common::WorldPosition> authoritative_pose;
  /// The pose the client shows now.
  common::WorldPosition pose;
  /// Metres per second, world axes.
  common::Vector3 velocity;
  /// Radians per second; only z (turning) is used.
  common::Vector3 omega;
  ContactState contact = ContactState::Unknown;
  /// The motion the body is simulating, if any.
  common::BoxedOptional<entity::EntityMotionSnapshot> motion_state;
  SpatialSamplingState sampling;

  /// A body that has just appeared at `pose`: at rest, no motion, contact unknown, showing its
  /// authoritative pose (none yet), both instants `now`.
  [[nodiscard]] static SpatialBody fresh(const common::WorldPosition& pose, MonotonicInstant now);

  friend bool operator==(const SpatialBody&, const SpatialBody&) = default;
};

/// A copy of everything a host renders or inspects about a body (all but the two instants).
struct RuntimeBodyView {
  SpatialBodyId body_id;
  common::WorldPosition pose;
  common::Vector3 velocity;
  common::Vector3 omega;
  std::optional<entity::EntityMotionSnapshot> motion_state;
  std::optional<common::WorldPosition> authoritative_pose;
  SpatialSampleMode sampling_mode = SpatialSampleMode::AuthoritativeOnly;
  ContactState contact = ContactState::Unknown;

  friend bool operator==(const RuntimeBodyView&, const RuntimeBodyView&) = default;
};

}  // namespace sorrelwick::world::spatial

template <>
struct fmt::formatter<sorrelwick::world::spatial::ContactState> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::world::spatial::ContactState s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(s), ctx);
  }
};

template <>
struct fmt::formatter<sorrelwick::world::spatial::SpatialSampleMode> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::world::spatial::SpatialSampleMode m, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(m), ctx);
  }
};
