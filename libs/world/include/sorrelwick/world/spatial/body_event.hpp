// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What a physics engine reports about a runtime body besides its solved kinematics, carried out of a
/// solve in `SpatialSolveResult::events`. The world applies each with `apply_spatial_body_event`, which
/// creates the body when needed and turns the report into its own events.

#include <variant>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/world/spatial/body.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"

namespace sorrelwick::world::spatial {

/// Something a physics engine reports about a body beyond its solved kinematics; the world turns
/// these into its own events when it applies them.
struct SpatialBodyEvent {
  /// The engine moved a body by force.
  struct Repositioned {
    SpatialBodyId body_id;
    common::WorldPosition pose;
    friend bool operator==(const Repositioned&, const Repositioned&) = default;
  };
  /// The engine changed a body's contact.
  struct ContactChanged {
    SpatialBodyId body_id;
    ContactState contact = ContactState::Unknown;
    friend bool operator==(const ContactChanged&, const ContactChanged&) = default;
  };

  std::variant<Repositioned, ContactChanged> value;

  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const SpatialBodyEvent&, const SpatialBodyEvent&) = default;
};

}  // namespace sorrelwick::world::spatial
