// SPDX-License-Identifier: MIT
#include "sorrelwick/world/spatial/body.hpp"

#include <fmt/format.h>

#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"

namespace sorrelwick::world::spatial {

// Turns body identifiers, contact states, sampling modes and drive modes into text, builds the
// state a new body starts from, and converts a step length to float seconds. The enum overloads
// return views of string literals, which stay valid for the whole program, while the identifier
// overload formats a new string from the number that belongs to its kind. The switches have no
// default, so a value outside the listed cases falls through to "?".
std::string to_string(const SpatialBodyId& id) {
  switch (id.kind()) {
    case SpatialBodyId::Kind::Entity:
      return fmt::format("Entity({})", *id.guid());
    case SpatialBodyId::Kind::LocalPlayer:
      return fmt::format("LocalPlayer({})", *id.guid());
    case SpatialBodyId::Kind::Ephemeral:
      return fmt::format("Ephemeral({})", *id.ephemeral_number());
  }
  return "?";
}

std::string_view to_string(ContactState state) noexcept {
  switch (state) {
    case ContactState::Unknown:
      return "Unknown";
    case ContactState::Airborne:
      return "Airborne";
    case ContactState::Grounded:
      return "Grounded";
  }
  return "?";
}

std::string_view to_string(SpatialSampleMode mode) noexcept {
  switch (mode) {
    case SpatialSampleMode::AuthoritativeOnly:
      return "AuthoritativeOnly";
    case SpatialSampleMode::SimulatingMotionState:
      return "SimulatingMotionState";
    case SpatialSampleMode::SimulatingVelocity:
      return "SimulatingVelocity";
    case SpatialSampleMode::Suspended:
      return "Suspended";
  }
  return "?";
}

std::string_view to_string(LocalDriveMode mode) noexcept {
  switch (mode) {
    case LocalDriveMode::LocalGroundedDirectDrive:
      return "LocalGroundedDirectDrive";
    case LocalDriveMode::LocalAirborne:
      return "LocalAirborne";
    case LocalDriveMode::AuthorityFrozen:
      return "AuthorityFrozen";
  }
  return "?";
}

// The authoritative pose stays empty and contact stays Unknown until something reports them. Both
// sampling times start at now, so neither is left unset.
SpatialBody SpatialBody::fresh(const common::WorldPosition& pose, MonotonicInstant now) {
  return SpatialBody{
      .authoritative_pose = std::nullopt,
      .pose = pose,
      .velocity = {},
      .omega = {},
      .contact = ContactState::Unknown,
      .motion_state = std::nullopt,
      .sampling = {.mode = SpatialSampleMode::AuthoritativeOnly, .last_authoritative_update = now, .last_derived_at = now},
  };
}

float StepDuration::as_seconds() const noexcept {
  // Whole seconds and the fraction are each rounded to float once, then added.
  const float s = static_cast<float>(seconds) + static_cast<float>(nanoseconds) / 1e9F;
  // A sum that is not above zero becomes 0, so callers never get a negative step. 2 s and
  // 500000000 ns give 2.0 + 0.5 = 2.5.
  return s > 0.0F ? s : 0.0F;
}

}  // namespace sorrelwick::world::spatial
