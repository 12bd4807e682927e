// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The integrators the built-in engine uses, and the collide-and-slide move of a pose. Headings
/// are radians in [0, 2π), clockwise from west; heading h faces (−cos h, sin h).

#include <cstdint>
#include <optional>
#include <span>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/quaternion.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/geometry_entries.hpp"
#include "sorrelwick/world/spatial/scene.hpp"
#include "sorrelwick/world/spatial/solve_types.hpp"

namespace sorrelwick::world::spatial {

/// Steps no longer than this (single-precision epsilon, seconds) leave poses where they are.
inline constexpr float kMinimumStep = 1.1920929e-7F;

/// The rotation about z that faces `heading`, with w >= 0.
[[nodiscard]] common::Quaternion rotation_from_heading(float heading) noexcept;

/// `heading` turned by `omega_z` for `dt` seconds, wrapped into [0, 2π).
[[nodiscard]] float advance_heading(float heading, float omega_z, float dt) noexcept;

/// Free motion: the body turns by its omega and moves by its velocity, the horizontal velocity
/// turning with the body over the step. Only a `Velocity` basis moves the body. The cell
/// identifier is kept (no landblock crossing).
[[nodiscard]] SolvedBodyKinematics advance_body_kinematics(const BodyProjectionInput& input, float dt) noexcept;

/// Motion from a motion state: the local velocity is turned into world axes by the heading at the
/// start of the step, the pose moves by it (crossing landblocks as needed) and the heading turns
/// by the desired omega.
[[nodiscard]] SolvedBodyKinematics advance_grounded_body_kinematics(const BodyProjectionInput& input,
                                                                    const common::Vector3& desired_local_velocity,
                                                                    const common::Vector3& desired_local_omega,
                                                                    float dt) noexcept;

/// The local player's step: frozen while the body is suspended, free motion while airborne,
/// otherwise a direct move by the drive's displacement with collide-and-slide against the nearby
/// building boxes.
[[nodiscard]] SolvedBodyKinematics solve_self_player_local_drive(const BodyProjectionInput& input,
                                                                 const SelfPlayerLocalDrive& drive, float dt,
                                                                 const SpatialScene& scene);

/// One collide-and-slide move of a 0.4 m sphere by `velocity` × `dt` against `boxes`: stop 1 mm
/// short of the first hit, slide what is left along the face once, stop at a second hit. The
/// result goes through `project_pose_by_offset` with `target_cell_hint`.
[[nodiscard]] common::WorldPosition project_pose_by_velocity_with_collision(
    const common::WorldPosition& pose, const common::Vector3& velocity, std::optional<std::uint32_t> target_cell_hint,
    std::span<const BuildingAabbEntry> boxes, float dt) noexcept;

}  // namespace sorrelwick::world::spatial
