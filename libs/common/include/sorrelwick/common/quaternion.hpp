// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The rotation part of positions and placed geometry, with the two operations the world needs:
/// the heading a rotation faces and rotating a vector. Nothing normalises a quaternion; since objects
/// only turn about the vertical axis, the heading reads w and z alone.

#include <fmt/format.h>

#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::common {

/// A rotation as a unit quaternion, scalar part first. Placed objects only ever turn about the
/// vertical axis, so in practice w = cos(ψ/2), z = sin(ψ/2) and x = y = 0 for a yaw ψ.
struct Quaternion {
  float w = 1.0F;
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;

  [[nodiscard]] static constexpr Quaternion identity() noexcept { return {}; }

  /// The heading this rotation faces (radians in [0, 2π), clockwise from west seen from above).
  /// Reads only w and z: any tilt is ignored. The identity faces north, π/2.
  [[nodiscard]] float to_heading() const noexcept;

  /// `v` rotated by this quaternion through its rotation matrix (not renormalised).
  [[nodiscard]] Vector3 rotate(const Vector3& v) const noexcept;

  friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

}  // namespace sorrelwick::common

/// "Quaternion { w: 1.0, x: 0.0, y: 0.0, z: 0.0 }"
template <>
struct fmt::formatter<sorrelwick::common::Quaternion> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::common::Quaternion& q, Ctx& ctx) const {
    using sorrelwick::common::float_text;
    return fmt::formatter<std::string_view>::format(
        fmt::format("Quaternion {{ w: {}, x: {}, y: {}, z: {} }}", float_text(q.w), float_text(q.x),
                    float_text(q.y), float_text(q.z)),
        ctx);
  }
};
