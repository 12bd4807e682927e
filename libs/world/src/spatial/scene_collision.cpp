// SPDX-License-Identifier: MIT
// Sweeps against the geometry stored in the scene around a pose.

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/world/spatial/box_sweep.hpp"
#include "sorrelwick/world/spatial/landblock_keys.hpp"
#include "sorrelwick/world/spatial/scene.hpp"
#include "sorrelwick/world/spatial/triangle_sweep.hpp"

namespace sorrelwick::world::spatial {

std::optional<StaticHit> SpatialScene::sweep_sphere_against_statics(const common::WorldPosition& pose,
                                                                    const common::Vector3& delta,
                                                                    float radius) const {
  // Sweeping the nine landblock lists one after the other and keeping the strictly earliest hit
  // is the same as sweeping their concatenation, without building it.
  const auto x = static_cast<int>(common::landblock_x(pose.landblock_id));
  const auto y = static_cast<int>(common::landblock_y(pose.landblock_id));
  std::optional<StaticHit> best;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const int nx = x + dx;
      const int ny = y + dy;
      if (nx < 0 || nx > 255 || ny < 0 || ny > 255) {
        continue;
      }
      const auto key = landblock_geometry_key(static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny));
      const auto hit = sweep_sphere_against_static_aabbs(static_aabbs(key), pose, delta, radius);
      if (hit && (!best || hit->t < best->t)) {
        best = hit;
      }
    }
  }
  return best;
}

std::optional<TriangleHit> SpatialScene::sweep_sphere_against_cell_mesh(std::span<const std::uint32_t> cells,
                                                                        const common::Vector3& start,
                                                                        const common::Vector3& end,
                                                                        float radius) const {
  std::optional<TriangleHit> best;
  for (const std::uint32_t cell : cells) {
    const auto hit = sweep_sphere_against_triangles(cell_triangles(cell), start, end, radius);
    if (hit && (!best || hit->t < best->t)) {
      best = hit;
    }
  }
  return best;
}

}  // namespace sorrelwick::world::spatial
