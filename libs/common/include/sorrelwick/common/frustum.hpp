// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The view volume the scene's visibility queries cull with: six planes facing inwards and a box test.
/// The test is conservative: it may keep a box that lies just outside, and never drops one that is in.

#include <array>

#include "sorrelwick/common/aabb.hpp"
#include "sorrelwick/common/plane.hpp"

namespace sorrelwick::common {

/// A view volume bounded by six planes whose normals point inwards: a point is inside a plane's
/// half-space when normal · p + d >= 0. The order of the planes carries no meaning.
struct Frustum {
  std::array<Plane, 6> planes{};

  /// Conservative culling test: false only when some plane has the whole box on its negative
  /// side. Boxes near the frustum's edges and corners may be reported as intersecting although
  /// they lie outside. Box validity is not checked.
  [[nodiscard]] bool intersects_aabb(const Aabb& box) const noexcept;

  friend constexpr bool operator==(const Frustum&, const Frustum&) = default;
};

}  // namespace sorrelwick::common
