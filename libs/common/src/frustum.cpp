// SPDX-License-Identifier: MIT
#include "sorrelwick/common/frustum.hpp"

namespace sorrelwick::common {

bool Frustum::intersects_aabb(const Aabb& box) const noexcept {
  for (const Plane& plane : planes) {
    // The corner furthest along the normal: if even that one is behind the plane, the whole box
    // is. `>=` makes a NaN component pick the min side.
    const Vector3 corner{plane.normal.x >= 0.0F ? box.max.x : box.min.x,
                         plane.normal.y >= 0.0F ? box.max.y : box.min.y,
                         plane.normal.z >= 0.0F ? box.max.z : box.min.z};
    if (plane.normal.dot(corner) + plane.d < 0.0F) {
      return false;
    }
  }
  return true;
}

}  // namespace sorrelwick::common
