// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The triangle of static collision geometry (interior cell meshes) and the queries the collision code
/// asks of it: bounds, plane, height under a point and closest point. Degenerate triangles are legal
/// values; the queries that need a plane say so by returning nothing.

#include <optional>

#include "sorrelwick/common/aabb.hpp"
#include "sorrelwick/common/plane.hpp"
#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::common {

/// A triangle of static geometry. The winding gives the face normal (b - a) × (c - a): counter-
/// clockwise seen from above faces up.
struct Triangle {
  Vector3 a;
  Vector3 b;
  Vector3 c;

  /// The component-wise bounds of the three vertices.
  [[nodiscard]] Aabb aabb() const noexcept;

  /// The plane through the triangle with its face normal, or nothing for a degenerate
  /// (collinear or point-like) triangle.
  [[nodiscard]] std::optional<Plane> plane() const noexcept;

  /// The height at which the vertical line through (x, y) meets the triangle's plane, or nothing
  /// for a degenerate or (near-)vertical triangle. (x, y) need not lie over the triangle.
  [[nodiscard]] std::optional<float> z_at_xy(float x, float y) const noexcept;

  /// The point of the triangle (face, edge or vertex) closest to `p`.
  [[nodiscard]] Vector3 closest_point(const Vector3& p) const noexcept;

  friend constexpr bool operator==(const Triangle&, const Triangle&) = default;
};

}  // namespace sorrelwick::common
