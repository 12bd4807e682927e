// SPDX-License-Identifier: MIT
// Portal visibility over the scene's cell graph, and near-plane clipped polygon projection.

#include "sorrelwick/world/spatial/visibility.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "sorrelwick/world/spatial/scene.hpp"

namespace sorrelwick::world::spatial {

namespace {

// A portal entry ending in 0xFFFE or 0xFFFF leads out of the interior.
constexpr bool is_outdoor_exit(std::uint32_t portal) noexcept { return (portal & 0xFFFEU) == 0xFFFEU; }

struct ClipPoint {
  float x;
  float y;
  float z;
  float w;

  [[nodiscard]] float near_distance() const noexcept { return z + w; }
  [[nodiscard]] ClipPoint lerp_to(const ClipPoint& o, float t) const noexcept {
    return {x + (o.x - x) * t, y + (o.y - y) * t, z + (o.z - z) * t, w + (o.w - w) * t};
  }
};

ClipPoint to_clip(const common::Vector3& p, const ViewProjection& m) noexcept {
  const auto row = [&](std::size_t k) { return p.x * m[k] + p.y * m[4 + k] + p.z * m[8 + k] + m[12 + k]; };
  return {row(0), row(1), row(2), row(3)};
}

}  // namespace

CellSet SpatialScene::render_set(std::uint32_t start, std::uint8_t max_depth) const {
  CellSet visible;
  if (start == 0) {
    return visible;
  }
  visible.insert(start);
  if (max_depth == 0) {
    return visible;
  }
  // Breadth first, so each cell is reached at its smallest depth and the depth bound is exact.
  std::deque<std::pair<std::uint32_t, std::uint8_t>> queue{{start, 0}};
  while (!queue.empty()) {
    const auto [cell, depth] = queue.front();
    queue.pop_front();
    if (depth >= max_depth) {
      continue;
    }
    for (const std::uint32_t neighbour : cell_portals(cell)) {
      if (visible.insert(neighbour).second) {
        queue.emplace_back(neighbour, static_cast<std::uint8_t>(depth + 1));
      }
    }
  }
  return visible;
}

CellSet SpatialScene::compute_visibility_with_frustum(std::uint32_t camera_cell, const common::Frustum& frustum) const {
  CellSet visible;
  if (camera_cell == 0) {
    return visible;
  }
  visible.insert(camera_cell);
  if (cell_aabb(camera_cell) != nullptr) {
    // Indoors: the camera cell and its direct neighbours. A neighbour without a box cannot be
    // culled and is kept.
    for (const std::uint32_t cell : render_set(camera_cell, 1)) {
      const common::Aabb* box = cell_aabb(cell);
      if (box == nullptr || frustum.intersects_aabb(*box)) {
        visible.insert(cell);
      }
    }
    return visible;
  }
  // Outdoors: only interiors with a way out can be seen from outside.
  for (const auto& [cell, box] : cell_aabbs_) {
    if (!frustum.intersects_aabb(box)) {
      continue;
    }
    const auto portals = cell_portals(cell);
    if (std::any_of(portals.begin(), portals.end(), is_outdoor_exit)) {
      visible.insert(cell);
    }
  }
  return visible;
}

std::vector<NdcPoint> pview_project_polygon(std::span<const common::Vector3> vertices,
                                            const ViewProjection& view_projection) {
  if (vertices.size() < 3) {
    return {};
  }
  std::vector<ClipPoint> clip;
  clip.reserve(vertices.size());
  for (const common::Vector3& v : vertices) {
    clip.push_back(to_clip(v, view_projection));
  }

  // Sutherland-Hodgman against the single plane z + w = 0, each vertex paired with its
  // predecessor (the last precedes the first).
  std::vector<ClipPoint> clipped;
  clipped.reserve(clip.size() + 1);
  for (std::size_t i = 0; i < clip.size(); ++i) {
    const ClipPoint& current = clip[i];
    const ClipPoint& previous = clip[(i + clip.size() - 1) % clip.size()];
    const float dp = previous.near_distance();
    const float dc = current.near_distance();
    const auto crossing = [&] {
      const float denom = dp - dc;
      const float t = std::fabs(denom) < 1e-12F ? 0.0F : dp / denom;
      return previous.lerp_to(current, t);
    };
    if (dc >= 0.0F) {
      if (dp < 0.0F) {
        clipped.push_back(crossing());
      }
      clipped.push_back(current);
    } else if (dp >= 0.0F) {
      clipped.push_back(crossing());
    }
  }

  std::vector<NdcPoint> projected;
  projected.reserve(clipped.size());
  for (const ClipPoint& p : clipped) {
    if (std::fabs(p.w) < 1e-12F) {
      return {};  // a point at infinity has no place on the screen
    }
    projected.push_back({p.x / p.w, p.y / p.w});
  }
  return projected;
}

}  // namespace sorrelwick::world::spatial
