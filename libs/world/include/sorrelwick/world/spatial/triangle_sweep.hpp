// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// A sphere swept against a list of triangles: the collision test behind the scene's sweeps against
/// interior cell meshes. The triangles are two-sided (the hit normal faces the side the sphere came
/// from), degenerate ones are skipped, and the answer is one `TriangleHit` with t in [0, 1].

#include <optional>
#include <span>

#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/hits.hpp"

namespace sorrelwick::world::spatial {

/// Sweeps a sphere of `radius` from `start` to `end` against `triangles` and returns the earliest
/// contact (the first in list order on ties). The sphere is moved to where it first touches each
/// triangle's plane and accepted when the triangle itself is within reach there, so a sweep that
/// grazes an edge at a moment other than the plane contact can be missed; walls are thick enough
/// in practice. A sphere that does not move reports t = 0 for the first triangle it overlaps.
[[nodiscard]] std::optional<TriangleHit> sweep_sphere_against_triangles(std::span<const common::Triangle> triangles,
                                                                        const common::Vector3& start,
                                                                        const common::Vector3& end,
                                                                        float radius) noexcept;

}  // namespace sorrelwick::world::spatial
