// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Segment and sphere sweeps against axis-aligned boxes. A sphere of radius r against a box is a
/// segment (its centre's path) against the box grown by r on every side: the grown box's corners
/// are square rather than rounded, which errs on the side of stopping early.
///
/// Common rules of every sweep here: the strictly smallest t wins and the first in list order wins
/// ties; a path that starts inside or on the surface of a (grown) box gets no hit from it, so a
/// body standing on a floor box is never blocked by that box.

#include <optional>
#include <span>

#include "sorrelwick/common/aabb.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/geometry_entries.hpp"
#include "sorrelwick/world/spatial/hits.hpp"

namespace sorrelwick::world::spatial {

/// The radius of a body swept against building boxes, in metres.
inline constexpr float kBuildingSweepRadius = 0.4F;

/// Where the segment `origin` -> `origin + delta` enters `box` (slab method, Ericson, Real-Time
/// Collision Detection, 5.3.3). Nothing when it misses, starts inside or on the surface, or enters
/// at t >= 1.
[[nodiscard]] std::optional<BoxHit> ray_aabb_entry(const common::Vector3& origin, const common::Vector3& delta,
                                                   const common::Aabb& box) noexcept;

/// Sweeps a sphere of radius 0.4 from `pose` (converted to world space) by `delta` against the
/// collidable building boxes; the first hit carries a copy of its entry.
[[nodiscard]] std::optional<BuildingBoxHit> sweep_sphere_against_aabbs(std::span<const BuildingAabbEntry> entries,
                                                                       const common::WorldPosition& pose,
                                                                       const common::Vector3& delta) noexcept;

/// Sweeps a sphere of `radius` from `pose` (converted to world space) by `delta` against static
/// boxes; the hit carries the centre at impact.
[[nodiscard]] std::optional<StaticHit> sweep_sphere_against_static_aabbs(std::span<const StaticAabbEntry> entries,
                                                                         const common::WorldPosition& pose,
                                                                         const common::Vector3& delta,
                                                                         float radius) noexcept;

}  // namespace sorrelwick::world::spatial
