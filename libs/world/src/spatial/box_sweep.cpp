#include "sorrelwick/world/spatial/box_sweep.hpp"

#include <algorithm>
#include <cmath>

namespace sorrelwick::world::spatial {

namespace {

constexpr float kEpsilon = 1.1920929e-7F;  // single-precision machine epsilon
constexpr float kStationary = 1e-10F;      // squared delta length below which nothing moves

float axis_of(const common::Vector3& v, int axis) noexcept {
  return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

common::Aabb grown(const common::Aabb& box, float radius) noexcept {
  const common::Vector3 r{radius, radius, radius};
  return {box.min - r, box.max + r};
}

}  // namespace

std::optional<BoxHit> ray_aabb_entry(const common::Vector3& origin, const common::Vector3& delta,
                                     const common::Aabb& box) noexcept {
  float t_enter = 0.0F;
  float t_exit = 1.0F;
  int entry_axis = -1;
  float entry_sign = 0.0F;
  for (int axis = 0; axis < 3; ++axis) {
    const float o = axis_of(origin, axis);
    const float d = axis_of(delta, axis);
    const float lo = axis_of(box.min, axis);
    const float hi = axis_of(box.max, axis);
    if (std::fabs(d) < kEpsilon) {
      if (o < lo || o > hi) {
        return std::nullopt;  // parallel to this slab and outside it
      }
      continue;
    }
    const float t1 = (lo - o) / d;
    const float t2 = (hi - o) / d;
    const float near = std::min(t1, t2);
    const float far = std::max(t1, t2);
    if (near > t_enter) {
      entry_axis = axis;
      entry_sign = t1 > t2 ? 1.0F : -1.0F;  // t1 > t2: moving towards -axis, entering the max face
    }
    t_enter = std::max(t_enter, near);
    t_exit = std::min(t_exit, far);
    if (t_enter > t_exit) {
      return std::nullopt;  // the slab intervals do not overlap
    }
  }
  // No entry axis means every slab already contained the origin at t = 0: a segment starting
  // inside or on the box is not a hit, so bodies can leave boxes they stand in.
  if (t_enter >= 1.0F || t_enter < 0.0F || entry_axis < 0) {
    return std::nullopt;
  }
  common::Vector3 normal;
  (entry_axis == 0 ? normal.x : (entry_axis == 1 ? normal.y : normal.z)) = entry_sign;
  return BoxHit{t_enter, normal};
}

std::optional<BuildingBoxHit> sweep_sphere_against_aabbs(std::span<const BuildingAabbEntry> entries,
                                                         const common::WorldPosition& pose,
                                                         const common::Vector3& delta) noexcept {
  if (delta.length_squared() <= kStationary) {
    return std::nullopt;
  }
  const common::Vector3 origin = pose.world_coords();
  // The path's bounds. A grown box they miss on some axis cannot be entered (the slab test would
  // say the same, since rounding is monotonic), so most boxes cost a few comparisons.
  const common::Vector3 end = origin + delta;
  const common::Vector3 path_min = common::Vector3::min(origin, end);
  const common::Vector3 path_max = common::Vector3::max(origin, end);
  std::optional<BuildingBoxHit> best;
  for (const BuildingAabbEntry& entry : entries) {
    if (!entry.collidable) {
      continue;
    }
    const common::Aabb box = grown(entry.aabb, kBuildingSweepRadius);
    if (path_max.x < box.min.x || path_min.x > box.max.x || path_max.y < box.min.y || path_min.y > box.max.y ||
        path_max.z < box.min.z || path_min.z > box.max.z) {
      continue;
    }
    const auto hit = ray_aabb_entry(origin, delta, box);
    if (hit && (!best || hit->t < best->t)) {
      best = BuildingBoxHit{hit->t, hit->normal, entry};
    }
  }
  return best;
}

std::optional<StaticHit> sweep_sphere_against_static_aabbs(std::span<const StaticAabbEntry> entries,
                                                           const common::WorldPosition& pose,
                                                           const common::Vector3& delta, float radius) noexcept {
  if (entries.empty() || delta.length_squared() <= kStationary) {
    return std::nullopt;
  }
  const common::Vector3 origin = pose.world_coords();
  std::optional<BoxHit> best;
  for (const StaticAabbEntry& entry : entries) {
    const auto hit = ray_aabb_entry(origin, delta, grown(entry.aabb, radius));
    if (hit && (!best || hit->t < best->t)) {
      best = hit;
    }
  }
  if (!best) {
    return std::nullopt;
  }
  return StaticHit{best->t, origin + delta * best->t, best->normal};
}

}  // namespace sorrelwick::world::spatial
