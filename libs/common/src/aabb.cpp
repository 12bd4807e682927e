// SPDX-License-Identifier: MIT
#include "sorrelwick/common/aabb.hpp"

namespace sorrelwick::common {

Aabb Aabb::transform_by(const Quaternion& rotation, const Vector3& translation) const noexcept {
  if (!is_valid()) {
    return *this;  // Nothing sensible to rotate; callers treat it as empty anyway.
  }
  Aabb out{};
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 p{(corner & 1) != 0 ? max.x : min.x, (corner & 2) != 0 ? max.y : min.y,
                    (corner & 4) != 0 ? max.z : min.z};
    const Vector3 moved = rotation.rotate(p) + translation;
    if (corner == 0) {
      out = {moved, moved};
    } else {
      out.min = Vector3::min(out.min, moved);
      out.max = Vector3::max(out.max, moved);
    }
  }
  return out;
}

}  // namespace sorrelwick::common
