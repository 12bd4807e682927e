// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Screen projection of portal and cell polygons. (Which cells are visible is asked of the scene:
/// `SpatialScene::render_set` and `SpatialScene::compute_visibility_with_frustum`.)

#include <array>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::world::spatial {

/// A view-projection matrix: 16 floats, column by column. A point p maps to the clip point
/// p.x × column 0 + p.y × column 1 + p.z × column 2 + column 3, components (x, y, z, w).
using ViewProjection = std::array<float, 16>;

/// A point in normalised device coordinates.
struct NdcPoint {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const NdcPoint&, const NdcPoint&) = default;
};

/// Projects a polygon through `view_projection` after clipping it against the near plane
/// (z + w >= 0 is in front; Sutherland-Hodgman against that one plane). Empty for fewer than
/// three vertices, a polygon wholly behind the plane, or a clipped vertex with w ≈ 0.
[[nodiscard]] std::vector<NdcPoint> pview_project_polygon(std::span<const common::Vector3> vertices,
                                                          const ViewProjection& view_projection);

}  // namespace sorrelwick::world::spatial

/// "NdcPoint { x: 0.25, y: 0.0 }"
template <>
struct fmt::formatter<sorrelwick::world::spatial::NdcPoint> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::spatial::NdcPoint& p, Ctx& ctx) const {
    using sorrelwick::common::float_text;
    return fmt::formatter<std::string_view>::format(
        fmt::format("NdcPoint {{ x: {}, y: {} }}", float_text(p.x), float_text(p.y)), ctx);
  }
};
