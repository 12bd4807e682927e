// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The plane shared by the culling frustum and the triangle tests. The side the normal points to is
/// the positive one; `signed_distance` is a true distance only for a unit normal, and nothing here
/// normalises it.

#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::common {

/// A plane as a unit normal and an offset: points p on it satisfy normal · p + d = 0, and
/// normal · p + d >= 0 is the side the normal points to.
struct Plane {
  Vector3 normal;
  float d = 0.0F;

  /// The signed distance of `p` from the plane (exact only for a unit normal).
  [[nodiscard]] constexpr float signed_distance(const Vector3& p) const noexcept { return normal.dot(p) + d; }

  friend constexpr bool operator==(const Plane&, const Plane&) = default;
};

}  // namespace sorrelwick::common
