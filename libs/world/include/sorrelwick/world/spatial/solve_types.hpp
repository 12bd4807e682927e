// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The values a physics step takes and gives: which bodies to advance and how, the local player's
/// drive, and the solved poses in the order of the batch.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/body.hpp"
#include "sorrelwick/world/spatial/body_event.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"

namespace sorrelwick::world::spatial {

/// How a body moves during a step.
struct SolveProjectionBasis {
  /// Plain motion in world axes.
  struct Velocity {
    /// Metres per second, world axes.
    common::Vector3 velocity;
    /// Radians per second; only z (turning) is used.
    common::Vector3 omega;
    friend bool operator==(const Velocity&, const Velocity&) = default;
  };
  /// Motion in the body's own frame, as a motion table drives it: local +x is the facing
  /// direction, local +y 90° clockwise of it, z up.
  struct GroundedMotion {
    common::Vector3 desired_local_velocity;
    /// z is the turn rate, radians per second.
    common::Vector3 desired_local_omega;
    friend bool operator==(const GroundedMotion&, const GroundedMotion&) = default;
  };

  std::variant<Velocity, GroundedMotion> value;

  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const SolveProjectionBasis&, const SolveProjectionBasis&) = default;
};

/// One body of a batch.
struct BodyProjectionInput {
  SpatialBodyId body_id;
  common::WorldPosition pose;
  std::optional<SolveProjectionBasis> basis;
  ContactState contact = ContactState::Unknown;

  friend bool operator==(const BodyProjectionInput&, const BodyProjectionInput&) = default;
};

/// The local player's input for one step.
struct SelfPlayerLocalDrive {
  /// An explicit heading (radians, wrapped into [0, 2π) when used); absent to face the
  /// direction of motion.
  std::optional<float> facing;
  SpatialBodyId body_id;
  /// Where the drive is heading; its cell identifier is the cell hint of the move, so a target
  /// indoors carries the body into that cell.
  std::optional<common::WorldPosition> target;
  /// The desired movement for this step, world axes, metres (not per second).
  common::Vector3 displacement;
  /// Walking on the ground.
  bool grounded = false;

  friend bool operator==(const SelfPlayerLocalDrive&, const SelfPlayerLocalDrive&) = default;
};

/// The length of a step: whole seconds and nanoseconds.
struct StepDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  [[nodiscard]] static constexpr StepDuration from_nanoseconds(std::uint64_t ns) noexcept {
    return {ns / 1'000'000'000U, static_cast<std::uint32_t>(ns % 1'000'000'000U)};
  }

  /// The step in seconds as a float, floored at 0.
  [[nodiscard]] float as_seconds() const noexcept;

  friend bool operator==(const StepDuration&, const StepDuration&) = default;
};

struct SpatialSolveBatch {
  std::vector<BodyProjectionInput> bodies;
  std::optional<SelfPlayerLocalDrive> local_drive;
  StepDuration dt;
};

/// Which path solved the local player.
enum class LocalDriveMode : std::uint8_t { LocalGroundedDirectDrive, LocalAirborne, AuthorityFrozen };

[[nodiscard]] std::string_view to_string(LocalDriveMode mode) noexcept;

struct SolvedBodyKinematics {
  SpatialBodyId body_id;
  common::WorldPosition pose;
  common::Vector3 velocity;
  common::Vector3 omega;
  ContactState contact = ContactState::Unknown;
  /// Present only for the body the local drive solved.
  std::optional<LocalDriveMode> drive_mode;

  friend bool operator==(const SolvedBodyKinematics&, const SolvedBodyKinematics&) = default;
};

struct SpatialSolveResult {
  /// One per input body, in input order.
  std::vector<SolvedBodyKinematics> bodies;
  std::vector<SpatialBodyEvent> events;
};

}  // namespace sorrelwick::world::spatial

template <>
struct fmt::formatter<sorrelwick::world::spatial::LocalDriveMode> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::world::spatial::LocalDriveMode m, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(m), ctx);
  }
};
