// SPDX-License-Identifier: MIT
#include "sorrelwick/common/quaternion.hpp"

#include <cmath>

#include "heading.hpp"

namespace sorrelwick::common {

float Quaternion::to_heading() const noexcept {
  // The yaw of a rotation about z; x and y are ignored on purpose (placed objects never tilt).
  const float yaw = std::atan2(2.0F * w * z, 1.0F - 2.0F * z * z);
  return detail::heading_from_yaw(yaw);
}

Vector3 Quaternion::rotate(const Vector3& v) const noexcept {
  // The standard rotation matrix of a unit quaternion, row by row.
  const float xx = x * x;
  const float yy = y * y;
  const float zz = z * z;
  const float xy = x * y;
  const float xz = x * z;
  const float yz = y * z;
  const float wx = w * x;
  const float wy = w * y;
  const float wz = w * z;
  const Vector3 r0{1.0F - 2.0F * (yy + zz), 2.0F * (xy - wz), 2.0F * (xz + wy)};
  const Vector3 r1{2.0F * (xy + wz), 1.0F - 2.0F * (xx + zz), 2.0F * (yz - wx)};
  const Vector3 r2{2.0F * (xz - wy), 2.0F * (yz + wx), 1.0F - 2.0F * (xx + yy)};
  return {r0.dot(v), r1.dot(v), r2.dot(v)};
}

}  // namespace sorrelwick::common
