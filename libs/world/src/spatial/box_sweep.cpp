// SPDX-License-Identifier: MIT
#include "sorrelwick/world/spatial/box_sweep.hpp"
#include "sorrelwick/world/spatial/building_sweep.hpp"
#include "spatial/building_cells.hpp"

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

namespace {

// One building sweep over consecutive lists: the path's origin, delta and bounds, and the best hit
// so far. Lists fed in turn give the same result as their concatenation fed at once.
class BuildingSweep {
 public:
  BuildingSweep(const common::WorldPosition& pose, const common::Vector3& delta) noexcept
      : origin_(pose.world_coords()), delta_(delta) {
    const common::Vector3 end = origin_ + delta_;
    path_min_ = common::Vector3::min(origin_, end);
    path_max_ = common::Vector3::max(origin_, end);
  }

  void feed(std::span<const BuildingAabbEntry> entries) noexcept {
    for (const BuildingAabbEntry& entry : entries) {
      if (!entry.collidable) {
        continue;
      }
      // A grown box the path's bounds miss on some axis cannot be entered (the slab test would
      // say the same, since rounding is monotonic), so most boxes cost a few comparisons.
      // The grown faces are computed one axis at a time, as the tests need them (the same values
      // `grown` gives), so a box missed on x costs only its two x faces.
      constexpr float r = kBuildingSweepRadius;
      const common::Aabb& b = entry.aabb;
      if (path_max_.x < b.min.x - r || path_min_.x > b.max.x + r) {
        continue;
      }
      if (path_max_.y < b.min.y - r || path_min_.y > b.max.y + r) {
        continue;
      }
      if (path_max_.z < b.min.z - r || path_min_.z > b.max.z + r) {
        continue;
      }
      const auto hit = ray_aabb_entry(origin_, delta_, grown(b, r));
      if (hit && (!best_ || hit->t < best_->t)) {
        best_ = BuildingBoxHit{hit->t, hit->normal, entry};
      }
    }
  }

  [[nodiscard]] const std::optional<BuildingBoxHit>& best() const noexcept { return best_; }

 private:
  common::Vector3 origin_;
  common::Vector3 delta_;
  common::Vector3 path_min_;
  common::Vector3 path_max_;
  std::optional<BuildingBoxHit> best_;
};

}  // namespace

std::optional<BuildingBoxHit> sweep_sphere_against_aabbs(std::span<const BuildingAabbEntry> entries,
                                                         const common::WorldPosition& pose,
                                                         const common::Vector3& delta) noexcept {
  if (delta.length_squared() <= kStationary) {
    return std::nullopt;
  }
  BuildingSweep sweep(pose, delta);
  sweep.feed(entries);
  return sweep.best();
}

std::optional<BuildingBoxHit> sweep_sphere_against_buildings_near_pose(const SpatialScene& scene,
                                                                       const common::WorldPosition& pose,
                                                                       const common::Vector3& delta) {
  if (delta.length_squared() <= kStationary) {
    return std::nullopt;
  }
  BuildingSweep sweep(pose, delta);
  for_each_building_cell_near_pose(pose, [&](std::uint32_t cell) { sweep.feed(scene.building_aabbs(cell)); });
  return sweep.best();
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
