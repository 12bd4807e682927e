// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What the local player can do when it moves itself: its walk and run speeds and turn rates from
/// its motion table, and the run-rate scalar from its Run skill and the burden it carries. The
/// world can hold a ready-made set (`WorldState::self_movement_override`), so these types do not
/// depend on the world.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "sorrelwick/common/error_variant.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/motion/motion_table.hpp"

namespace sorrelwick::world::motion {

/// The player's base movement speeds, in the local frame of its motion table's cycles.
struct SelfMovementKinematics {
  PlayerMotionTableSource source;
  std::uint32_t motion_table_id = 0;
  std::uint32_t stance = 0;
  common::Vector3 base_walk_forward_velocity;
  common::Vector3 base_run_forward_velocity;
  common::Vector3 base_turn_left_omega;
  common::Vector3 base_turn_right_omega;

  friend bool operator==(const SelfMovementKinematics&, const SelfMovementKinematics&) = default;
};

struct SelfMovementCapabilities {
  SelfMovementKinematics kinematics;
  /// 4.5 at Run 800 and above; otherwise from the Run skill and the burden, between 1.0 and 4.0.
  float run_rate_scalar = 0.0F;

  friend bool operator==(const SelfMovementCapabilities&, const SelfMovementCapabilities&) = default;
};

/// A cycle the player's motion table must provide.
enum class RequiredSelfMovementKinematics : std::uint8_t { RunForwardVelocity, TurnOmega };

/// "run-forward velocity", "turn omega".
[[nodiscard]] std::string_view label(RequiredSelfMovementKinematics kind) noexcept;
/// The variant's name: "RunForwardVelocity", "TurnOmega".
[[nodiscard]] std::string_view to_string(RequiredSelfMovementKinematics kind) noexcept;

/// The payload of each `SelfMovementKinematicsError` kind.
namespace self_movement_kinematics_error {
/// The motion table itself was not found; the text is the lookup error's.
struct MotionTableLookup {
  PlayerMotionTableLookupError error;
  friend bool operator==(const MotionTableLookup&, const MotionTableLookup&) = default;
};
/// "motion table 0x{:08X} has no {kind_label} in stance 0x{:08X}"
struct MissingRequiredKinematics {
  std::uint32_t motion_table_id = 0;
  std::uint32_t stance = 0;
  RequiredSelfMovementKinematics kind = RequiredSelfMovementKinematics::RunForwardVelocity;
  /// `label(kind)`.
  std::string_view kind_label;
  friend bool operator==(const MissingRequiredKinematics&, const MissingRequiredKinematics&) = default;
};
}  // namespace self_movement_kinematics_error

/// Why the player's base movement speeds could not be resolved.
class SelfMovementKinematicsError
    : public common::ErrorVariant<SelfMovementKinematicsError, self_movement_kinematics_error::MotionTableLookup,
                                  self_movement_kinematics_error::MissingRequiredKinematics> {
 public:
  using MotionTableLookup = self_movement_kinematics_error::MotionTableLookup;
  using MissingRequiredKinematics = self_movement_kinematics_error::MissingRequiredKinematics;

  enum class Kind : std::uint8_t { MotionTableLookup, MissingRequiredKinematics };

  using ErrorVariant::ErrorVariant;

  /// The error of a table that lacks `kind` in `stance`, with its label filled in.
  [[nodiscard]] static SelfMovementKinematicsError missing(std::uint32_t motion_table_id, std::uint32_t stance,
                                                           RequiredSelfMovementKinematics kind) noexcept {
    return MissingRequiredKinematics{motion_table_id, stance, kind, label(kind)};
  }

  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const SelfMovementKinematicsError&, const SelfMovementKinematicsError&) = default;
};

/// The payload of each `SelfMovementCapabilitiesError` kind.
namespace self_movement_capabilities_error {
/// "run rate is unavailable": the player has no Run skill record.
struct RunRateUnavailable {
  friend bool operator==(const RunRateUnavailable&, const RunRateUnavailable&) = default;
};
/// The base speeds failed; the text is that error's.
struct Kinematics {
  SelfMovementKinematicsError error;
  friend bool operator==(const Kinematics&, const Kinematics&) = default;
};
}  // namespace self_movement_capabilities_error

/// Why the player's self-movement capabilities could not be resolved.
class SelfMovementCapabilitiesError
    : public common::ErrorVariant<SelfMovementCapabilitiesError, self_movement_capabilities_error::RunRateUnavailable,
                                  self_movement_capabilities_error::Kinematics> {
 public:
  using RunRateUnavailable = self_movement_capabilities_error::RunRateUnavailable;
  using Kinematics = self_movement_capabilities_error::Kinematics;

  enum class Kind : std::uint8_t { RunRateUnavailable, Kinematics };

  using ErrorVariant::ErrorVariant;

  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const SelfMovementCapabilitiesError&, const SelfMovementCapabilitiesError&) = default;
};

}  // namespace sorrelwick::world::motion

template <>
struct fmt::formatter<sorrelwick::world::motion::RequiredSelfMovementKinematics> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(sorrelwick::world::motion::RequiredSelfMovementKinematics k, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(k), ctx);
  }
};

template <>
struct fmt::formatter<sorrelwick::world::motion::SelfMovementKinematicsError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::motion::SelfMovementKinematicsError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};

template <>
struct fmt::formatter<sorrelwick::world::motion::SelfMovementCapabilitiesError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::motion::SelfMovementCapabilitiesError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};
