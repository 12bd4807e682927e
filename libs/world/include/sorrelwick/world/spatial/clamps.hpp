// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Clamps of one step's displacement (a delta, metres) against interior walls, a cell's extent,
/// and other objects, plus the floor-height query. Where a clamp stops a body at a hit it stops
/// 1 mm short along the path, and what is left of the delta slides along the surface (its
/// component along the hit normal removed). Vertical motion is never clamped here.

#include <optional>
#include <span>

#include "sorrelwick/common/aabb.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/hits.hpp"

namespace sorrelwick::world::spatial {

/// Clamps the horizontal part of `delta` for a vertical cylinder (`radius`, `body_height`,
/// standing at `pose`) against the steep faces (|normal z| <= 0.7) of `triangles` that overlap
/// the body's height, probed at mid-height. Floors and ceilings are ignored.
[[nodiscard]] common::Vector3 clamp_delta_against_cell_walls(std::span<const common::Triangle> triangles,
                                                             const common::WorldPosition& pose,
                                                             const common::Vector3& delta, float radius,
                                                             float body_height) noexcept;

/// Keeps a body of `radius` inside `cell_box` horizontally: the target x and y are clamped to the
/// box shrunk by the radius (an axis narrower than the body collapses to its centre). An invalid
/// box leaves the delta unchanged.
[[nodiscard]] common::Vector3 clamp_delta_to_cell_interior(const common::WorldPosition& pose,
                                                           const common::Vector3& delta,
                                                           const common::Aabb& cell_box, float radius) noexcept;

/// The height of the highest walkable (normal z >= 0.5) triangle under (x, y) that is not above
/// `ceiling_z` (with 1 mm of tolerance); nothing when there is none.
[[nodiscard]] std::optional<float> highest_floor_z_under(std::span<const common::Triangle> triangles, float x,
                                                         float y, float ceiling_z) noexcept;

/// Clamps the horizontal part of `delta` for a body of `own_radius` at `pose` against other
/// objects as circles. A body already touching an obstacle is stopped at once against it and
/// keeps only the tangential part of its motion.
[[nodiscard]] common::Vector3 clamp_delta_against_entities(std::span<const EntityObstacle> obstacles,
                                                           const common::WorldPosition& pose,
                                                           const common::Vector3& delta, float own_radius) noexcept;

}  // namespace sorrelwick::world::spatial
