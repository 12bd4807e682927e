// SPDX-License-Identifier: MIT
#include "sorrelwick/world/spatial/clamps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorrelwick::world::spatial {

namespace {

constexpr float kBackOff = 0.001F;  // stop 1 mm short of a hit along the path

float signum(float v) noexcept { return std::copysign(1.0F, v); }

// What a horizontal move keeps when it is stopped at fraction t of `move` against a surface with
// horizontal unit normal `normal`: the part up to 1 mm short of the hit, plus the rest with its
// component along the normal removed (collide and slide).
common::Vector3 stop_and_slide(const common::Vector3& move, float length, float t,
                               const common::Vector3& normal) noexcept {
  const float kept = std::max(t - kBackOff / length, 0.0F);
  const common::Vector3 rest = move * (1.0F - kept);
  const common::Vector3 slide = rest - normal * rest.dot(normal);
  return move * kept + slide;
}

}  // namespace

common::Vector3 clamp_delta_against_cell_walls(std::span<const common::Triangle> triangles,
                                               const common::WorldPosition& pose, const common::Vector3& delta,
                                               float radius, float body_height) noexcept {
  const common::Vector3 move{delta.x, delta.y, 0.0F};
  const float h = move.length();
  if (h < 1e-6F || triangles.empty()) {
    return delta;
  }
  const float foot = pose.coords.z;
  const float head = pose.coords.z + body_height;
  common::Vector3 s = pose.world_coords();
  s.z = pose.coords.z + 0.5F * body_height;  // probe at mid-height
  const common::Vector3 e = s + move;

  float best_t = 1.0F;
  bool hit = false;
  common::Vector3 wall_normal;
  for (const common::Triangle& tri : triangles) {
    const auto plane = tri.plane();
    if (!plane || std::fabs(plane->normal.z) > 0.7F) {
      continue;  // degenerate, or a floor or ceiling rather than a wall
    }
    const common::Aabb bounds = tri.aabb();
    if (bounds.max.z < foot || bounds.min.z > head) {
      continue;  // entirely below the feet or above the head
    }
    const float d0 = plane->signed_distance(s);
    const float d1 = plane->signed_distance(e);
    float t = 0.0F;
    if (std::fabs(d0) <= radius) {
      // Already touching. Only motion into the wall is stopped; without this test a body that
      // ends a step within reach of a wall could never step away from it again.
      if (signum(d0) * (d1 - d0) > 0.0F) {
        continue;
      }
    } else {
      if (signum(d0) == signum(d1)) {
        continue;  // does not cross the plane
      }
      if (std::fabs(d1 - d0) < 1e-6F) {
        continue;
      }
      t = (signum(d0) * radius - d0) / (d1 - d0);
      if (!(t >= 0.0F && t <= 1.0F)) {
        continue;
      }
    }
    const common::Vector3 p = s + move * t;
    const common::Vector3 c = tri.closest_point(p);
    if ((c - p).length() > radius + 0.01F) {
      continue;  // the plane is reached beside the triangle
    }
    if (t < best_t) {
      best_t = t;
      hit = true;
      const common::Vector3 n = plane->normal * signum(d0);
      const common::Vector3 horizontal{n.x, n.y, 0.0F};
      const float len = horizontal.length();
      if (len >= 1e-6F) {
        wall_normal = horizontal / len;
      } else {
        const common::Vector3 out{p.x - c.x, p.y - c.y, 0.0F};
        wall_normal = out / std::max(out.length(), 1e-6F);
      }
    }
  }
  if (!hit || best_t >= 0.999F) {
    return delta;
  }
  common::Vector3 result = stop_and_slide(move, std::max(h, 1e-6F), best_t, wall_normal);
  result.z = delta.z;
  return result;
}

common::Vector3 clamp_delta_to_cell_interior(const common::WorldPosition& pose, const common::Vector3& delta,
                                             const common::Aabb& cell_box, float radius) noexcept {
  if (!cell_box.is_valid()) {
    return delta;
  }
  // The range the body's centre may occupy along one axis; a cell narrower than the body pins
  // the centre to the middle.
  const auto clamp_axis = [radius](float value, float lo, float hi) {
    if (2.0F * radius < hi - lo) {
      return std::min(std::max(value, lo + radius), hi - radius);
    }
    return (lo + hi) / 2.0F;
  };
  const common::Vector3 from = pose.world_coords();
  const float tx = clamp_axis(from.x + delta.x, cell_box.min.x, cell_box.max.x);
  const float ty = clamp_axis(from.y + delta.y, cell_box.min.y, cell_box.max.y);
  return {tx - from.x, ty - from.y, delta.z};
}

std::optional<float> highest_floor_z_under(std::span<const common::Triangle> triangles, float x, float y,
                                           float ceiling_z) noexcept {
  // Which side of edge a -> b the point lies on (twice the signed area of a, b, point).
  const auto edge = [x, y](const common::Vector3& a, const common::Vector3& b) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
  };
  std::optional<float> best;
  for (const common::Triangle& tri : triangles) {
    const float e0 = edge(tri.a, tri.b);
    const float e1 = edge(tri.b, tri.c);
    const float e2 = edge(tri.c, tri.a);
    const bool inside = (e0 >= -1e-4F && e1 >= -1e-4F && e2 >= -1e-4F) || (e0 <= 1e-4F && e1 <= 1e-4F && e2 <= 1e-4F);
    if (!inside) {
      continue;
    }
    const auto plane = tri.plane();
    if (!plane || plane->normal.z < 0.5F) {
      continue;  // too steep to stand on
    }
    const auto z = tri.z_at_xy(x, y);
    if (!z || *z > ceiling_z + 0.001F) {
      continue;
    }
    if (!best || *z > *best) {
      best = z;
    }
  }
  return best;
}

common::Vector3 clamp_delta_against_entities(std::span<const EntityObstacle> obstacles,
                                             const common::WorldPosition& pose, const common::Vector3& delta,
                                             float own_radius) noexcept {
  const common::Vector3 v{delta.x, delta.y, 0.0F};
  const float vv = v.length_squared();
  if (vv < 1e-12F || obstacles.empty()) {
    return delta;
  }
  const common::Vector3 world = pose.world_coords();
  const common::Vector3 p{world.x, world.y, 0.0F};

  std::optional<float> best_t;
  common::Vector3 normal;
  for (const EntityObstacle& obstacle : obstacles) {
    const common::Vector3 c{obstacle.x, obstacle.y, 0.0F};
    const float combined = obstacle.radius + own_radius;
    const common::Vector3 w = p - c;
    const float gap = w.length_squared() - combined * combined;
    const float b = w.dot(v);
    float t = 0.0F;
    if (gap <= 0.0F) {
      // Already touching. Moving apart is never blocked, or two overlapping bodies could not
      // separate.
      if (b > 0.0F) {
        continue;
      }
    } else {
      // First root of |w + v t|² = R² (circle against circle, Ericson 5.3.2 in the plane).
      const float disc = b * b - gap * vv;
      if (disc < 0.0F) {
        continue;  // passes beside it
      }
      t = (-b - std::sqrt(disc)) / vv;
      if (!(t >= 0.0F && t <= 1.0F)) {
        continue;
      }
    }
    if (!best_t || t < *best_t) {
      best_t = t;
      const common::Vector3 out = p + v * t - c;
      normal = out / std::max(out.length(), 1e-6F);
    }
  }
  if (!best_t) {
    return delta;
  }
  common::Vector3 result = stop_and_slide(v, std::sqrt(vv), *best_t, normal);
  result.z = delta.z;
  return result;
}

}  // namespace sorrelwick::world::spatial
