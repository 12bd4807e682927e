// SPDX-License-Identifier: MIT
#include "sorrelwick/world/spatial/triangle_sweep.hpp"

#include <cmath>

namespace sorrelwick::world::spatial {

namespace {

// +1 for +0 and positive values, -1 for -0 and negative ones.
float signum(float v) noexcept { return std::copysign(1.0F, v); }

// The same choices `Vector3::min(Vector3::min(a, b), c)` and its max twin make, per axis.
float min3(float a, float b, float c) noexcept {
  const float m = a < b ? a : b;
  return m < c ? m : c;
}
float max3(float a, float b, float c) noexcept {
  const float m = a > b ? a : b;
  return m > c ? m : c;
}

// Whether the triangle's bounds (`Triangle::aabb`) overlap `box`, one axis at a time, so that a
// triangle off to one side costs only that axis.
bool bounds_overlap(const common::Triangle& t, const common::Aabb& box) noexcept {
  return min3(t.a.x, t.b.x, t.c.x) <= box.max.x && max3(t.a.x, t.b.x, t.c.x) >= box.min.x &&
         min3(t.a.y, t.b.y, t.c.y) <= box.max.y && max3(t.a.y, t.b.y, t.c.y) >= box.min.y &&
         min3(t.a.z, t.b.z, t.c.z) <= box.max.z && max3(t.a.z, t.b.z, t.c.z) >= box.min.z;
}

std::optional<TriangleHit> stationary_overlap(std::span<const common::Triangle> triangles,
                                              const common::Vector3& centre, float radius) noexcept {
  for (const common::Triangle& tri : triangles) {
    const common::Vector3 c = tri.closest_point(centre);
    const common::Vector3 away = centre - c;
    if (away.length_squared() > radius * radius) {
      continue;
    }
    const float len = away.length();
    if (len > 1e-6F) {
      return TriangleHit{0.0F, c, away / len};
    }
    // The centre lies on the triangle: its plane says which way is out.
    if (const auto plane = tri.plane()) {
      return TriangleHit{0.0F, c, plane->normal};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TriangleHit> sweep_sphere_against_triangles(std::span<const common::Triangle> triangles,
                                                          const common::Vector3& start, const common::Vector3& end,
                                                          float radius) noexcept {
  const common::Vector3 d = end - start;
  if (d.length() <= 1e-6F) {
    return stationary_overlap(triangles, start, radius);
  }
  const common::Vector3 r{radius, radius, radius};
  const common::Aabb sweep_box{common::Vector3::min(start, end) - r, common::Vector3::max(start, end) + r};

  std::optional<TriangleHit> best;
  for (const common::Triangle& tri : triangles) {
    if (!bounds_overlap(tri, sweep_box)) {
      continue;
    }
    const auto plane = tri.plane();
    if (!plane) {
      continue;  // degenerate triangle
    }
    const float d0 = plane->signed_distance(start);
    const float d1 = plane->signed_distance(end);
    if (std::fabs(d0) > radius && std::fabs(d1) > radius && signum(d0) == signum(d1)) {
      continue;  // the whole path stays clear on one side of the plane
    }
    float t = 0.0F;
    if (std::fabs(d0) > radius) {
      if (std::fabs(d1 - d0) < 1e-9F) {
        continue;
      }
      // The moment the sphere's surface reaches the plane.
      t = (signum(d0) * radius - d0) / (d1 - d0);
      if (!(t >= 0.0F && t <= 1.0F)) {
        continue;
      }
    }
    const common::Vector3 p = start + d * t;
    const common::Vector3 c = tri.closest_point(p);
    // Touching the plane is not touching the triangle: the contact point must be within reach.
    const float reach = radius + 0.001F;
    if ((c - p).length_squared() > reach * reach) {
      continue;
    }
    if (!best || t < best->t) {
      best = TriangleHit{t, c, plane->normal * signum(d0)};
    }
  }
  return best;
}

}  // namespace sorrelwick::world::spatial
